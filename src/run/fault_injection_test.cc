// Whole runs on the in-memory file system in which the Nth file operation
// fails, for N = 1, 2, ... until the run completes, with every error the host
// can give. A clean run, traced, tells which file and which step each
// operation belongs to; from that the failing run's report (number and
// section) and the state of every file afterwards are known in advance:
// untouched before its step, complete once its step closed it, and for the
// step that failed as it was (a file that did not exist missing or empty),
// whichever of its operations failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/run_error.h"
#include "common/run_section.h"
#include "mailerstats/local_time.h"
#include "platform/console_output.h"
#include "run/command_line.h"
#include "run/options.h"
#include "run/remarks.h"
#include "run/run_sequence.h"
#include "testing/example_mailer.h"
#include "testing/fake_console_output.h"
#include "testing/fake_file_system.h"
#include "testing/fake_process.h"
#include "testing/fake_signal_hold.h"
#include "testing/local_time_values.h"
#include "testing/shell_words.h"
#include "testing/test_support.h"
#include "testing/traced_file_system.h"

namespace telvix {
namespace {

using Kind = TracedFileSystem::Kind;
using Call = TracedFileSystem::Call;

// The files of a run, in the order of their steps.
enum class Step { kTable, kTransferLog, kLastCall, kHistory, kMailerLog };

struct StepFile {
  Step step;
  const char* key;
  std::int16_t section;
  bool mailer_file;   // written by the run
  const char* shown;  // the name a "not found" report shows
};

const StepFile kStepFiles[] = {
    {Step::kTable, "C:\\TELVIX.DAT", section::kSearch, false, "TELVIX.DAT"},
    {Step::kTransferLog, "C:\\DSZ.LOG", section::kSearch, false, "DSZ.LOG"},
    {Step::kLastCall, "C:\\LASTCALL.1", section::kLastCall, true, "LASTCALL1"},
    {Step::kHistory, "C:\\OUTBOUND.HIS", section::kHistory, true, "OUTBOUND.HIS"},
    {Step::kMailerLog, "C:\\FD.LOG", section::kMailerLog, true, "FD.LOG"},
};

const StepFile& step_file_of(const std::string& key) {
  for (const StepFile& file : kStepFiles) {
    if (key == file.key) return file;
  }
  ADD_FAILURE() << "an operation on a file no step uses: " << key;
  return kStepFiles[0];
}

const HostError kHostErrors[] = {
    HostError::kFileNotFound,  HostError::kPathNotFound,  HostError::kAccessDenied,
    HostError::kLockViolation, HostError::kDirectoryFull, HostError::kNoSpace,
    HostError::kNameClash,     HostError::kIoError,
};

// What a failing operation makes of the run: nullopt when the run goes on
// and completes as if nothing had failed.
struct ExpectedFailure {
  std::int16_t number;
  std::int16_t section;
  std::string report;  // the report line without its line end
};

std::int16_t refused_read(HostError error) {
  return error == HostError::kLockViolation ? error::kPermissionDenied
                                            : error::kPathFileAccessError;
}

std::int16_t refused_write(HostError error) {
  if (error == HostError::kNoSpace) return error::kDiskFull;
  return refused_read(error);
}

// The RunError that the operation `calls[index]` failing with `error` gives,
// from the file rules: nullopt when the run does not fail.
std::optional<std::int16_t> failure_number(const std::vector<Call>& calls, std::size_t index,
                                           HostError error, bool file_exists) {
  const Call& call = calls[index];
  const StepFile& file = step_file_of(call.key);
  // A mailer file that cannot be had although it was just created: the log is
  // then "not found", a record file one that cannot be used.
  const std::int16_t missing =
      file.step == Step::kMailerLog ? error::kFileNotFound : error::kPathFileAccessError;
  const bool after_create = index > 0 && calls[index - 1].kind == Kind::kCreate;
  switch (call.kind) {
    case Kind::kOpen:
      if (call.access == FileSystem::Access::kRead) {
        if (error == HostError::kPathNotFound) return error::kPathNotFound;
        if (error == HostError::kLockViolation) return error::kPermissionDenied;
        if (error == HostError::kAccessDenied || error == HostError::kNameClash) {
          return error::kPathFileAccessError;
        }
        return error::kFileNotFound;
      }
      if (error == HostError::kPathNotFound) return error::kPathNotFound;
      if (error == HostError::kLockViolation) return error::kPermissionDenied;
      if (error == HostError::kFileNotFound) {
        if (after_create) return missing;
        // A file that is really missing is created, as it would have been;
        // one that exists cannot be created over: access refused.
        if (!file_exists) return std::nullopt;
        return error::kPathFileAccessError;
      }
      return error::kPathFileAccessError;
    case Kind::kCreate:
      if (error == HostError::kDirectoryFull) return error::kTooManyFiles;
      if (error == HostError::kPathNotFound) return error::kPathNotFound;
      if (error == HostError::kFileNotFound) return missing;
      return error::kPathFileAccessError;
    case Kind::kRead:
      // The read of the history's last whole record, the only read of it a
      // whole record long (the bytes a write covers are fewer), is a look
      // for a note: the call goes on without it.
      if (file.step == Step::kHistory && call.size == 102) return std::nullopt;
      return refused_read(error);
    case Kind::kLength:
      return refused_read(error);
    case Kind::kLock:
    case Kind::kReserve:
    case Kind::kWrite:
    case Kind::kTruncate:
    case Kind::kSync:
    case Kind::kSyncFolder:
      return refused_write(error);
    case Kind::kClose:
      // A file only read has lost nothing when its release fails.
      if (!file.mailer_file) return std::nullopt;
      return refused_write(error);
    case Kind::kLookUp:
      break;
  }
  ADD_FAILURE() << "a look-up has no operation number";
  return std::nullopt;
}

std::string report_line(std::int16_t number, std::int16_t section, const std::string& name) {
  if (number == error::kFileNotFound) return name + " not found";
  return "Other ERROR % " + std::to_string(number) + "  at  " + std::to_string(section) + " ";
}

struct Outcome {
  int status = -1;
  std::string console;
  FakeFileSystem files;
  std::vector<Call> calls;
  std::size_t open_handles = 0;
  std::optional<RunError> failure;  // as the trap caught it
  // Where in `calls` the run held the signals, and released them; and what
  // it told, a SIGTERM having come while they were held.
  std::optional<std::size_t> held_at;
  std::optional<std::size_t> released_at;
  bool still_held = false;
  int releases = 0;
  std::vector<std::string> remarks;
  // The line that ends what it told: the command that records the rest.
  std::optional<MessageLine> closing;
};

const char kSignalHeldLine[] =
    "SIGTERM came while the mailer files were being updated: the updates were finished first, "
    "and the run ends here";

// Signals are held from just before the first write or cut of a mailer file
// (the mailer log's update takes the hold before it reserves room for its
// lines; none earlier, none without a change) until after the run's last
// operation, and a signal that came meanwhile is told; it changes nothing
// else.
void expect_signals_held_over_the_updates(const Outcome& outcome) {
  std::optional<std::size_t> first_change;
  for (std::size_t i = 0; i < outcome.calls.size() && !first_change; ++i) {
    const Kind kind = outcome.calls[i].kind;
    if (kind == Kind::kWrite || kind == Kind::kTruncate) first_change = i;
  }
  std::optional<std::size_t> earliest = first_change;
  while (earliest && *earliest > 0 && outcome.calls[*earliest - 1].kind == Kind::kReserve) {
    --*earliest;
  }
  const bool held_in_time = outcome.held_at && first_change && *outcome.held_at >= *earliest &&
                            *outcome.held_at <= *first_change;
  EXPECT_TRUE(held_in_time || (!outcome.held_at && !first_change))
      << "the signals were not held from the first change: held at "
      << (outcome.held_at ? std::to_string(*outcome.held_at) : "none") << ", first change at "
      << (first_change ? std::to_string(*first_change) : "none");
  EXPECT_EQ(outcome.releases, 1);
  EXPECT_FALSE(outcome.still_held);
  if (outcome.held_at) {
    EXPECT_EQ(outcome.released_at, outcome.calls.size()) << "released before the last operation";
  }
  const bool told = std::find(outcome.remarks.begin(), outcome.remarks.end(), kSignalHeldLine) !=
                    outcome.remarks.end();
  EXPECT_EQ(told, outcome.held_at.has_value());
}

// The file-system call that an operation of the trace is.
FileCall file_call_of(Kind kind) {
  switch (kind) {
    case Kind::kOpen:
      return FileCall::kOpen;
    case Kind::kCreate:
      return FileCall::kCreate;
    case Kind::kRead:
      return FileCall::kRead;
    case Kind::kWrite:
      return FileCall::kWrite;
    case Kind::kLength:
      return FileCall::kLength;
    case Kind::kTruncate:
      return FileCall::kTruncate;
    case Kind::kSync:
      return FileCall::kSync;
    case Kind::kClose:
      return FileCall::kClose;
    case Kind::kLock:
      return FileCall::kLock;
    case Kind::kReserve:
      return FileCall::kReserve;
    case Kind::kSyncFolder:
      return FileCall::kSyncFolder;
    case Kind::kLookUp:
      break;
  }
  return FileCall::kNone;
}

class FaultInjectionTest : public ::testing::Test {
 protected:
  // The example mailer folder; without the mailer's three files for a first run.
  static FakeFileSystem folder(bool existing_files) {
    FakeFileSystem files;
    add_example_folder(files, "C:\\",
                       existing_files ? MailerFiles::kPresent : MailerFiles::kAbsent);
    return files;
  }

  // The call "HARBOUR B", or as `arguments` give it, with DSZLOG or the
  // environment `entries`.
  Outcome run(FakeFileSystem files, std::size_t failing = 0, HostError error = HostError::kNone,
              const std::vector<std::string>& arguments = {"HARBOUR", "B"},
              const std::vector<std::string>& entries = {"DSZLOG=DSZ.LOG"}) {
    if (failing > 0) files.fail_operation(failing, error);
    Outcome outcome;
    FakeConsoleOutput output;  // redirected: one line after another
    TracedFileSystem traced(files);
    FakeEnvironment environment(entries);
    FakeClock clock(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
    FakeSignalHold signals({"SIGTERM"}, [&traced] { return traced.calls().size(); });
    Remarks remarks;
    GivenCall given;
    given.invocation = read_invocation(arguments);
    Host host{output, traced, environment, clock, "", &remarks, &signals};
    take_call(host, given);
    outcome.status = run_sequence(host);
    outcome.closing = remarks.closing();
    outcome.console = output.bytes();
    outcome.failure = remarks.failure;
    outcome.calls = traced.calls();
    outcome.held_at = signals.held_at();
    outcome.released_at = signals.released_at();
    outcome.still_held = signals.holding();
    outcome.releases = signals.releases();
    outcome.remarks = remarks.lines();
    outcome.open_handles = files.open_handle_count();
    outcome.files = files;
    return outcome;
  }

  // The operations of a run, look-ups left out: calls[i] is operation i + 1.
  static std::vector<Call> operations(const std::vector<Call>& calls) {
    std::vector<Call> found;
    for (const Call& call : calls) {
      if (call.kind != Kind::kLookUp) found.push_back(call);
    }
    return found;
  }

  // Every run with one failing operation, for both folders, of the call
  // `arguments` give. A call of some files (--only) finds the others as the
  // whole call left them.
  void inject_everywhere(bool existing_files,
                         const std::vector<std::string>& arguments = {"HARBOUR", "B"});
  // A run that stopped with part of the call recorded ends with the command
  // that records the rest, and that command, run on the files the stop left
  // with the cause gone, leaves every file as the clean run leaves it; or,
  // where a putting back failed, with the file to look at.
  void expect_the_rest_recorded(const Outcome& outcome, const Outcome& clean);

  std::size_t rest_recorded_ = 0;  // runs whose command recorded the rest

  std::size_t runs_ = 0;
  std::size_t partly_ = 0;                 // runs that ended with 5
  std::size_t failed_ = 0;                 // and with 1
  std::set<std::pair<int, int>> reached_;  // (error, section)
};

void FaultInjectionTest::expect_the_rest_recorded(const Outcome& outcome, const Outcome& clean) {
  ASSERT_TRUE(outcome.closing.has_value()) << "no command to record the rest";
  if (outcome.closing->text.starts_with("no command records the rest")) {
    EXPECT_TRUE(outcome.closing->unbroken.starts_with("telvix-dump ") ||
                outcome.closing->unbroken == "less FD.LOG")
        << outcome.closing->unbroken;
    return;
  }
  const std::vector<std::string> words = shell_words(outcome.closing->unbroken);
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (at < words.size() && words[at].find('=') != std::string::npos)
    entries.push_back(words[at++]);
  ASSERT_LT(at, words.size()) << outcome.closing->unbroken;
  EXPECT_EQ(words[at], "telvix");
  EXPECT_EQ(entries, std::vector<std::string>{"DSZLOG=DSZ.LOG"});
  const std::vector<std::string> arguments(words.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                           words.end());
  const Outcome rest = run(outcome.files, 0, HostError::kNone, arguments, entries);
  EXPECT_EQ(rest.status, kExitDone) << outcome.closing->unbroken << "\n" << rest.console;
  EXPECT_FALSE(rest.closing.has_value());
  for (const StepFile& file : kStepFiles) {
    EXPECT_EQ(rest.files.contents(file.key), clean.files.contents(file.key))
        << file.key << " after " << outcome.closing->unbroken;
  }
  ++rest_recorded_;
}

void FaultInjectionTest::inject_everywhere(bool existing_files,
                                           const std::vector<std::string>& arguments) {
  FakeFileSystem before = folder(existing_files);
  const MailerFileSet updates = read_invocation(arguments).only.value_or(MailerFileSet{});
  const Outcome whole = run(before);
  const bool* const taken[] = {&updates.last_call, &updates.history, &updates.mailer_log};
  for (std::size_t i = 0; i < 3; ++i) {
    const StepFile& file = kStepFiles[2 + i];
    if (!*taken[i]) before.add_file(file.key, *whole.files.contents(file.key));
  }
  const Outcome clean = run(before, 0, HostError::kNone, arguments);
  ASSERT_EQ(clean.status, kExitDone) << clean.console;
  expect_signals_held_over_the_updates(clean);
  const std::vector<Call> ops = operations(clean.calls);
  ASSERT_GT(ops.size(), 10u);

  std::set<Step> written;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    ASSERT_EQ(ops[i].number, i + 1);
    if (ops[i].kind == Kind::kWrite) written.insert(step_file_of(ops[i].key).step);
  }
  ASSERT_EQ(written.size(),
            static_cast<std::size_t>(updates.last_call + updates.history + updates.mailer_log))
      << "each mailer file of the call is written";

  for (std::size_t n = 1; n <= ops.size() + 1; ++n) {
    for (HostError error : kHostErrors) {
      SCOPED_TRACE("operation " + std::to_string(n) + " fails with " + host_error_name(error));
      const Outcome outcome = run(before, n, error, arguments);
      ++runs_;
      EXPECT_EQ(outcome.open_handles, 0u) << "a file was left open";
      expect_signals_held_over_the_updates(outcome);

      std::optional<ExpectedFailure> expected;
      const StepFile* failed = nullptr;
      if (n <= ops.size()) {
        failed = &step_file_of(ops[n - 1].key);
        const bool existed = before.contents(failed->key).has_value();
        if (std::optional<std::int16_t> number = failure_number(ops, n - 1, error, existed)) {
          expected = ExpectedFailure{*number, failed->section,
                                     report_line(*number, failed->section, failed->shown)};
        }
      }

      if (!expected) {
        // Nothing lost: the run is the clean run.
        EXPECT_EQ(outcome.status, kExitDone) << outcome.console;
        EXPECT_EQ(outcome.console, clean.console);
        for (const StepFile& file : kStepFiles) {
          EXPECT_EQ(outcome.files.contents(file.key), clean.files.contents(file.key)) << file.key;
        }
        continue;
      }
      reached_.insert({expected->number, expected->section});

      // The report, after what the clean run had shown up to that point.
      const std::string report = expected->report + "\r\n";
      ASSERT_TRUE(outcome.console.ends_with(report))
          << "expected the report \"" << expected->report << "\", the console shows:\n"
          << outcome.console;
      const std::string shown = outcome.console.substr(0, outcome.console.size() - report.size());
      EXPECT_TRUE(clean.console.starts_with(shown)) << shown;

      // The failure names the file, the call and what the host said. A file
      // said missing at its open is created, and a create over the file that
      // is there is what fails then.
      ASSERT_TRUE(outcome.failure.has_value());
      const Call& call = ops[n - 1];
      EXPECT_EQ(outcome.failure->number, expected->number);
      EXPECT_EQ(outcome.failure->file ? outcome.failure->file->text : "(none)", failed->key);
      const bool create_follows =
          call.kind == Kind::kOpen && call.access == FileSystem::Access::kReadWrite &&
          error == HostError::kFileNotFound && !(n > 1 && ops[n - 2].kind == Kind::kCreate);
      EXPECT_EQ(outcome.failure->call,
                create_follows ? FileCall::kCreate : file_call_of(call.kind));
      EXPECT_EQ(outcome.failure->host.kind, create_follows ? HostError::kAccessDenied : error.kind);

      for (const StepFile& file : kStepFiles) {
        const std::optional<std::string> now = outcome.files.contents(file.key);
        const std::optional<std::string> old = before.contents(file.key);
        const std::optional<std::string> done = clean.files.contents(file.key);
        if (!file.mailer_file || file.step > failed->step) {
          EXPECT_EQ(now, old) << file.key << " was touched before its step";
        } else if (file.step < failed->step) {
          EXPECT_EQ(now, done) << file.key << " is not complete although its step closed it";
        } else if (old) {
          // The update failed: as it was, whichever of its operations failed.
          EXPECT_PRED_FORMAT2(same_bytes, *old, now.value_or("<missing>")) << file.key;
        } else {
          EXPECT_TRUE(!now || now->empty()) << file.key << " holds data it was never given";
        }
      }
      // 5 when a mailer file holds any of the call, as the files show; else 1.
      bool held = false;
      for (const StepFile& file : kStepFiles) {
        const std::optional<std::string> now = outcome.files.contents(file.key);
        held =
            held || (file.mailer_file && now && !now->empty() && now != before.contents(file.key));
      }
      EXPECT_EQ(outcome.status, held ? kExitPartly : kExitFailed);
      ++(held ? partly_ : failed_);
      if (outcome.status == kExitPartly) {
        expect_the_rest_recorded(outcome, clean);
      } else {
        EXPECT_FALSE(outcome.closing.has_value()) << outcome.closing->unbroken;
      }
    }
  }
}

TEST_F(FaultInjectionTest, EveryOperationOfARunCanFail) {
  inject_everywhere(true);
  inject_everywhere(false);
  // The calls that record the rest after a stop, failing in their turn.
  for (const char* files : {"history,log", "log", "lastcall,log", "history"}) {
    SCOPED_TRACE(std::string("--only ") + files);
    inject_everywhere(true, {"--only", files, "HARBOUR", "B"});
    inject_everywhere(false, {"--only", files, "HARBOUR", "B"});
  }

  // The runs reach every section and the errors of each kind of operation.
  for (const std::pair<int, int>& pair :
       std::vector<std::pair<int, int>>{{error::kFileNotFound, section::kSearch},
                                        {error::kPathNotFound, section::kSearch},
                                        {error::kPermissionDenied, section::kSearch},
                                        {error::kPathFileAccessError, section::kSearch},
                                        {error::kTooManyFiles, section::kLastCall},
                                        {error::kDiskFull, section::kLastCall},
                                        {error::kPathNotFound, section::kLastCall},
                                        {error::kPermissionDenied, section::kHistory},
                                        {error::kDiskFull, section::kHistory},
                                        {error::kTooManyFiles, section::kHistory},
                                        {error::kFileNotFound, section::kMailerLog},
                                        {error::kDiskFull, section::kMailerLog},
                                        {error::kTooManyFiles, section::kMailerLog},
                                        {error::kPathFileAccessError, section::kMailerLog}}) {
    EXPECT_TRUE(reached_.count(pair))
        << "no run ended with " << pair.first << " in " << pair.second;
  }
  EXPECT_GT(partly_, 0U);
  EXPECT_GT(failed_, 0U);
  EXPECT_GT(rest_recorded_, 0U);
  std::string pairs;
  for (const auto& [number, section] : reached_) {
    pairs += " " + std::to_string(number) + "/" + std::to_string(section);
  }
  std::printf(
      "%zu runs with one failing operation (%zu ended with 5, of which the command recorded the "
      "rest of %zu); (error/section) reached:%s\n",
      runs_, partly_, rest_recorded_, pairs.c_str());
}

TEST_F(FaultInjectionTest, EachMailerFileIsLockedWrittenOnceAndSyncedBeforeItIsReleased) {
  for (bool existing_files : {true, false}) {
    SCOPED_TRACE(existing_files ? "existing files" : "first run");
    const Outcome clean = run(folder(existing_files));
    ASSERT_EQ(clean.status, kExitDone);
    // Each file's one write, where its data ends: record 1, the record after
    // the last, the end of the log (three lines of 35, 54 and 55 bytes).
    const std::map<std::string, std::pair<std::uint64_t, std::size_t>> expected_writes = {
        {"C:\\LASTCALL.1", {0, 224}},
        {"C:\\OUTBOUND.HIS", {existing_files ? 204 : 0, 102}},
        {"C:\\FD.LOG", {existing_files ? 167 : 0, 35 + 54 + 55}},
    };
    // Each file is locked as soon as it is open, before anything of it is
    // read: the whole of OUTBOUND.HIS and of the log, record 1 of LASTCALL.
    const std::map<std::string, std::pair<std::uint64_t, std::size_t>> expected_locks = {
        {"C:\\LASTCALL.1", {0, 224}},
        {"C:\\OUTBOUND.HIS", {0, 0}},
        {"C:\\FD.LOG", {0, 0}},
    };
    std::map<std::string, std::pair<std::uint64_t, std::size_t>> locks;
    std::map<std::string, std::pair<std::uint64_t, std::size_t>> writes;
    // Per file: what happened since its last write, in order.
    std::map<std::string, std::string> since_write;
    std::set<std::string> written;
    const Call* previous = nullptr;
    for (const Call& call : operations(clean.calls)) {
      if (call.kind == Kind::kLock) {
        EXPECT_TRUE(previous != nullptr && previous->kind == Kind::kOpen &&
                    previous->key == call.key)
            << call.key << " locked later than at once";
        EXPECT_TRUE(locks.insert({call.key, {call.offset, call.size}}).second)
            << call.key << " locked twice";
      }
      previous = &call;
      if (call.kind == Kind::kWrite) {
        EXPECT_TRUE(written.insert(call.key).second) << call.key << " written twice";
        writes[call.key] = {call.offset, call.size};
        since_write[call.key] = "write";
      } else if (call.kind == Kind::kSync && written.count(call.key)) {
        since_write[call.key] += " sync";
      } else if (call.kind == Kind::kSyncFolder && written.count(call.key)) {
        since_write[call.key] += " syncfolder";
      } else if (call.kind == Kind::kClose && written.count(call.key)) {
        since_write[call.key] += " close";
      } else if (call.kind == Kind::kOpen) {
        EXPECT_EQ(call.open_before, 0u) << "two files open at once: " << call.key;
      }
    }
    EXPECT_EQ(writes, expected_writes);
    EXPECT_EQ(locks, expected_locks);
    // A file the run created has its name made durable too.
    for (const std::string& key : written) {
      EXPECT_EQ(since_write[key],
                existing_files ? "write sync close" : "write sync syncfolder close")
          << key;
    }
  }
}

TEST_F(FaultInjectionTest, AFailedPuttingBackIsToldByTheFatalNoticeAfterTheReport) {
  const FakeFileSystem before = folder(true);
  const Outcome clean = run(before);
  // OUTBOUND.HIS's sync fails, and so does the cut that would put its old
  // length back, the first operation after it.
  const std::size_t sync = operation_number(clean.calls, Kind::kSync, "C:\\OUTBOUND.HIS");
  ASSERT_GT(sync, 0U);
  FakeFileSystem files = before;
  files.fail_operation(sync, HostError::kIoError);
  files.fail_operation(sync + 1, HostError::kNoSpace);
  const Outcome outcome = run(files);
  EXPECT_EQ(outcome.status, kExitPartly);
  EXPECT_TRUE(
      outcome.console.ends_with("Other ERROR % 75  at  200 \r\n"
                                "Fatal ERROR % 61 while ending the run\r\n"))
      << outcome.console;
  // The last operation is the close that released the file (the names looked
  // up for the causes after it are no operations).
  EXPECT_EQ(operations(outcome.calls).back().kind, Kind::kClose);
  EXPECT_EQ(outcome.open_handles, 0U);
  // The one file that may hold part of its update.
  EXPECT_EQ(outcome.files.contents("C:\\OUTBOUND.HIS"), clean.files.contents("C:\\OUTBOUND.HIS"));
  EXPECT_EQ(outcome.files.contents("C:\\LASTCALL.1"), clean.files.contents("C:\\LASTCALL.1"));
  EXPECT_EQ(outcome.files.contents("C:\\FD.LOG"), before.contents("C:\\FD.LOG"));
  // No command records the rest: the file comes first.
  ASSERT_TRUE(outcome.closing.has_value());
  EXPECT_EQ(outcome.closing->text,
            "no command records the rest, for OUTBOUND.HIS may hold part of this call (putting "
            "it back failed): look at it first, mend it by hand, then record what is missing "
            "with --only:");
  EXPECT_EQ(outcome.closing->unbroken, "telvix-dump OUTBOUND.HIS");
}

}  // namespace
}  // namespace telvix
