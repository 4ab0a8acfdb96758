#include "run/remark_texts.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "common/run_error.h"
#include "common/shown_text.h"
#include "dryrun/section.h"
#include "mailerstats/local_time.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

// Each error number in words, and what to do about it.
struct ErrorText {
  std::int16_t number;
  const char* meaning;
  const char* remedy;
};

// clang-format off
constexpr ErrorText kErrorTexts[] = {
    {error::kIllegalFunctionCall, "a text TELVIX cannot take apart or store",
     "see the line below, or telvix(1) under FAILURE REPORTS"},
    {error::kOverflow, "a number too large for its field",
     "a byte count, a total of LASTCALL (telvix-dump shows them) or OUTBOUND.HIS (3342183 bytes or more) has grown past what the records hold"},
    {error::kOutOfMemory, "out of memory", "free memory, or make the transfer log smaller"},
    {error::kSubscriptOutOfRange, "a table too large",
     "TELVIX holds at most 5461 networks and 16383 transfer-log lines: empty the transfer log before each call"},
    {error::kTypeMismatch, "a number followed by a type letter (% or &) that its value does not fit",
     "correct the byte count in the transfer log"},
    {error::kOutOfStringSpace, "the texts do not fit in memory",
     "the transfer log is too large: empty it before each call"},
    {error::kDeviceTimeout, "a device did not answer", "check the device the file name names"},
    {error::kDeviceFault, "a device reported a fault", "check the device the file name names"},
    {error::kOutOfPaper, "a printer is out of paper", "check the device the file name names"},
    {error::kBadFileNameOrNumber, "an empty file name", "correct the name in TELVIX.DAT"},
    {error::kFileNotFound, "the file does not exist", "check its name and folder"},
    {error::kBadFileMode, "a file used in a way its open does not allow",
     "this is a fault of TELVIX: please report it"},
    {error::kDeviceIoError, "a device failed", "check the disk and its cable"},
    {error::kBadRecordLength, "a record longer than its file's records",
     "this is a fault of TELVIX: please report it"},
    {error::kDiskFull, "the disk is full", "make room on the disk, then see what the files hold"},
    {error::kInputPastEnd, "a file ended before TELVIX read what it needs", "check the file"},
    {error::kBadRecordNumber, "a record number out of range",
     "this is a fault of TELVIX: please report it"},
    {error::kBadFileName, "a file name that DOS refuses",
     "no * ? + , ; = [ ] | \" or control character, one dot, 8.3 parts, at most 129 characters in all"},
    {error::kTooManyFiles, "the folder has no room for another file", "make room in the folder"},
    {error::kDeviceUnavailable, "a device name, or a drive that does not exist",
     "name a file on a drive that exists (TELVIX_DRIVES maps the drives)"},
    {error::kPermissionDenied, "another program holds the file (a lock or a sharing mode), or the disk is write-protected",
     "let the mailer or the transfer program finish, then run the call again; TELVIX_LOCK_WAIT sets how long TELVIX waits"},
    {error::kDiskNotReady, "the drive is not ready", "check the drive"},
    {error::kDiskMediaError, "the disk cannot be read", "check the disk"},
    {error::kFeatureUnavailable, "the file system lacks a service TELVIX needs",
     "keep the mailer's files on a local disk"},
    {error::kPathFileAccessError, "the file cannot be used as TELVIX needs",
     "it must be a regular file that this user may read (and, for a mailer file, write): check what it is and its permissions"},
    {error::kPathNotFound, "a folder on the file's path does not exist",
     "create the folder or correct the name"},
};
// clang-format on

const ErrorText* error_text(std::int16_t number) {
  const auto found =
      std::find_if(std::begin(kErrorTexts), std::end(kErrorTexts),
                   [number](const ErrorText& text) { return text.number == number; });
  return found == std::end(kErrorTexts) ? nullptr : found;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string file_text(const NamedFile& file) {
  std::string text = file.dos_name;
  if (file.host_path) text += " (" + *file.host_path + ")";
  return text;
}

// The section as the report shows it, with what it covers.
std::string section_step(std::int16_t section) {
  const char* what = "TELVIX.DAT and the transfer log";
  if (section == section::kLastCall) what = "the last-call record";
  if (section == section::kHistory) what = "the history";
  if (section == section::kMailerLog) what = "the mailer log";
  return "at " + std::to_string(section) + " (" + what + ")";
}

// The meaning and the remedy, where the situation says more than the number.
void describe(const FailureFacts& failure, std::string* meaning, std::string* remedy) {
  const ErrorText* text = error_text(failure.number);
  *meaning = text != nullptr ? text->meaning : "an error TELVIX does not know";
  *remedy = text != nullptr ? text->remedy : "see telvix(1) under FAILURE REPORTS";
  switch (failure.number) {
    case error::kIllegalFunctionCall:
      if (failure.transfer_log) {
        *meaning = "a line of the transfer log that the cuts cannot take apart";
        *remedy =
            "an empty line or one of one character, or a Z line that ends before its fields do: "
            "remove such lines (or empty the log before each call)";
      } else if (failure.section != section::kSearch) {
        *meaning = "a name too long for its record";
        *remedy = "shorten the via name in TELVIX.DAT (at most 255 characters; 38 are kept)";
      } else {
        *remedy = "a packet id in TELVIX.DAT too long to make a file name of";
      }
      break;
    case error::kBadFileNameOrNumber:
      if (failure.transfer_log) {
        *meaning = "DSZLOG is not set, or empty";
        *remedy =
            "set it to the transfer log's name, the one the transfer program writes (in DOS: "
            "SET DSZLOG=C:\\DSZ.LOG)";
      } else if (failure.section == section::kMailerLog) {
        *remedy = "the mailer log's name, the second line of TELVIX.DAT, is empty: put it there";
      }
      break;
    case error::kFileNotFound:
      if (failure.transfer_log) {
        *remedy = "DSZLOG must name the log the transfer program writes; did it write one?";
      } else if (failure.network_table) {
        *remedy = "run TELVIX in the folder that holds TELVIX.DAT";
      } else if (failure.section != section::kSearch) {
        *meaning = "the file vanished just after TELVIX created it";
        *remedy = "another program removed it: run the call when it has finished";
      }
      break;
    case error::kInputPastEnd:
      if (failure.network_table) {
        *meaning = "TELVIX.DAT ended before the lines its count of networks needs";
        *remedy =
            "it needs three lines, then three per network, each ended by CR LF; a file saved "
            "with LF line ends is one line to TELVIX";
      } else if (failure.transfer_log) {
        *meaning = "the transfer log is empty";
        *remedy = "it holds no transfer: did the transfer program write it for this call?";
      }
      break;
    case error::kDiskFull:
      if (failure.section == section::kSearch) *remedy = "make room on the disk";
      break;
    default:
      break;
  }
}

}  // namespace

void tell_usage(Remarks& remarks) {
  remarks.tell(
      "usage: telvix [--dry-run] [--quiet] NETWORK D|U|B (D: the .QWK was fetched, U: the .REP "
      "was sent, B: both)");
}

void tell_zero_count(Remarks& remarks, const Text& count_text) {
  remarks.tell("the third line of TELVIX.DAT, " + quoted(count_text) +
               ", is the count of networks that follow it: it must be 1 or more");
}

void tell_network_missing(Remarks& remarks, const Text& network_name, const NetworkTable& table) {
  constexpr std::size_t kShown = 5;
  const std::size_t rows = rows_in_use(table);
  std::string held;
  for (std::size_t row = 0; row < rows && row < kShown; ++row) {
    held += (row > 0 ? ", " : "") + quoted(table.entries[row].name);
  }
  if (rows > kShown) held += " and " + std::to_string(rows - kShown) + " more";
  remarks.tell("no network " + quoted(network_name) + " in TELVIX.DAT; it holds " + held +
               " (the name is matched whole, a-z in any case)");
}

void tell_no_stats(Remarks& remarks, RecordedPackets recorded, const Text& packet_id,
                   const NamedFile& transfer_log, const SearchFacts& facts) {
  const std::string received = shown(packet_name(packet_id, true));
  const std::string sent = shown(packet_name(packet_id, false));
  std::vector<std::string> missing;
  if (recorded.received && facts.received_line == 0) missing.push_back(received);
  if (recorded.sent && facts.sent_line == 0) missing.push_back(sent);
  std::string line = "the transfer log " + file_text(transfer_log) + " names ";
  line += missing.size() == 2 ? "neither " + received + " nor " + sent
                              : "no " + (missing.empty() ? std::string() : missing[0]);
  line += " in the name part of a Z line";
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
    const std::string name = shown(packet_name(packet_id, naming.received));
    const std::string at = "line " + std::to_string(naming.line) + " names " + name;
    if (naming.kind == SearchFacts::NamingLine::Kind::kLostByCuts) {
      seen.push_back(at +
                     " where the cuts drop it (they drop the two characters before the "
                     "name: give it with its drive, as C:\\PKT\\" +
                     name + ")");
    } else {
      seen.push_back(at + " with the code letter " + quoted(std::string(1, naming.code)) +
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
  std::string words = "holds a control character (" + shown(std::string(1, control));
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
                       field_name(flawed.field) + " \"" + shown(name) + "\", " +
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
        line += "the packet names looked for hold it too (" + shown(packet_name(name, true)) +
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

void tell_failure(Remarks& remarks, const FailureFacts& failure) {
  std::string meaning, remedy;
  describe(failure, &meaning, &remedy);
  std::string line =
      "error " + std::to_string(failure.number) + " " + section_step(failure.section);
  if (failure.file) {
    line += ", " + file_text(*failure.file);
  } else if (!failure.given_name.empty()) {
    line += ", " + quoted(failure.given_name);
  }
  remarks.tell(line + ": " + meaning + "; " + remedy);
}

void tell_fatal_notice(Remarks& remarks, const RunError& failure) {
  const std::int16_t number = failure.number;
  const ErrorText* text = error_text(number);
  remarks.tell("error " + std::to_string(number) + " while ending the run (" +
               (text != nullptr ? text->meaning : "an error TELVIX does not know") +
               "): a file TELVIX was updating could not be put back as it was");
}

void tell_holdings(Remarks& remarks, const std::vector<FileChannel::Outcome>& outcomes,
                   const std::vector<Text>& mailer_files) {
  if (outcomes.empty()) return;
  std::vector<std::string> hold, part, not_hold;
  std::string last;
  std::size_t index = 0;
  for (const FileChannel::Outcome& outcome : outcomes) {
    if (outcome.name == last) continue;  // the same file told twice
    last = outcome.name;
    (outcome.kept ? hold : part).push_back(outcome.name);
    ++index;
  }
  for (; index < mailer_files.size(); ++index) not_hold.push_back(mailer_files[index]);
  const bool dry = remarks.dry_run;
  std::string line;
  if (!hold.empty()) {
    line += listed(hold) + (dry ? " would hold" : (hold.size() == 1 ? " holds" : " hold")) +
            " this call";
  }
  if (!part.empty()) {
    line += (line.empty() ? "" : "; ") + listed(part) + (dry ? " might" : " may") +
            " hold part of it (putting it back failed: telvix-dump shows what it holds)";
  }
  if (!not_hold.empty()) {
    line += "; " + listed(not_hold) + (not_hold.size() == 1 ? " does" : " do") + " not";
  }
  remarks.tell(line + ": running the call again would count it twice there");
}

void tell_signals_held(Remarks& remarks, const std::vector<std::string>& signals) {
  remarks.tell(listed(signals) +
               " came while the mailer files were being updated: the updates were finished "
               "first, and the run ends here");
}

void note_created(Remarks& remarks, const std::vector<FileChannel::Outcome>& outcomes) {
  for (const FileChannel::Outcome& outcome : outcomes) {
    if (!outcome.kept || !outcome.created) continue;
    remarks.note(outcome.name +
                 " did not exist: the call creates it (is this the name the mailer reads? "
                 "TELVIX.DAT names it)");
  }
}

namespace {

// "5 seconds", "1 minute", "14 minutes".
std::string duration(std::int64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  const std::int64_t minutes = seconds / 60;
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

void note_same_call(Remarks& remarks, const SameCall& same) {
  const std::string when =
      same.seconds == 0  ? std::string("the same second as this call's")
      : same.seconds > 0 ? duration(same.seconds) + " before this call's"
                         : duration(-same.seconds) + " after this call's, by a clock set back";
  remarks.note("OUTBOUND.HIS's last record, of " + time_text(same.time) + ", " + when +
               ", holds the same network, via name and byte counts: if TELVIX ran twice for "
               "one call, the call may be recorded twice (telvix-dump shows the records); run "
               "TELVIX once for each call");
}

}  // namespace

void note_history_placement(Remarks& remarks, const HistoryPlacement& placement) {
  if (placement.same_call_before) note_same_call(remarks, *placement.same_call_before);
  const std::uint32_t stray_bytes = placement.stray_bytes_covered();
  const std::uint32_t gap_bytes = placement.gap_bytes();
  if (stray_bytes == 0 && gap_bytes == 0) return;
  constexpr std::uint64_t kRecord = history_layout::kRecordLength;
  const std::uint64_t start = static_cast<std::uint64_t>(placement.number - 1) * kRecord;
  std::string line = "OUTBOUND.HIS was " + std::to_string(placement.old_length) +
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

void note_dropped_behind_mark(Remarks& remarks, const std::string& log_name,
                              std::uint64_t dropped) {
  if (dropped == 0) return;
  remarks.note(log_name + " had " + std::to_string(dropped) +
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
    const std::string name = shown(packet_name(packet_id, naming.received));
    const std::size_t found = naming.received ? facts.received_line : facts.sent_line;
    remarks.note("transfer-log line " + std::to_string(naming.line) + ", newer than line " +
                 std::to_string(found) + " whose " + name + " is recorded, names " + name +
                 " with the code letter " + quoted(shown(std::string(1, naming.code))) +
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
      {recorded.received, shown(packet_name(packet_id, true)), facts.received_line,
       facts.received_longer_file, facts.received_again},
      {recorded.sent, shown(packet_name(packet_id, false)), facts.sent_line, facts.sent_longer_file,
       facts.sent_again},
  };
  for (const Packet& packet : packets) {
    if (!packet.recorded || packet.longer_file.empty()) continue;
    remarks.note("transfer-log line " + std::to_string(packet.line) + " names " +
                 shown(packet.longer_file) + ", recorded as " + packet.name +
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

void note_short_last_call(Remarks& remarks, const std::string& name, std::size_t held,
                          const std::vector<FileChannel::Outcome>& outcomes) {
  using namespace last_call_layout;
  if (held >= kRecordLength) return;
  for (const FileChannel::Outcome& outcome : outcomes) {
    if (outcome.name == name && outcome.created) return;
  }
  // The fields that lie wholly or partly past the file's end.
  std::vector<std::string> restarted;
  if (held < kSecondCallCounter + 2) restarted.push_back("call counters");
  if (held < kSentCounter + 2) restarted.push_back("packet counters");
  restarted.push_back("byte totals");
  remarks.note(name + " was " + std::to_string(held) + " bytes, shorter than its " +
               std::to_string(kRecordLength) + "-byte record: bytes " + std::to_string(held) + "-" +
               std::to_string(kRecordLength - 1) + " read as zeros, so its " + listed(restarted) +
               " start again from zero (is it the mailer's last-call file? line 1 of "
               "TELVIX.DAT names it)");
}

}  // namespace telvix
