// A whole run on the in-memory file system from any contents of TELVIX.DAT,
// the transfer log, the LASTCALL file, OUTBOUND.HIS and the mailer log, any
// command line and DSZLOG value, and optionally one failing file operation
// or a nearly full disk. The run is traced, and these properties are checked:
//   - it ends with status 0 or 1, with no file left open and never two open;
//   - without a fault, the dry run shows the same screen and status, and the
//     check of the network named foretells the same status; neither changes
//     a file;
//   - a failure report names a number of the error table and the section of
//     the step that failed (told from the file names the run looked up);
//   - the network table and the transfer log are only read, and each mailer
//     file is touched only in its own step, in the order of the steps;
//   - each mailer file is, after its step, either as it was (a file that did
//     not exist missing or empty) or wholly updated: as it was whenever its
//     own step failed (LASTCALL may be updated when section 100 failed after
//     it), updated whenever its step was done; only a failure to put a file
//     back, told by the fatal notice, may leave that file between the two;
//   - LASTCALL, once updated, is 224 bytes long (or its old length when that
//     was longer), with every byte the run does not know as read;
//   - OUTBOUND.HIS, once updated, holds one record more where its length
//     puts it, and the bytes before that record;
//   - the mailer log, once updated, keeps every byte before its end-of-data
//     point and continues there with the call's lines, and nothing after.
//
// Input: four header bytes, then up to seven parts separated by 1Eh 1Eh 1Eh:
// the command tail, TELVIX.DAT, the DSZLOG value, the transfer log, the
// LASTCALL file, OUTBOUND.HIS and the mailer log. Header byte 0: bit 0
// TELVIX.DAT missing, 1 transfer log missing, 2 DSZLOG not set, 3 LASTCALL
// missing, 4 OUTBOUND.HIS missing, 5 mailer log missing, 6 input read in
// blocks of 7 bytes, 7 the disk full but for byte 3 times 4 bytes. Byte 1:
// the operation that fails (0: none); byte 2: the host error it gives.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/folder_check.h"
#include "common/direction.h"
#include "common/file_channel.h"
#include "common/file_name.h"
#include "common/run_error.h"
#include "common/run_section.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "mailerstats/local_time.h"
#include "platform/console_output.h"
#include "run/command_line.h"
#include "run/dry_run.h"
#include "run/run_sequence.h"
#include "testing/fake_console_output.h"
#include "testing/fake_file_system.h"
#include "testing/fake_process.h"
#include "testing/local_time_values.h"
#include "testing/traced_file_system.h"

namespace telvix {
namespace {

using Kind = TracedFileSystem::Kind;

constexpr std::string_view kSeparator = "\x1E\x1E\x1E";
enum Part { kCommandTail, kTable, kDszlog, kTransferLog, kLastCall, kHistory, kMailerLog };
constexpr std::size_t kParts = 7;

constexpr HostError kHostErrors[] = {
    HostError::kFileNotFound,  HostError::kPathNotFound,  HostError::kAccessDenied,
    HostError::kLockViolation, HostError::kDirectoryFull, HostError::kNoSpace,
    HostError::kIoError,
};

const std::set<int> kErrorTable = {5,  6,  7,  9,  13, 14, 24, 25, 27, 52, 53, 54, 57,
                                   59, 61, 62, 63, 64, 67, 68, 70, 71, 72, 73, 75, 76};

const LocalTime kNow{1995, 3, 14, 21, 4, 37};

// The look-ups of a run, one per file name it completes, in step order.
enum LookUp : std::size_t {
  kTableLookUp = 1,
  kLoadingLookUp,
  kLastCallLookUp,
  kHistoryLookUp,
  kMailerLogLookUp
};

struct Input {
  unsigned flags = 0;
  unsigned failing = 0;
  unsigned error = 0;
  unsigned room = 0;
  std::string parts[kParts];
};

Input split(const std::uint8_t* data, std::size_t size) {
  Input input;
  const auto header = [&](std::size_t i) { return i < size ? unsigned{data[i]} : 0U; };
  input.flags = header(0);
  input.failing = header(1);
  input.error = header(2);
  input.room = header(3);
  std::string_view rest;
  if (size > 4) rest = std::string_view(reinterpret_cast<const char*>(data) + 4, size - 4);
  for (std::size_t part = 0; part < kParts && !rest.empty(); ++part) {
    const std::size_t end = part + 1 < kParts ? rest.find(kSeparator) : std::string_view::npos;
    input.parts[part] = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 3);
  }
  return input;
}

// The file a name completes to on this disk: nullopt for a name the rule
// refuses, "" for the null device.
std::optional<std::string> key_of_name(const Text& name, const FileSystem& disk) {
  DosName resolved;
  if (error_of([&] { resolved = normalise_file_name(name, disk); }) != -1) {
    return std::nullopt;
  }
  return resolved.null_device ? std::string() : FakeFileSystem::key_of(resolved);
}

// The first two lines of the network table, as the run reads them.
struct TableNames {
  std::optional<Text> last_call_suffix;
  std::optional<Text> mailer_log_name;
};

TableNames table_names(const std::string& table) {
  FakeFileSystem disk;
  disk.add_file("C:\\TELVIX.DAT", table);
  FileChannel channel(disk);
  TableNames names;
  error_of([&] {
    TextFile& file = open_input(channel, "TELVIX.DAT");
    names.last_call_suffix = read_line(file);
    names.mailer_log_name = read_line(file);
  });
  return names;
}

std::uint16_t word_at(const std::string& record, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(record[at]) |
                                    static_cast<unsigned char>(record[at + 1]) << 8);
}

// A CountedString of capacity 30 holding `name`, cut to 30 characters.
std::string counted_name(const Text& name) {
  const std::size_t kept = std::min<std::size_t>(name.size(), 30);
  std::string field(31, '\0');
  field[0] = static_cast<char>(kept);
  name.copy(field.data() + 1, kept);
  return field;
}

// What the run was asked to record.
struct Call {
  Text network_name;
  bool received = false;
  bool sent = false;
};

// --- The mailer files, at the end of their steps ---

struct FileChange {
  std::optional<std::string> before;
  std::optional<std::string> after;
  bool step_done = false;        // the step closed the file and the run went on
  bool step_failed = false;      // the failure report names the step's own section
  bool put_back_failed = false;  // the fatal notice followed the report
  std::string what;

  const std::string& old() const { return before ? *before : empty(); }
  const std::string& now() const { return after ? *after : empty(); }
  static const std::string& empty() {
    static const std::string none;
    return none;
  }
  std::string detail() const {
    return what + ": before " + (before ? quoted(*before) : "missing") + "\nafter " +
           (after ? quoted(*after) : "missing");
  }
};

bool known_last_call_byte(std::size_t i) {
  return (i >= 84 && i < 164) || (i >= 198 && i < 200) || (i >= 202 && i < 208) || i >= 216;
}

void check_last_call(const FileChange& change, const Call& call) {
  FUZZ_REQUIRE(change.after || !change.before, change.detail());
  const std::string& old = change.old();
  const std::string& now = change.now();
  if (now == old) {
    FUZZ_REQUIRE(!change.step_done, change.detail());
    return;
  }
  if (change.put_back_failed && change.step_failed) return;
  const std::size_t full = std::max<std::size_t>(224, old.size());
  // What the run does not know is written back as read (zero beyond the old end).
  for (std::size_t i = 0; i < std::min<std::size_t>(now.size(), 224); ++i) {
    if (known_last_call_byte(i)) continue;
    FUZZ_REQUIRE(now[i] == (i < old.size() ? old[i] : '\0'),
                 change.detail() + "\nbyte " + std::to_string(i));
  }
  FUZZ_REQUIRE(now.size() == full, change.detail());
  FUZZ_REQUIRE(
      now.compare(224, std::string::npos, old, std::min<std::size_t>(224, old.size())) == 0,
      change.detail());
  std::string padded = old;
  padded.resize(full, '\0');
  FUZZ_REQUIRE(now.substr(84, 31) == counted_name(call.network_name), change.detail());
  FUZZ_REQUIRE(now.substr(156, 8) == std::string(8, '\0'), change.detail());
  const auto grew = [&](std::size_t at, bool counted) {
    return word_at(now, at) == static_cast<std::uint16_t>(word_at(padded, at) + (counted ? 1 : 0));
  };
  FUZZ_REQUIRE(grew(198, true) && grew(206, true), change.detail());
  FUZZ_REQUIRE(grew(202, call.received) && grew(204, call.sent), change.detail());
  if (!call.received) FUZZ_REQUIRE(now.substr(216, 4) == padded.substr(216, 4), change.detail());
  if (!call.sent) FUZZ_REQUIRE(now.substr(220, 4) == padded.substr(220, 4), change.detail());
}

void check_history(const FileChange& change, const Call& call) {
  FUZZ_REQUIRE(change.after || !change.before, change.detail());
  const std::string& old = change.old();
  const std::string& now = change.now();
  // The record goes where the length, rounded, puts it: a damaged length
  // lands it on a whole record.
  const double number = std::nearbyint(static_cast<double>(old.size()) / 102.0 + 1.0);
  if (now == old) {
    FUZZ_REQUIRE(!change.step_done, change.detail());
    return;
  }
  if (change.put_back_failed) return;
  FUZZ_REQUIRE(!change.step_failed, change.detail());
  FUZZ_REQUIRE(number <= 32767, change.detail());
  const auto start = static_cast<std::size_t>(number - 1) * 102;
  const std::size_t kept = std::min(old.size(), start);
  FUZZ_REQUIRE(now.size() >= old.size() && now.compare(0, kept, old, 0, kept) == 0,
               change.detail());
  FUZZ_REQUIRE(now.size() == start + 102, change.detail());
  const std::string record = now.substr(start);
  const std::string when("\xCB\x07\x03\x00\x0E\x00\x15\x00\x04\x00\x25\x00", 12);
  FUZZ_REQUIRE(record.substr(0, 12) == when, change.detail());
  FUZZ_REQUIRE(record.substr(12, 8) == std::string(8, '\0'), change.detail());
  FUZZ_REQUIRE(record.substr(20, 31) == counted_name(call.network_name), change.detail());
  FUZZ_REQUIRE(record.substr(90, 2) == std::string(2, '\0'), change.detail());
  FUZZ_REQUIRE(record.substr(100, 2) == std::string(2, '\0'), change.detail());
  if (!call.received) FUZZ_REQUIRE(record.substr(92, 4) == std::string(4, '\0'), change.detail());
  if (!call.sent) FUZZ_REQUIRE(record.substr(96, 4) == std::string(4, '\0'), change.detail());
}

void check_mailer_log(const FileChange& change, const Call& call) {
  FUZZ_REQUIRE(change.after || !change.before, change.detail());
  const std::string& old = change.old();
  const std::string& now = change.now();
  // The end of the data: the first 1Ah among the last 128 bytes, or the end.
  const std::size_t from = old.size() > 128 ? old.size() - 128 : 0;
  const std::size_t mark = old.find('\x1A', from);
  const std::size_t start = mark == std::string::npos ? old.size() : mark;
  if (now == old) {
    FUZZ_REQUIRE(!change.step_done, change.detail());
    return;
  }
  if (change.put_back_failed) return;
  FUZZ_REQUIRE(!change.step_failed, change.detail());
  FUZZ_REQUIRE(now.size() >= start && now.compare(0, start, old, 0, start) == 0, change.detail());
  const std::string lines = now.substr(start);
  FUZZ_REQUIRE(lines.starts_with("Q 21:04:37  ") && lines.ends_with("\r\n"), change.detail());
  FUZZ_REQUIRE((lines.find("\r\nQu          Sent ... ") != std::string::npos) == call.sent,
               change.detail());
  FUZZ_REQUIRE((lines.find("\r\nQd          Received ") != std::string::npos) == call.received,
               change.detail());
}

// --- The console ---

// " 52 " and the like: console_number of a whole number, with line ends
// that the fit rule may have put in front of any item taken out.
std::optional<int> console_whole_number(std::string_view text) {
  if (text.size() < 3 || text.front() != ' ' || text.back() != ' ') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string without_line_ends(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 2);
  return text;
}

struct Report {
  bool fatal = false;  // the fatal notice followed the report
  int number = 0;
  int section = -1;      // -1 for the "not found" form
  std::string shown_up;  // the console before the report
  std::string tail;      // for "not found": what stands before it
};

// The failure report at the end of the console, after an optional fatal
// notice has been taken off; nullopt when there is none.
std::optional<Report> failure_report(std::string console) {
  bool fatal = false;
  constexpr std::string_view kFatalEnd = "while ending the run\r\n";
  if (console.ends_with(kFatalEnd)) {
    const std::size_t at = console.rfind("Fatal ERROR %");
    if (at == std::string::npos) return std::nullopt;
    const std::string number =
        without_line_ends(console.substr(at + 13, console.size() - kFatalEnd.size() - at - 13));
    const std::optional<int> value = console_whole_number(number);
    FUZZ_REQUIRE(value && kErrorTable.count(*value), "fatal notice " + quoted(console));
    console.erase(at);
    fatal = true;
  }
  Report report;
  report.fatal = fatal;
  constexpr std::string_view kNotFound = " not found\r\n";
  if (console.ends_with(kNotFound)) {
    report.number = error::kFileNotFound;
    report.tail = console.substr(0, console.size() - kNotFound.size());
    return report;
  }
  const std::size_t at = console.rfind("Other ERROR %");
  if (at == std::string::npos || !console.ends_with("\r\n")) return std::nullopt;
  const std::string rest = without_line_ends(console.substr(at + 13));
  const std::size_t middle = rest.find(" at ");
  if (middle == std::string::npos) return std::nullopt;
  const std::optional<int> number = console_whole_number(rest.substr(0, middle));
  const std::optional<int> section = console_whole_number(rest.substr(middle + 4));
  if (!number || !section) return std::nullopt;
  FUZZ_REQUIRE(rest == " " + std::to_string(*number) + "  at  " + std::to_string(*section) + " ",
               quoted(rest));
  report.number = *number;
  report.section = *section;
  report.shown_up = console.substr(0, at);
  return report;
}

}  // namespace
}  // namespace telvix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telvix;
  const Input input = split(data, size);
  const bool dszlog_set = !(input.flags & 4U);
  const Text& dszlog = input.parts[kDszlog];
  const TableNames names = table_names(input.parts[kTable]);

  // The disk: each file under the name the run will look for it by; where
  // two names meet, the earlier file stays.
  FakeFileSystem disk;
  std::optional<std::string> keys[kParts];
  keys[kTable] = "C:\\TELVIX.DAT";
  if (dszlog_set) keys[kTransferLog] = key_of_name(dszlog, disk);
  if (names.last_call_suffix) {
    const Text name = "LASTCALL" + *names.last_call_suffix;
    if (name.size() <= kMaxTextLength) keys[kLastCall] = key_of_name(name, disk);
  }
  keys[kHistory] = "C:\\OUTBOUND.HIS";
  if (names.mailer_log_name) keys[kMailerLog] = key_of_name(*names.mailer_log_name, disk);
  const struct {
    Part part;
    unsigned missing_flag;
  } files[] = {
      {kTable, 1U}, {kTransferLog, 2U}, {kLastCall, 8U}, {kHistory, 16U}, {kMailerLog, 32U}};
  for (const auto& file : files) {
    const std::optional<std::string>& key = keys[file.part];
    if (!key || key->empty() || (input.flags & file.missing_flag) || disk.exists(*key)) continue;
    disk.add_file(*key, input.parts[file.part]);
  }
  std::map<std::string, std::string> initial;
  std::size_t used = 0;
  for (const std::string& path : disk.file_paths()) {
    initial[path] = *disk.contents(path);
    used += initial[path].size();
  }
  const bool disk_limited = input.flags & 128U;
  // The same files for the dry run, without the faults that only the real
  // run is given.
  FakeFileSystem dry_disk = disk;
  if (disk_limited) disk.set_disk_capacity(used + 4 * input.room);
  if (input.failing > 0) disk.fail_operation(input.failing, kHostErrors[input.error % 7]);

  // The run.
  FakeConsoleOutput console;
  TracedFileSystem traced(disk, &disk);
  FakeEnvironment environment;
  if (dszlog_set) environment.add("DSZLOG=" + dszlog);
  FakeClock clock(local_microseconds_of(kNow));
  Host host{console, traced, environment, clock, input.parts[kCommandTail]};
  RunLimits limits;
  if (input.flags & 64U) limits.read_block = 7;
  const int status = run_sequence(host, limits);
  const std::string& shown_console = console.bytes();
  const std::string story = "console " + quoted(shown_console);

  FUZZ_REQUIRE(status == kExitDone || status == kExitFailed || status == kExitPartly ||
                   status == kExitUsage || status == kExitNoNetwork || status == kExitNoStats,
               story);
  FUZZ_REQUIRE(disk.open_handle_count() == 0, "a file was left open; " + story);

  const std::optional<CommandLine> asked =
      split_command_line(command_line_text(input.parts[kCommandTail]));

  // The dry run: the same screen and status as a run that meets no fault of
  // writing, and every file as it was.
  if (!disk_limited && input.failing == 0) {
    FakeConsoleOutput dry_console;
    Host dry_host{dry_console, dry_disk, environment, clock, input.parts[kCommandTail]};
    const DryRun dry = dry_run(dry_host, limits);
    FUZZ_REQUIRE(dry.status == status,
                 "the dry run ends with " + std::to_string(dry.status) + "; " + story);
    FUZZ_REQUIRE(dry_console.bytes() == shown_console,
                 "the dry run shows " + quoted(dry_console.bytes()) + "; " + story);
    FUZZ_REQUIRE(dry_disk.file_paths().size() == initial.size(),
                 "the dry run made a file; " + story);
    for (const auto& [path, contents] : initial) {
      FUZZ_REQUIRE(dry_disk.contents(path) == contents, "the dry run changed " + quoted(path));
    }
    FUZZ_REQUIRE(dry_disk.open_handle_count() == 0, "the dry run left a file open; " + story);

    // The check of the network the command line names foretells the call:
    // its call in this Direction ends with the call's status.
    if (asked && !(input.flags & 64U)) {
      const FolderCheck check = check_folder(dry_disk, environment, clock, asked->network_name);
      const CheckedCall* foretold = check.networks.empty() ? &*check.loading_stop : nullptr;
      if (foretold == nullptr) {
        for (const CheckedCall& call : check.networks.at(0).calls) {
          if (call.direction == static_cast<char>(asked->direction)) foretold = &call;
        }
      }
      FUZZ_REQUIRE(foretold != nullptr, "the check ran no call of the Direction asked; " + story);
      FUZZ_REQUIRE(
          foretold->report.status == status,
          "the check foretells status " + std::to_string(foretold->report.status) + "; " + story);
      for (const auto& [path, contents] : initial) {
        FUZZ_REQUIRE(dry_disk.contents(path) == contents, "the check changed " + quoted(path));
      }
      FUZZ_REQUIRE(dry_disk.open_handle_count() == 0, "the check left a file open; " + story);
    }
  }

  // Which step each operation belongs to: the one whose name was looked up last.
  const std::vector<TracedFileSystem::Call>& calls = traced.calls();
  const std::size_t look_ups = traced.look_ups();
  FUZZ_REQUIRE(look_ups <= kMailerLogLookUp, story);
  const Part part_of_look_up[] = {kCommandTail, kTable,   kTransferLog,
                                  kLastCall,    kHistory, kMailerLog};
  std::vector<std::vector<std::size_t>> steps(look_ups + 1);
  {
    std::size_t step = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].kind == Kind::kLookUp) {
        ++step;
      } else {
        steps[step].push_back(i);
      }
    }
  }
  FUZZ_REQUIRE(steps[0].empty(), "a file operation before any name; " + story);
  std::set<std::string> written;
  for (std::size_t step = 1; step <= look_ups; ++step) {
    const Part part = part_of_look_up[step];
    const bool mailer_file = part == kLastCall || part == kHistory || part == kMailerLog;
    for (std::size_t i : steps[step]) {
      const TracedFileSystem::Call& call = calls[i];
      const std::string where = "operation " + std::to_string(call.number) + " on " +
                                quoted(call.key) + " in step " + std::to_string(step) + "; " +
                                story;
      FUZZ_REQUIRE(keys[part] && !keys[part]->empty() && call.key == *keys[part], where);
      if (call.kind == Kind::kOpen || call.kind == Kind::kCreate) {
        FUZZ_REQUIRE(call.open_before == 0, "two files open at once; " + where);
      }
      const bool writes =
          call.kind == Kind::kCreate || call.kind == Kind::kWrite || call.kind == Kind::kTruncate ||
          call.kind == Kind::kSync || call.kind == Kind::kLock || call.kind == Kind::kReserve ||
          call.kind == Kind::kSyncFolder ||
          (call.kind == Kind::kOpen && call.access == FileSystem::Access::kReadWrite);
      FUZZ_REQUIRE(!writes || mailer_file, "a file only read was opened for writing; " + where);
      if (writes) written.insert(call.key);
    }
  }
  // Every other file is as it was, and no file came into being elsewhere.
  for (const std::string& path : disk.file_paths()) {
    if (written.count(path)) continue;
    FUZZ_REQUIRE(initial.count(path) && initial[path] == *disk.contents(path),
                 quoted(path) + " changed; " + story);
  }

  // The report, and the section it names.
  int section = 1000;  // every step done
  bool put_back_failed = false;
  const bool failed = status == kExitFailed || status == kExitPartly;
  if (failed) {
    const std::optional<Report> report = failure_report(shown_console);
    FUZZ_REQUIRE(report.has_value(), "no failure report; " + story);
    put_back_failed = report->fatal;
    FUZZ_REQUIRE(kErrorTable.count(report->number), story);
    FUZZ_REQUIRE(asked.has_value() && look_ups >= kTableLookUp, story);
    int expected = section::kSearch;
    bool either = false;  // a too long LASTCALL name and a line the cuts refuse both give 5
    if (look_ups >= kMailerLogLookUp) {
      expected = section::kMailerLog;
    } else if (look_ups == kHistoryLookUp) {
      // The mailer log's name can fail before it is looked up.
      const bool before_look_up = report->number == error::kBadFileNameOrNumber ||
                                  report->number == error::kDeviceUnavailable;
      expected = before_look_up ? section::kMailerLog : section::kHistory;
    } else if (look_ups == kLastCallLookUp) {
      expected = section::kLastCall;
    } else if (look_ups == kLoadingLookUp) {
      // A name refused after its look-up: the log's own, or else the
      // LASTCALL name, which is refused before its look-up.
      if ((report->number == error::kBadFileName || report->number == error::kDeviceUnavailable) &&
          dszlog_set && keys[kTransferLog]) {
        expected = section::kLastCall;
      }
      either = report->number == error::kIllegalFunctionCall && names.last_call_suffix &&
               names.last_call_suffix->size() + 8 > kMaxTextLength;
    }
    if (report->number == error::kFileNotFound) {
      // The name of the file that could not be had.
      Text name = look_ups <= kTableLookUp      ? Text("TELVIX.DAT")
                  : look_ups <= kLoadingLookUp  ? dszlog
                  : look_ups == kLastCallLookUp ? "LASTCALL" + names.last_call_suffix.value_or("")
                  : look_ups == kHistoryLookUp  ? Text("OUTBOUND.HIS")
                                                : names.mailer_log_name.value_or("");
      name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
      FUZZ_REQUIRE(report->tail.ends_with(name) || report->tail.ends_with(name + "\r\n"),
                   "the report names another file than " + quoted(name) + "; " + story);
      section = expected;
    } else {
      FUZZ_REQUIRE(report->section == expected || (either && report->section == 100),
                   "section " + std::to_string(report->section) + " for RunError " +
                       std::to_string(report->number) + " after " + std::to_string(look_ups) +
                       " names, expected " + std::to_string(expected) + "; " + story);
      section = report->section;
    }
  } else {
    // Stopped early with a message before any mailer file, each stop with its
    // own status, or complete.
    const int expected_status = look_ups == 0                ? kExitUsage
                                : look_ups == kTableLookUp   ? kExitNoNetwork
                                : look_ups == kLoadingLookUp ? kExitNoStats
                                                             : kExitDone;
    FUZZ_REQUIRE(look_ups == 0 || look_ups == kTableLookUp || look_ups == kLoadingLookUp ||
                     look_ups == kMailerLogLookUp,
                 "status " + std::to_string(status) + " after " + std::to_string(look_ups) +
                     " names; " + story);
    FUZZ_REQUIRE(status == expected_status, "status " + std::to_string(status) + " after " +
                                                std::to_string(look_ups) + " names; " + story);
    if (look_ups == kMailerLogLookUp) {
      FUZZ_REQUIRE(shown_console.ends_with("         Log\r\n"), story);
    } else {
      FUZZ_REQUIRE(written.empty(), "an early stop wrote; " + story);
      section = -1;
    }
  }

  // Each mailer file from the start of its step to its end: its end is the
  // start of a later step on the same file, or the end of the run.
  if (!asked) return 0;
  const RecordedPackets recorded = asked->direction;
  const Call call{asked->network_name, recorded.received, recorded.sent};
  // Whether a mailer file holds any of the call: one that the run changed
  // and did not leave as it was or empty.
  bool held = false;
  for (std::size_t step = kLastCallLookUp; step <= look_ups; ++step) {
    if (steps[step].empty()) continue;
    const Part part = part_of_look_up[step];
    const std::string& key = *keys[part];
    FileChange change;
    change.before = traced.contents_before(steps[step].front());
    change.after = disk.contents(key);
    for (std::size_t later = step + 1; later <= look_ups; ++later) {
      if (!steps[later].empty() && calls[steps[later].front()].key == key) {
        change.after = traced.contents_before(steps[later].front());
        break;
      }
    }
    const int own_section = part == kLastCall ? 100 : part == kHistory ? 200 : 300;
    change.step_done = section > own_section;
    change.step_failed = section == own_section;
    change.put_back_failed = put_back_failed;
    change.what = quoted(key) + "; " + story;
    if (part == kLastCall) check_last_call(change, call);
    if (part == kHistory) check_history(change, call);
    if (part == kMailerLog) check_mailer_log(change, call);
    held = held || (change.after != change.before && change.after && !change.after->empty());
  }
  if (failed) {
    FUZZ_REQUIRE((status == kExitPartly) == (held || put_back_failed),
                 "status " + std::to_string(status) + (held ? " with" : " without") +
                     " a mailer file holding the call; " + story);
  }
  return 0;
}
