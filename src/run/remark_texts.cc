#include "run/remark_texts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/error_texts.h"
#include "common/file_name.h"
#include "common/run_error.h"
#include "common/run_section.h"
#include "common/shown_text.h"
#include "mailerstats/last_call.h"
#include "mailerstats/local_time.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

// The example name of the transfer log, the same in every text.
constexpr const char* kExampleLogName = "C:\\FD\\DSZ.LOG";

// A whole number as digits ("2147480000"), any other with every digit a
// real holds.
std::string number_words(double value) {
  if (std::isinf(value)) return value > 0 ? "infinity" : "-infinity";
  if (value == std::nearbyint(value) && std::fabs(value) < 9.0e18) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// "3,342,234": a count of bytes or records, in groups of three digits.
std::string grouped(double value) {
  std::string digits = number_words(value);
  const std::size_t first = digits.find_first_of("0123456789");
  if (digits.find_first_not_of("-0123456789") != std::string::npos) return digits;
  for (std::size_t at = digits.size(); at > first + 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The section as the report shows it, with what it covers.
std::string section_step(std::int16_t section) {
  const char* what = "TELVIX.DAT and the transfer log";
  if (section == section::kLastCall) what = "the last-call record";
  if (section == section::kHistory) what = "the history";
  if (section == section::kMailerLog) what = "the mailer log";
  return "at " + std::to_string(section) + " (" + what + ")";
}

// Where the sysop changes the name of a file of this role.
std::string name_remedy(std::optional<FileRole> role) {
  if (!role) return "correct the name";
  switch (*role) {
    case FileRole::kNetworkTable:
      return "run TELVIX in the folder that holds TELVIX.DAT";
    case FileRole::kTransferLog:
      return "correct DSZLOG";
    case FileRole::kLastCall:
      return "correct the suffix on line 1 of TELVIX.DAT";
    case FileRole::kHistory:
      return "run TELVIX in the mailer's folder (OUTBOUND.HIS has a fixed name)";
    case FileRole::kMailerLog:
      return "correct line 2 of TELVIX.DAT";
  }
  return "correct the name";
}

// What the call that met the host's error was doing with the file `file`.
std::string call_words(FileCall call, const std::string& file) {
  switch (call) {
    case FileCall::kOpen:
      return "as TELVIX opened " + file;
    case FileCall::kCreate:
      return "as TELVIX created " + file;
    case FileCall::kRead:
    case FileCall::kLength:
      return "while TELVIX read " + file;
    case FileCall::kWrite:
    case FileCall::kReserve:
      return "while TELVIX wrote " + file;
    case FileCall::kTruncate:
      return "while TELVIX cut " + file + " back";
    case FileCall::kSync:
      return "while TELVIX synced " + file + " to the disk";
    case FileCall::kSyncFolder:
      return "while TELVIX synced the folder of " + file + " to the disk";
    case FileCall::kClose:
      return "as TELVIX closed " + file;
    case FileCall::kLock:
      return "as TELVIX locked " + file;
    case FileCall::kNone:
      break;
  }
  return "as TELVIX used " + file;
}

// What the host said, where the kind and the detail leave it out.
std::string host_said(const HostError& host) {
  if (host.errno_value == 0) return "";
  return " (the host said: " + std::string(std::strerror(host.errno_value)) + ")";
}

// A cause: what happened, with the file as the sysop knows it, and what to
// do about it, maybe ending in a command to paste.
struct Cause {
  std::string what;
  std::string remedy;
  std::string command = "";
};

const char* const kLockRemedy =
    "let the mailer or the transfer program finish, then run the call again; "
    "TELVIX_LOCK_WAIT sets how long TELVIX waits";

// The cause told by what the host said about the file `f`.
Cause host_cause(const RunError& failure, std::optional<FileRole> role, const std::string& f) {
  const HostError& host = failure.host;
  switch (host.detail) {
    case HostDetail::kLinkLoop:
      return {"the symbolic links at " + f + " lead round in a circle",
              "point the link at the real file (ls -l shows where each leads)"};
    case HostDetail::kDanglingLink:
      return {f + " is a symbolic link to a file that does not exist",
              "point the link at the real file, or remove it"};
    case HostDetail::kUnlistableFolder:
      return {"this user may not list a folder on the path to " + f +
                  ", which TELVIX reads to find the name's spelling on disk",
              "let this user read that folder (chmod a+r), or run TELVIX as its owner"};
    case HostDetail::kNotAFolder:
      return {"a file stands where the path to " + f + " needs a folder", name_remedy(role)};
    case HostDetail::kNameTooLong:
      return {"a name on the path to " + f + " is longer than the host takes", name_remedy(role)};
    case HostDetail::kNoSuchDrive:
      return {"no host folder stands for the drive of " + f, "map the drive in TELVIX_DRIVES"};
    case HostDetail::kFolder:
      return {"a folder stands at " + f, "move the folder away, or " + name_remedy(role)};
    case HostDetail::kNotRegularFile:
      return {f + " is a FIFO, a socket or a device, not a plain file",
              "remove it, or " + name_remedy(role)};
    case HostDetail::kReadOnlyFile:
      return {f + " is read-only (it has no write permission)",
              "give it write permission (chmod u+w) if it is the mailer's own"};
    case HostDetail::kNoPermission:
      if (failure.call == FileCall::kCreate) {
        return {"this user may not create " + f + " in its folder",
                "run TELVIX as the mailer's user, or let this user write into the folder"};
      }
      return {"the permissions of " + f + " refuse this user",
              "run TELVIX as the mailer's user, or mend the permissions"};
    case HostDetail::kReadOnlyDisk:
      return {"the file system of " + f + " is mounted read-only", "mount it for writing"};
    case HostDetail::kBusy:
      return {f + " is a program being run", name_remedy(role)};
    case HostDetail::kLockHeld:
      return {"another program held a lock on " + f + " for longer than TELVIX waits", kLockRemedy};
    case HostDetail::kLeaseHeld:
      return {"another program held a lease on " + f + " for longer than TELVIX waits",
              kLockRemedy};
    case HostDetail::kDeviceError:
      return {"the disk failed " + call_words(failure.call, f) + " (a device error)",
              "check the disk and the kernel's log (dmesg)"};
    case HostDetail::kDiskFull:
      return {"the disk is full " + call_words(failure.call, f), "make room on the disk"};
    case HostDetail::kQuotaFull:
      return {"this user's disk quota is used up " + call_words(failure.call, f),
              "make room, or raise the quota"};
    case HostDetail::kNoFreeEntry:
      return {"the disk has no free entry (inode) for " + f,
              "delete files that are no longer needed on that disk"};
    case HostDetail::kFileTooLarge:
      return {f + " would pass the largest file its file system holds",
              "move it aside, so that a new one is begun"};
    case HostDetail::kUnknownHandle:
    case HostDetail::kPositionTooLarge:
      return {"TELVIX used " + f + " in a way the host refuses",
              "this is a fault of TELVIX: please report it"};
    case HostDetail::kNone:
      break;
  }
  const std::string said = host_said(host);
  switch (host.kind) {
    case HostError::kFileNotFound:
      if (role == FileRole::kTransferLog) {
        return {f + " does not exist",
                "DSZLOG must name the log the transfer program writes: did it write one?"};
      }
      if (failure.call == FileCall::kOpen && role && role != FileRole::kNetworkTable) {
        return {f + " vanished just after TELVIX created it",
                "another program removed it: run the call when it has finished"};
      }
      return {f + " does not exist", name_remedy(role)};
    case HostError::kPathNotFound:
      return {"a folder on the path to " + f + " does not exist",
              "create the folder, or " + name_remedy(role)};
    case HostError::kAccessDenied:
      return {"the host refused access " + call_words(failure.call, f) + said,
              "run TELVIX as the mailer's user, or mend the permissions"};
    case HostError::kLockViolation:
      return {"another program held a lock on " + f + " for longer than TELVIX waits", kLockRemedy};
    case HostError::kDirectoryFull:
      return {"the folder of " + f + " has no room for another file" + said,
              "make room in the folder"};
    case HostError::kNoSpace:
      return {"the disk is full " + call_words(failure.call, f) + said, "make room on the disk"};
    case HostError::kNameClash:
      return {"several host entries stand for " + f + " (the line above names them)",
              "keep the one the mailer writes; remove or rename the others"};
    case HostError::kIoError:
      return {"the host failed " + call_words(failure.call, f) + said,
              "check the disk and the kernel's log (dmesg)"};
    case HostError::kNone:
      break;
  }
  return {"the host failed " + call_words(failure.call, f) + said,
          "see telvix(1) under Error numbers"};
}

// "passes 2147483647", or "falls below -2147483648" for a negative bound.
std::string passes(double limit) {
  return (limit < 0 ? "falls below " : "passes ") + number_words(limit);
}

// "line 5 of DSZ.LOG"; "line 5" where the failure names no file.
std::string line_of(const RunError& failure, const std::string& f) {
  return "line " + std::to_string(failure.line) + (f.empty() ? "" : " of " + f);
}

// The cause told by the value a rule refused.
Cause value_cause(const RunError& failure, std::optional<FileRole> role, const std::string& f) {
  const RefusedValue& value = failure.value;
  switch (value.field) {
    case ValueField::kNetworkCount: {
      const std::string count =
          "the count of networks on line 3 of " + f + ", " + in_quotes(value.text) + ", ";
      const char* remedy = "write the number of networks that follow (1 to 5,461) there";
      if (failure.number == error::kTypeMismatch) {
        return {count + "has a type letter (% or &) that its value does not fit", remedy};
      }
      if (std::isinf(value.value)) return {count + "is past what a number holds", remedy};
      if (failure.number == error::kSubscriptOutOfRange) {
        return {count + "makes " + grouped(value.value) + " rows, " +
                    (value.value < value.limit ? "fewer than " : "past ") + grouped(value.limit),
                remedy};
      }
      return {count + passes(value.limit), remedy};
    }
    case ValueField::kReceivedTotal:
    case ValueField::kSentTotal:
      if (f.empty()) {
        // A record worked out in memory, whose totals begin at 0: the byte
        // count alone passes the range.
        return {
            std::string(value.field == ValueField::kReceivedTotal ? "the .QWK's" : "the .REP's") +
                " byte count in the transfer log, " + number_words(value.added) + ", " +
                passes(value.limit) + ", the most a total holds",
            "correct the byte count in the transfer log"};
      }
      return {std::string(value.field == ValueField::kReceivedTotal ? "the received" : "the sent") +
                  " total of " + f + ", " + number_words(value.base) + " + " +
                  number_words(value.added) + ", " + passes(value.limit),
              "let the mailer begin a new day's totals, or set the total back by hand "
              "(telvix-dump shows it)"};
    case ValueField::kReceivedBytes:
    case ValueField::kSentBytes:
      return {std::string(value.field == ValueField::kReceivedBytes ? "the .QWK's" : "the .REP's") +
                  " byte count in the transfer log, " + number_words(value.value) + ", " +
                  passes(value.limit) + ", the most a history record holds",
              "correct the byte count in the transfer log"};
    case ValueField::kHistoryRecord:
      return {f + " is " + grouped(value.base) + " bytes: the next record would be number " +
                  grouped(value.value) + ", past " + grouped(value.limit),
              "move it aside, so that the mailer and TELVIX begin a new history (telvix-dump "
              "still reads the old one)"};
    case ValueField::kLineLength:
      return {line_of(failure, f) + " is longer than " + grouped(value.limit) +
                  " bytes, the most a line holds",
              role == FileRole::kTransferLog ? "empty the transfer log before each call"
                                             : "shorten the line"};
    case ValueField::kLogLines:
      return {f + " has " + grouped(value.value) + " lines, more than the " + grouped(value.limit) +
                  " TELVIX holds",
              "empty the transfer log before each call"};
    case ValueField::kFileLength:
      return {f + " is " + grouped(value.value) + " bytes, past the " + grouped(value.limit) +
                  " its records reach",
              "move it aside, so that a new one is begun"};
    case ValueField::kTextSpace:
      return {"the lines of TELVIX.DAT and the transfer log need " + grouped(value.value) +
                  " bytes of memory, more than the " + grouped(value.limit) +
                  " TELVIX keeps for them",
              "empty the transfer log before each call"};
    case ValueField::kNameLength:
      return {"the network name or the via name has " + grouped(value.value) +
                  " characters, more than the " + grouped(value.limit) + " a record holds",
              "shorten the via name in TELVIX.DAT (the records keep 38 characters)"};
    case ValueField::kByteCount:
      return {"the byte count on " + line_of(failure, f) +
                  (failure.number == error::kTypeMismatch
                       ? " has a type letter (% or &) that its value does not fit"
                       : " is past what a number holds"),
              "correct the line, or empty the transfer log before each call"};
    case ValueField::kNone:
      break;
  }
  return {(f.empty() ? "" : f + ": ") + "a value too large", "see telvix(1) under Error numbers"};
}

// The cause told by the error number, and by the line or the name it carries.
Cause number_cause(const FailureFacts& facts, std::optional<FileRole> role, const std::string& f) {
  const RunError& failure = facts.failure;
  const ErrorText* text = error_text(failure.number);
  switch (failure.number) {
    case error::kIllegalFunctionCall:
      if (role == FileRole::kTransferLog && failure.line != 0) {
        return {line_of(failure, f) +
                    " cannot be taken apart: it is empty or of one character, or a Z line "
                    "that ends before its fields do",
                "remove such lines, or empty the log before each call"};
      }
      if (facts.section == section::kSearch && !failure.file) {
        return {"the packet id is too long to make a file name of",
                "shorten the packet id in TELVIX.DAT"};
      }
      break;
    case error::kBadFileNameOrNumber:
      if (failure.file) {
        return {"TELVIX used " + f + " after closing it",
                "this is a fault of TELVIX: please report it"};
      }
      if (role == FileRole::kTransferLog) {
        return {"DSZLOG is not set, or empty",
                "export it, naming the transfer log, in the script that runs TELVIX:",
                "export DSZLOG=" + shell_word(kExampleLogName)};
      }
      if (role == FileRole::kMailerLog) {
        return {"the mailer log's name, line 2 of TELVIX.DAT, is empty",
                "write the mailer log's name there"};
      }
      break;
    case error::kInputPastEnd:
      if (role == FileRole::kNetworkTable) {
        return {f + " ends after line " + std::to_string(failure.line - 1) +
                    ", before the lines its count of networks needs",
                "it needs three lines, then three per network, each ended by CR LF (a file "
                "saved with LF line ends is one line to TELVIX)"};
      }
      if (role == FileRole::kTransferLog) {
        return {f + " is empty",
                "it holds no transfer: did the transfer program write it for this call?"};
      }
      break;
    case error::kBadFileName:
      return {f + " breaks the DOS rules for a name (" + std::string(text->remedy) + ")",
              name_remedy(role)};
    case error::kDeviceUnavailable:
      return {f + " is a DOS device, or on a drive that TELVIX_DRIVES does not map",
              "name a file on a mapped drive: " + name_remedy(role)};
    default:
      break;
  }
  return {(f.empty() ? "" : f + ": ") +
              (text != nullptr ? text->meaning : "an error TELVIX does not know"),
          text != nullptr ? text->remedy : "see telvix(1) under Error numbers"};
}

// Which of the call's files the failure concerns.
std::optional<FileRole> role_of(const FailureFacts& facts, const CallFiles& files) {
  const RunError& failure = facts.failure;
  const bool names_file = failure.file || !failure.given_name.empty();
  switch (facts.section) {
    case section::kLastCall:
      return names_file ? std::optional<FileRole>(FileRole::kLastCall) : std::nullopt;
    case section::kHistory:
      return FileRole::kHistory;
    case section::kMailerLog:
      return names_file || failure.number == error::kBadFileNameOrNumber
                 ? std::optional<FileRole>(FileRole::kMailerLog)
                 : std::nullopt;
    default:
      break;
  }
  if (failure.value.field == ValueField::kNetworkCount) return FileRole::kNetworkTable;
  if (!failure.file) {
    // A name the rule refused, or none at all (DSZLOG unset): TELVIX.DAT's
    // own name is never refused.
    if (failure.number == error::kBadFileNameOrNumber || !failure.given_name.empty()) {
      return FileRole::kTransferLog;
    }
    return std::nullopt;
  }
  const CallFile* table = files.of(FileRole::kNetworkTable);
  if (table != nullptr && table->name && table->name->text == failure.file->text) {
    return FileRole::kNetworkTable;
  }
  return FileRole::kTransferLog;
}

// How a failure names its file: as the sysop knows it, or as it was given
// where the file-name rule refused it; "" for none.
std::string failure_file(const RunError& failure, const FileSystem& file_system) {
  if (failure.file) return first_mention(file_words(file_system, *failure.file));
  if (!failure.given_name.empty()) return in_quotes(failure.given_name);
  return "";
}

Cause failure_cause(const FailureFacts& facts, std::optional<FileRole> role,
                    const FileSystem& file_system) {
  const RunError& failure = facts.failure;
  const std::string f = failure_file(failure, file_system);
  if (failure.host.kind != HostError::kNone || failure.host.detail != HostDetail::kNone) {
    return host_cause(failure, role, f);
  }
  if (failure.value.field != ValueField::kNone) return value_cause(failure, role, f);
  return number_cause(facts, role, f);
}

}  // namespace

const CallFile* CallFiles::of(FileRole role) const {
  for (const CallFile& file : files) {
    if (file.role == role) return &file;
  }
  return nullptr;
}

const CallFile* CallFiles::mailer_file(const std::string& dos_name) const {
  for (const CallFile& file : files) {
    if (file.role != FileRole::kNetworkTable && file.role != FileRole::kTransferLog && file.name &&
        file.name->text == dos_name) {
      return &file;
    }
  }
  return nullptr;
}

CallFiles call_files(const FileSystem& file_system, const Text& transfer_log_name,
                     const std::vector<Text>& mailer_files) {
  CallFiles call;
  const auto add = [&](FileRole role, const Text& given) {
    std::int16_t refusal = 0;
    std::optional<DosName> name = form_file_name(given, file_system, &refusal);
    FileWords words = name ? file_words(file_system, *name) : file_words(file_system, given);
    call.files.push_back(CallFile{role, std::move(name), std::move(words)});
  };
  add(FileRole::kNetworkTable, kNetworkTableFileName);
  if (!transfer_log_name.empty()) add(FileRole::kTransferLog, transfer_log_name);
  const FileRole mailer_roles[] = {FileRole::kLastCall, FileRole::kHistory, FileRole::kMailerLog};
  for (std::size_t i = 0; i < mailer_files.size() && i < std::size(mailer_roles); ++i) {
    add(mailer_roles[i], mailer_files[i]);
  }
  return call;
}

void tell_usage(Remarks& remarks) {
  remarks.tell(
      "usage: telvix [--dry-run] [--quiet] [--only FILES] NETWORK D|U|B (D: the .QWK was fetched, "
      "U: the .REP was sent, B: both)");
}

void tell_zero_count(Remarks& remarks, const Text& count_text) {
  remarks.tell("the third line of TELVIX.DAT, " + in_quotes(count_text) +
               ", is the count of networks that follow it: it must be 1 or more");
}

void tell_network_missing(Remarks& remarks, const Text& network_name, const NetworkTable& table) {
  constexpr std::size_t kShown = 5;
  const std::size_t rows = rows_in_use(table);
  std::string held;
  for (std::size_t row = 0; row < rows && row < kShown; ++row) {
    held += (row > 0 ? ", " : "") + in_quotes(table.entries[row].name);
  }
  if (rows > kShown) held += " and " + std::to_string(rows - kShown) + " more";
  remarks.tell("no network " + in_quotes(network_name) + " in TELVIX.DAT; it holds " + held +
               " (the name is matched whole, a-z in any case)");
}

void tell_no_stats(Remarks& remarks, RecordedPackets recorded, const Text& packet_id,
                   const FileWords& transfer_log, const SearchFacts& facts) {
  const std::string received = packet_name(packet_id, true);
  const std::string sent = packet_name(packet_id, false);
  std::vector<std::string> missing;
  if (recorded.received && facts.received_line == 0) missing.push_back(received);
  if (recorded.sent && facts.sent_line == 0) missing.push_back(sent);
  std::string line = "the transfer log " + first_mention(transfer_log) + " names ";
  line += missing.size() == 2 ? "neither " + received + " nor " + sent
                              : "no " + (missing.empty() ? std::string() : missing[0]);
  line += " in the file name of a Z line";
  // The other packet, found: the other Direction would record it.
  if (missing.size() == 1 && recorded.received && recorded.sent) {
    const bool found_received = facts.received_line != 0;
    line += "; " + (found_received ? received : sent) + " is on line " +
            std::to_string(found_received ? facts.received_line : facts.sent_line) + ", so " +
            (found_received ? "D" : "U") + " would record it";
  } else if (!recorded.received && facts.received_line != 0) {
    line += "; " + received + " is on line " + std::to_string(facts.received_line) +
            ", so D would record it";
  } else if (!recorded.sent && facts.sent_line != 0) {
    line +=
        "; " + sent + " is on line " + std::to_string(facts.sent_line) + ", so U would record it";
  }
  remarks.tell(line);

  std::vector<std::string> seen;
  for (const SearchFacts::NamingLine& naming : facts.lines) {
    const std::string name = packet_name(packet_id, naming.received);
    const std::string at = "line " + std::to_string(naming.line) + " names " + name;
    if (naming.kind == SearchFacts::NamingLine::Kind::kLostByCuts) {
      seen.push_back(at +
                     " where TELVIX does not look (it skips a file name's first two characters, "
                     "its drive: write it as C:\\PKT\\" +
                     name + ")");
    } else {
      seen.push_back(at + " with the code letter " + in_quotes(std::string(1, naming.code)) +
                     ", not Z (a transfer that did not end well)");
    }
  }
  if (seen.empty()) return;
  std::string more = facts.more > 0 ? "; and " + std::to_string(facts.more) + " more lines" : "";
  std::string joined;
  for (std::size_t i = 0; i < seen.size() && i < 3; ++i) joined += (i > 0 ? "; " : "") + seen[i];
  if (seen.size() > 3)
    more = "; and " + std::to_string(seen.size() - 3 + facts.more) + " more lines";
  remarks.tell(joined + more);
}

namespace {

const char* field_name(RowField field) {
  switch (field) {
    case RowField::kName:
      return "the network name";
    case RowField::kViaName:
      return "the via name";
    case RowField::kPacketId:
      break;
  }
  return "the packet id";
}

// The flaw in words: the blanks at the end, or the first control character.
std::string flaw_words(const Text& name, NameFlaw flaw) {
  if (flaw == NameFlaw::kTrailingBlanks) {
    const std::size_t blanks = name.size() - name.find_last_not_of(' ') - 1;
    return "ends in " + (blanks == 1 ? std::string("a blank") : std::to_string(blanks) + " blanks");
  }
  const char control = name[control_character_at(name)];
  std::string words = "holds a control character (" + std::string(1, control);
  if (control == '\n') {
    words += ", left by a line that ends with LF alone: TELVIX.DAT needs CR LF line ends";
  }
  return words + ")";
}

}  // namespace

void remark_flawed_names(Remarks& remarks, const NetworkTable& table, std::size_t row,
                         bool no_stats) {
  for (const FlawedName& flawed : flawed_names(table, row)) {
    const Text& name = row_text(table, row, flawed.field);
    std::string line = "line " + std::to_string(flawed.line) + " of TELVIX.DAT, " +
                       field_name(flawed.field) + " " + in_quotes(name) + ", " +
                       flaw_words(name, flawed.flaw) + ": ";
    switch (flawed.field) {
      case RowField::kName:
        line +=
            "only a command line with the same bytes reaches the network, and the mailer's "
            "files record its name so";
        break;
      case RowField::kViaName:
        line += "the mailer's files record the via name so";
        break;
      case RowField::kPacketId:
        line += "the packet names looked for hold it too (" + packet_name(name, true) +
                (no_stats ? "), and no transfer in the log names them" : ")");
        break;
    }
    line += "; correct the line";
    if (no_stats && flawed.field == RowField::kPacketId) {
      remarks.tell(line);
    } else {
      remarks.note(line);
    }
  }
}

void tell_failure(Remarks& remarks, const FailureFacts& facts, const FileSystem& file_system,
                  const CallFiles& files) {
  const std::optional<FileRole> role = role_of(facts, files);
  const Cause cause = failure_cause(facts, role, file_system);
  remarks.tell(MessageLine{"error " + std::to_string(facts.failure.number) + " " +
                               section_step(facts.section) + ": " + cause.what + "; " +
                               cause.remedy,
                           cause.command});
  // DSZLOG is the transfer program's setting too, and the one made under DOS
  // does not reach TELVIX's environment, nor the other way round.
  if (facts.failure.number == error::kBadFileNameOrNumber && role == FileRole::kTransferLog &&
      !facts.failure.file) {
    remarks.tell(MessageLine{
        "the transfer program under DOS needs its own setting, in the batch file that runs it:",
        std::string("SET DSZLOG=") + kExampleLogName});
  }
}

void tell_fatal_notice(Remarks& remarks, const RunError& failure, const FileSystem& file_system) {
  const std::string file = failure_file(failure, file_system);
  const Cause cause =
      failure_cause(FailureFacts{failure, section::kSearch}, std::nullopt, file_system);
  remarks.tell("error " + std::to_string(failure.number) + " while ending the run: " + cause.what +
               ", so " + (file.empty() ? std::string("a file TELVIX was updating") : file) +
               " could not be put back as it was");
}

void tell_files_holding_call(Remarks& remarks, const MailerFileSet& asked,
                             const std::vector<FileChannel::Outcome>& outcomes,
                             const CallFiles& files) {
  if (outcomes.empty()) return;
  const auto in_call = [&asked](FileRole role) {
    return (role == FileRole::kLastCall && asked.last_call) ||
           (role == FileRole::kHistory && asked.history) ||
           (role == FileRole::kMailerLog && asked.mailer_log);
  };
  std::vector<std::string> hold, part, not_hold;
  bool part_in_log = false;
  for (const CallFile& file : files.files) {
    if (!in_call(file.role)) continue;
    const FileChannel::Outcome* outcome = nullptr;
    for (const FileChannel::Outcome& told : outcomes) {
      if (file.name && told.name == file.name->text) outcome = &told;
    }
    if (outcome == nullptr) {
      not_hold.push_back(file.words.name);
    } else if (outcome->kept) {
      hold.push_back(file.words.name);
    } else {
      part.push_back(file.words.name);
      part_in_log = part_in_log || file.role == FileRole::kMailerLog;
    }
  }
  const bool dry = remarks.dry_run;
  std::string line;
  if (!hold.empty()) {
    line += listed(hold) + (dry ? " would hold" : (hold.size() == 1 ? " holds" : " hold")) +
            " this call";
  }
  if (!part.empty()) {
    // The records are telvix-dump's to show; the mailer log is text.
    const std::string shows = part_in_log && part.size() == 1 ? "a pager shows what it holds"
                              : part_in_log ? "telvix-dump, or a pager for the mailer log, shows "
                                              "what they hold"
                                            : "telvix-dump shows what it holds";
    line += (line.empty() ? "" : "; ") + listed(part) + (dry ? " might" : " may") +
            " hold part of it (putting it back failed: " + shows + ")";
  }
  if (!not_hold.empty()) {
    line += "; " + listed(not_hold) + (not_hold.size() == 1 ? " does" : " do") + " not";
  }
  remarks.tell(line + ": running the call again would count it twice there");
}

void tell_the_rest(Remarks& remarks, const GivenCall& given, const Text& transfer_log_name,
                   const MailerFileSet& asked, const MailerFileSet& updated,
                   const std::vector<FileChannel::Outcome>& outcomes, const CallFiles& files) {
  for (const FileChannel::Outcome& outcome : outcomes) {
    if (outcome.kept) continue;
    // Putting it back failed: what the file holds decides what is left, and
    // only a look at it tells.
    const CallFile* file = files.mailer_file(outcome.name);
    const std::string name = file != nullptr ? file->words.name : outcome.name;
    const std::string path =
        file == nullptr
            ? outcome.name
            : (file->words.host_path.empty() ? file->words.name : file->words.host_path);
    const bool log = file != nullptr && file->role == FileRole::kMailerLog;
    remarks.close_with(MessageLine{
        "no command records the rest, for " + name +
            " may hold part of this call (putting it back failed): look at it first, mend it by "
            "hand, then record what is missing with --only:",
        std::string(log ? "less " : "telvix-dump ") + shell_word(path)});
    return;
  }
  const MailerFileSet rest = files_left(asked, updated);
  if (rest.empty()) return;
  std::string command;
  for (const auto& [name, value] : given.settings) command += name + "=" + shell_word(value) + " ";
  command += "DSZLOG=" + shell_word(transfer_log_name) + " " + shell_word(given.program);
  for (const std::string& argument : call_arguments(given.invocation, rest)) {
    command += " " + shell_word(argument);
  }
  remarks.close_with(MessageLine{
      "once mended, record the rest in this folder, while the transfer log still holds this "
      "call's lines, with:",
      command});
}

void tell_signals_held(Remarks& remarks, const std::vector<std::string>& signals) {
  remarks.tell(listed(signals) +
               " came while the mailer files were being updated: the updates were finished "
               "first, and the run ends here");
}

void note_created(Remarks& remarks, const FileSystem& file_system,
                  const std::vector<FileChannel::Outcome>& outcomes,
                  const std::vector<UpdatedFile>& updated) {
  for (const FileChannel::Outcome& outcome : outcomes) {
    if (!outcome.kept || !outcome.created) continue;
    const auto file = std::find_if(updated.begin(), updated.end(), [&](const UpdatedFile& each) {
      return each.name.text == outcome.name;
    });
    if (file == updated.end()) continue;  // every update is one of the call's files
    std::string where = "is this the mailer's log? line 2 of TELVIX.DAT names it";
    if (file->role == FileRole::kLastCall) {
      where = "is this the mailer's last-call file? line 1 of TELVIX.DAT gives its suffix";
    } else if (file->role == FileRole::kHistory) {
      where = "is this the mailer's folder? the mailer keeps OUTBOUND.HIS in its own";
    }
    remarks.note(first_mention(file_words(file_system, file->name)) +
                 " did not exist: the call creates it (" + where + ")");
  }
}

namespace {

// "5 seconds", "1 minute", "14 minutes".
std::string duration(std::int64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  const std::int64_t minutes = seconds / 60;
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

void note_same_call(Remarks& remarks, const SameCall& same, const FileWords& history) {
  const std::string when =
      same.seconds == 0  ? std::string("the same second as this call's")
      : same.seconds > 0 ? duration(same.seconds) + " before this call's"
                         : duration(-same.seconds) + " after this call's, by a clock set back";
  remarks.note(history.name + "'s last record, of " + time_text(same.time) + ", " + when +
               ", holds the same network, via name and byte counts: if TELVIX ran twice for "
               "one call, the call may be recorded twice (telvix-dump shows the records); run "
               "TELVIX once for each call");
}

}  // namespace

void note_history_placement(Remarks& remarks, const FileSystem& file_system,
                            const DosName& history_name, const HistoryPlacement& placement) {
  const std::uint32_t stray_bytes = placement.stray_bytes_covered();
  const std::uint32_t gap_bytes = placement.gap_bytes();
  if (!placement.same_call_before && stray_bytes == 0 && gap_bytes == 0) return;
  const FileWords history = file_words(file_system, history_name);
  if (placement.same_call_before) note_same_call(remarks, *placement.same_call_before, history);
  if (stray_bytes == 0 && gap_bytes == 0) return;
  constexpr std::uint64_t kRecord = history_layout::kRecordLength;
  const std::uint64_t start = static_cast<std::uint64_t>(placement.number - 1) * kRecord;
  std::string line = history.name + " was " + std::to_string(placement.old_length) +
                     " bytes, not a whole number of " + std::to_string(kRecord) +
                     "-byte records: record " + std::to_string(placement.number) +
                     " goes to bytes " + std::to_string(start) + "-" +
                     std::to_string(start + kRecord - 1);
  if (stray_bytes > 0) {
    line += ", over the last " + std::to_string(stray_bytes) + " bytes";
  } else {
    line += ", behind a gap of " + std::to_string(gap_bytes) + " bytes never written";
  }
  remarks.note(line);
}

void note_dropped_behind_mark(Remarks& remarks, const FileSystem& file_system,
                              const DosName& mailer_log, std::uint64_t dropped) {
  if (dropped == 0) return;
  remarks.note(first_mention(file_words(file_system, mailer_log)) + " had " +
               std::to_string(dropped) +
               " bytes behind its end-of-file mark (1Ah); the call's lines replace them");
}

namespace {

// "line 4", "lines 4 and 2", "lines 9, 7, 5 and 12 more": the newest lines
// first.
std::string line_numbers(const SearchFacts::Repeats& repeats) {
  constexpr std::size_t kShown = 3;
  std::vector<std::string> numbers;
  for (std::size_t i = 0; i < repeats.lines.size() && i < kShown; ++i) {
    numbers.push_back(std::to_string(repeats.lines[i]));
  }
  if (repeats.count > numbers.size()) {
    numbers.push_back(std::to_string(repeats.count - numbers.size()) + " more");
  }
  return (repeats.count == 1 ? "line " : "lines ") + listed(numbers);
}

}  // namespace

void note_search(Remarks& remarks, RecordedPackets recorded, const Text& packet_id,
                 const SearchFacts& facts) {
  for (const SearchFacts::NamingLine& naming : facts.lines) {
    const std::string name = packet_name(packet_id, naming.received);
    const std::size_t found = naming.received ? facts.received_line : facts.sent_line;
    remarks.note("transfer-log line " + std::to_string(naming.line) + ", newer than line " +
                 std::to_string(found) + " whose " + name + " is recorded, names " + name +
                 " with the code letter " + in_quotes(std::string(1, naming.code)) +
                 ": if that transfer failed or was lost, the call recorded the older one");
  }
  if (facts.more > 0) {
    remarks.note(std::to_string(facts.more) + " more transfer-log lines like these");
  }

  struct Packet {
    bool recorded;
    std::string name;
    std::size_t line;
    const std::string& longer_file;
    const SearchFacts::Repeats& again;
  };
  const Packet packets[] = {
      {recorded.received, packet_name(packet_id, true), facts.received_line,
       facts.received_longer_file, facts.received_again},
      {recorded.sent, packet_name(packet_id, false), facts.sent_line, facts.sent_longer_file,
       facts.sent_again},
  };
  for (const Packet& packet : packets) {
    if (!packet.recorded || packet.longer_file.empty()) continue;
    remarks.note("transfer-log line " + std::to_string(packet.line) + " names " +
                 packet.longer_file + ", recorded as " + packet.name +
                 ", whose name it holds: if that is another network's packet, give each "
                 "network a packet id that no other packet's name holds");
  }
  for (const Packet& packet : packets) {
    if (!packet.recorded || packet.again.count == 0) continue;
    const Packet& other = &packet == &packets[0] ? packets[1] : packets[0];
    std::string line = packet.name + ", recorded from line " + std::to_string(packet.line) +
                       ", is named again on the older Z " + line_numbers(packet.again) +
                       ": the transfer log holds earlier calls";
    // The older of the call's two lines may be an earlier call's, whose
    // newer line the log never got.
    if (other.recorded && other.line < packet.line) {
      line += ", and " + other.name + ", from line " + std::to_string(other.line) +
              ", may be one of theirs";
    }
    remarks.note(line + "; empty the log before each call");
  }
}

void note_short_last_call(Remarks& remarks, const FileSystem& file_system, const DosName& last_call,
                          std::size_t held, const std::vector<FileChannel::Outcome>& outcomes) {
  using namespace last_call_layout;
  if (held >= kRecordLength) return;
  for (const FileChannel::Outcome& outcome : outcomes) {
    if (outcome.name == last_call.text && outcome.created) return;
  }
  // The fields that lie wholly or partly past the file's end.
  std::vector<std::string> restarted;
  if (held < kSecondCallCounter + 2) restarted.push_back("call counters");
  if (held < kSentCounter + 2) restarted.push_back("packet counters");
  restarted.push_back("byte totals");
  remarks.note(first_mention(file_words(file_system, last_call)) + " was " + std::to_string(held) +
               " bytes, shorter than its " + std::to_string(kRecordLength) +
               "-byte record: bytes " + std::to_string(held) + "-" +
               std::to_string(kRecordLength - 1) + " read as zeros, so its " + listed(restarted) +
               " start again from zero (is it the mailer's last-call file? line 1 of TELVIX.DAT "
               "gives its suffix)");
}

}  // namespace telvix
