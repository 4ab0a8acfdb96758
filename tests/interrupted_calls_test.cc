// Calls cut short under strace: the process killed at each of its system
// calls in turn, each write, sync, reservation, cut and close failing with
// an input/output error or a full disk, and failing runs killed while they
// put the failed update back. A traced run gives the calls to interrupt.
// After a kill each mailer file is old or new; after a failure report, the
// files updated before are new, the one whose update failed is old and the
// later ones are untouched.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "program_runs.h"

namespace telvix::program {
namespace {

// One line of a trace: the call's name, its arguments and what it answered.
struct TracedCall {
  std::string name;
  std::string arguments;
  long result = -1;
};

// The calls of a trace written by strace -f -o: "PID name(arguments) = result".
std::vector<TracedCall> read_trace(const std::string& text) {
  std::vector<TracedCall> calls;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    std::size_t at = line.find_first_not_of("0123456789");
    if (at == std::string::npos) continue;
    at = line.find_first_not_of(' ', at);
    const std::size_t open = line.find('(', at);
    if (at == std::string::npos || open == std::string::npos) continue;
    TracedCall call;
    call.name = line.substr(at, open - at);
    if (call.name.empty() ||
        call.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
      continue;
    }
    // strace pads the answer out to a column: "close(3)     = 0".
    const std::size_t equals = line.rfind(" = ");
    const std::size_t close = equals == std::string::npos ? equals : line.rfind(')', equals);
    if (close != std::string::npos && close > open) {
      call.arguments = line.substr(open + 1, close - open - 1);
      call.result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
    }
    calls.push_back(call);
  }
  return calls;
}

// The ways a run starts: the example folder, a first run without the
// mailer's files, a mailer log whose end-of-data mark stands among its last
// 128 bytes with more bytes behind it than the call's lines (those of
// direction D) take, and a LASTCALL.1 shorter than its record with a log
// whose mark hides fewer bytes than the call's lines take.
struct Scenario {
  const char* label;
  bool existing_files;
  const char* hidden;          // what stands behind the log's mark, from the mark on
  std::size_t last_call_size;  // LASTCALL.1 cut to this size; 0 for the example's
  const char* direction;
};

const std::string kLongHidden = "\x1A" + std::string(100, 'x') + "\r\nstale\r\n";

const Scenario kScenarios[] = {
    {"the example folder", true, "", 0, "B"},
    {"a first run", false, "", 0, "B"},
    {"a log with a 1Ah mark", true, kLongHidden.c_str(), 0, "D"},
    {"a short LASTCALL.1 and a short tail behind the log's mark", true, "\x1Astale\r\n", 200, "B"},
};

void prepare(const MailerFolder& folder, const Scenario& scenario) {
  if (*scenario.hidden != '\0') {
    write_file(folder.at("FD.LOG"), example_file("FD.LOG") + scenario.hidden);
  }
  if (scenario.last_call_size > 0) {
    write_file(folder.at("LASTCALL.1"),
               example_file("LASTCALL.1").substr(0, scenario.last_call_size));
  }
}

// Old but for bytes that no DOS program reads: kCut, the log cut at its mark
// with the lines not yet written; kMarkRestored, the log's mark and what it
// hid written back over the new lines, which go on behind them; kZeros, a
// short LASTCALL.1 followed by zeros up to its record's end, which is what
// its record read as.
enum class State { kOld, kCut, kMarkRestored, kZeros, kNew, kOther };

const char* state_name(State state) {
  switch (state) {
    case State::kOld:
      return "old";
    case State::kCut:
      return "old, cut at the mark";
    case State::kMarkRestored:
      return "old, lines behind the restored mark";
    case State::kZeros:
      return "old, zeros past its end";
    case State::kNew:
      return "new";
    case State::kOther:
      break;
  }
  return "neither old nor new";
}

// What a file may be besides old and new.
struct Allowed {
  bool cut = false;       // kCut: a kill during the update
  bool put_back = false;  // kMarkRestored and kZeros: a kill during its put-back
};

// The mailer files before a run and after the clean run of a scenario, and
// what the files of another run are, judged by them.
class Judge {
 public:
  Judge(const Scenario& scenario, const MailerFolder& before, const MailerFolder& clean)
      : marked_(*scenario.hidden != '\0') {
    for (const char* file : kExampleMailerFiles) {
      before_[file] = before.contents(file);
      clean_[file] = clean.contents(file).value_or("");
    }
    call_ = example_call(!scenario.existing_files, scenario.direction);
  }

  // Where a file's data ends before the run: the log's mark, or its end.
  std::size_t data_end(const std::string& file) const {
    const std::string old = before_.at(file).value_or("");
    if (file == "FD.LOG" && marked_) return old.find('\x1A');
    return old.size();
  }

  State state_of(const std::string& file, const std::optional<std::string>& now,
                 Allowed allowed) const {
    const std::optional<std::string>& old = before_.at(file);
    const std::string bytes = now.value_or("");
    if (old ? now == old : bytes.empty()) return State::kOld;
    if (allowed.cut && old && bytes == old->substr(0, data_end(file))) return State::kCut;
    const std::size_t kept = data_end(file);
    const std::string old_bytes = old.value_or("");
    const std::string& clean = clean_.at(file);
    if (allowed.put_back && old && bytes.size() == clean.size() && bytes.size() > old->size() &&
        bytes.starts_with(*old)) {
      const std::string past = bytes.substr(old->size());
      if (file == "LASTCALL.1" && past == std::string(past.size(), '\0')) return State::kZeros;
      // Past the old end, the rest of the new lines.
      if (file == "FD.LOG" && marked_ &&
          is_call_group(clean.substr(kept, old->size() - kept) + past, call_)) {
        return State::kMarkRestored;
      }
    }
    if (file == "LASTCALL.1") return bytes == clean ? State::kNew : State::kOther;
    if (bytes.size() < kept || bytes.compare(0, kept, old_bytes, 0, kept) != 0) {
      return State::kOther;
    }
    const std::string added = bytes.substr(kept);
    if (file == "OUTBOUND.HIS") return is_call_record(added, call_) ? State::kNew : State::kOther;
    return is_call_group(added, call_) ? State::kNew : State::kOther;
  }

 private:
  bool marked_;
  std::map<std::string, std::optional<std::string>> before_;
  std::map<std::string, std::string> clean_;
  ExampleCall call_;
};

std::string strace_path() { return find_on_path("strace"); }

// The clean run of a scenario under strace, with its trace.
std::vector<TracedCall> trace_clean_run(const MailerFolder& folder, const Scenario& scenario,
                                        const std::string& trace_file, const std::string& calls) {
  Launch traced;
  traced.folder = folder.path();
  traced.arguments = {"HARBOUR", scenario.direction};
  traced.prefix = {strace_path(), "-f", "-qq", "-o", trace_file};
  if (!calls.empty()) traced.prefix.insert(traced.prefix.end(), {"-e", "trace=" + calls});
  const Outcome outcome = run(traced);
  EXPECT_EQ(outcome.status, 0) << last_line(outcome.output) << outcome.errors;
  return read_trace(read_file(trace_file).value_or(""));
}

// A run of the scenario under strace, which traces only the calls named
// `name` and does to them what `injection` says.
Launch under_strace(const MailerFolder& folder, const Scenario& scenario, const std::string& name,
                    const std::string& injection) {
  Launch launch;
  launch.folder = folder.path();
  launch.arguments = {"HARBOUR", scenario.direction};
  launch.prefix = {strace_path(),        "-f", "-qq",           "-o",
                   "/dev/null",          "-e", "trace=" + name, "-e",
                   "inject=" + injection};
  return launch;
}

class InterruptedCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (strace_path().empty()) GTEST_SKIP() << "strace is not installed: skipped";
  }
};

TEST_F(InterruptedCallsTest, AKillAtAnySystemCallLeavesEachFileOldOrNew) {
#ifdef TELVIX_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers' own system calls would make the kill runs many times more: "
                  "the ordinary build runs them";
#endif
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.label);
    const MailerFolder before(scenario.existing_files);
    prepare(before, scenario);
    const MailerFolder clean(scenario.existing_files);
    prepare(clean, scenario);
    const std::vector<TracedCall> trace =
        trace_clean_run(clean, scenario, before.path() + ".trace", "");
    std::remove((before.path() + ".trace").c_str());
    const Judge judge(scenario, before, clean);
    std::map<std::string, int> counts;
    for (const TracedCall& call : trace) ++counts[call.name];
    ASSERT_GT(counts["pwrite64"], 2) << "the trace holds no writes";

    int runs = 0;
    int killed = 0;
    std::map<std::string, std::map<State, int>> tally;
    for (const auto& [name, count] : counts) {
      for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE("killed at " + name + " number " + std::to_string(n));
        const MailerFolder folder(scenario.existing_files);
        prepare(folder, scenario);
        const Launch cut = under_strace(folder, scenario, name,
                                        name + ":signal=SIGKILL:when=" + std::to_string(n));
        const Outcome outcome = run(cut);
        ++runs;
        ASSERT_FALSE(outcome.hung);
        const bool was_killed = outcome.signal == SIGKILL || outcome.status == 128 + SIGKILL;
        if (was_killed) ++killed;
        for (const char* file : kExampleMailerFiles) {
          const State state = judge.state_of(file, folder.contents(file), Allowed{true, false});
          ++tally[file][state];
          EXPECT_NE(state, State::kOther) << file;
          if (!was_killed) {
            EXPECT_EQ(state, State::kNew) << file << ": the run went on to the end";
          }
        }
      }
    }
    std::string outcomes;
    for (const auto& [file, states] : tally) {
      outcomes += std::string(" ") + file + ":";
      for (const auto& [state, times] : states) {
        outcomes += std::string(" ") + state_name(state) + " " + std::to_string(times);
      }
    }
    std::printf("%s: %d kills at %zu different system calls, %d killed;%s\n", scenario.label, runs,
                counts.size(), killed, outcomes.c_str());
  }
}

// What a failing system call of the clean run was about.
struct Target {
  std::string name;
  int occurrence = 0;  // 1 for the first call of that name
  int step = -1;       // the mailer file's step (0, 1, 2), -1 for none
  // Whether an input/output error, and a full disk, fail the step's update.
  bool fails_on_error = false;
  bool fails_on_full_disk = false;
  bool just_created = false;  // the close of a file just created, still empty
  std::string what;
};

// The calls of a clean trace on the run's files that the injection runs make
// fail, each with the file it worked on.
std::vector<Target> targets_of(const std::vector<TracedCall>& trace, const std::string& folder) {
  const std::vector<std::string> names = {"pwrite64", "fsync", "fallocate", "ftruncate", "close"};
  struct Descriptor {
    std::string path;
    bool spare = false;    // a copy kept over a close
    bool created = false;  // the open that creates a missing file, closed at once
  };
  std::map<long, Descriptor> open;
  std::map<std::string, int> seen;
  std::vector<Target> targets;
  int step = -1;
  const auto step_of = [](const std::string& path) {
    for (int i = 0; i < 3; ++i) {
      if (path.ends_with(std::string("/") + kExampleMailerFiles[i])) return i;
    }
    return -1;
  };
  for (const TracedCall& call : trace) {
    const long fd = std::strtol(call.arguments.c_str(), nullptr, 10);
    const auto it = open.find(fd);
    const Descriptor descriptor = it == open.end() ? Descriptor{} : it->second;
    const bool named = std::find(names.begin(), names.end(), call.name) != names.end();
    const int occurrence = named ? ++seen[call.name] : 0;
    // Only the run's own files: those of the dynamic loader, the time zone
    // and a sanitizer's runtime are not TELVIX's to answer for.
    if (named && (descriptor.path == folder || descriptor.path.starts_with(folder + "/"))) {
      Target target;
      target.name = call.name;
      target.occurrence = occurrence;
      const int own_step = step_of(descriptor.path);
      const bool folder_sync = descriptor.path == folder && call.name == "fsync";
      target.step = own_step >= 0 ? own_step : folder_sync ? step : -1;
      // Closing a file just created, still empty, can lose nothing but to a
      // failing device.
      target.fails_on_error = (own_step >= 0 && !descriptor.spare) || folder_sync;
      target.fails_on_full_disk = target.fails_on_error && !descriptor.created;
      target.just_created = descriptor.created;
      target.what = call.name + " of " + (descriptor.path.empty() ? "?" : descriptor.path) +
                    (descriptor.spare ? " (the copy)" : "") +
                    (descriptor.created ? " (just created)" : "");
      targets.push_back(target);
    }
    if (call.name == "openat" && call.result >= 0) {
      const std::size_t quote = call.arguments.find('"');
      const std::size_t end = call.arguments.find('"', quote + 1);
      std::string path = call.arguments.substr(quote + 1, end - quote - 1);
      if (path.size() > 1 && path.back() == '/') path.pop_back();
      open[call.result] =
          Descriptor{path, false, call.arguments.find("O_CREAT") != std::string::npos};
      if (step_of(path) >= 0) step = step_of(path);
    } else if (call.name == "fcntl" && call.arguments.find("F_DUPFD") != std::string::npos &&
               call.result >= 0) {
      open[call.result] = Descriptor{open[fd].path, true, false};
    } else if (call.name == "close") {
      open.erase(fd);
    }
  }
  return targets;
}

TEST_F(InterruptedCallsTest, AFailingWriteSyncOrCloseLeavesTheFailedFileAsItWas) {
  struct Error {
    const char* name;
    int number;  // what the report shows; a cut that finds the disk full is 75
    bool full_disk;
  };
  const Error errors[] = {{"EIO", error::kPathFileAccessError, false},
                          {"ENOSPC", error::kDiskFull, true}};
  std::map<std::string, int> outcomes;
  int runs = 0;
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.label);
    const MailerFolder before(scenario.existing_files);
    prepare(before, scenario);
    const MailerFolder clean(scenario.existing_files);
    prepare(clean, scenario);
    const std::vector<TracedCall> trace =
        trace_clean_run(clean, scenario, before.path() + ".trace",
                        "openat,close,fcntl,pwrite64,fsync,fallocate,ftruncate");
    std::remove((before.path() + ".trace").c_str());
    const Judge judge(scenario, before, clean);
    const std::vector<Target> targets = targets_of(trace, clean.path());
    ASSERT_GE(targets.size(), 10U);
    for (const Target& target : targets) {
      for (const Error& error : errors) {
        SCOPED_TRACE(target.what + " number " + std::to_string(target.occurrence) + " fails with " +
                     error.name);
        const MailerFolder folder(scenario.existing_files);
        prepare(folder, scenario);
        const Launch failing = under_strace(
            folder, scenario, target.name,
            target.name + ":error=" + error.name + ":when=" + std::to_string(target.occurrence));
        const Outcome outcome = run(failing);
        ++runs;
        ASSERT_FALSE(outcome.hung);
        std::string result;
        if (!(error.full_disk ? target.fails_on_full_disk : target.fails_on_error)) {
          // A file only read, a copy kept over a close, a folder once synced,
          // a new empty file: nothing is lost, and the run goes on.
          EXPECT_EQ(outcome.status, 0) << last_line(outcome.output);
          for (const char* file : kExampleMailerFiles) {
            EXPECT_EQ(judge.state_of(file, folder.contents(file), Allowed{}), State::kNew) << file;
          }
          result = "the run goes on";
        } else {
          const int number =
              target.name == "ftruncate" ? error::kPathFileAccessError : error.number;
          const int section = 100 * (target.step + 1);
          // 5 once an earlier mailer file holds the call.
          EXPECT_EQ(outcome.status, target.step > 0 ? 5 : 1);
          EXPECT_EQ(last_line(outcome.output), report_line(number, section));
          for (int i = 0; i < 3; ++i) {
            const State state = judge.state_of(kExampleMailerFiles[i],
                                               folder.contents(kExampleMailerFiles[i]), Allowed{});
            EXPECT_EQ(state, i < target.step ? State::kNew : State::kOld) << kExampleMailerFiles[i];
          }
          result =
              std::to_string(number) + " at " + std::to_string(section) + ", the file as it was";
        }
        ++outcomes[target.name + " " + error.name + ": " + result];
      }
    }
  }
  std::printf("%d runs with one failing system call:\n", runs);
  for (const auto& [what, times] : outcomes) std::printf("  %3d  %s\n", times, what.c_str());
}

// Where a kill falls: the `occurrence`th call named `name` of a run.
struct KillPoint {
  std::string name;
  int occurrence = 0;
};

// The calls of a failing run's trace after its failing call (the
// `occurrence`th named `name`), up to the first write to standard output:
// the put-back and the release of the file whose update failed, then the
// failure report. strace keeps one injection per call name, so the calls of
// the failing one's name are left out; they change no byte that a kill at
// another call does not show (the put-back's write comes right after a
// failed write, and its sync and close change no byte).
std::vector<KillPoint> put_back_calls(const std::vector<TracedCall>& trace, const std::string& name,
                                      int occurrence) {
  std::map<std::string, int> seen;
  std::vector<KillPoint> points;
  bool after_failure = false;
  for (const TracedCall& call : trace) {
    const int number = ++seen[call.name];
    if (!after_failure) {
      after_failure = call.name == name && number == occurrence;
      if (after_failure) {
        EXPECT_EQ(call.result, -1) << name << " did not fail";
      }
      continue;
    }
    if (call.name == name) continue;
    points.push_back({call.name, number});
    if (call.name == "write" && call.arguments.starts_with("1,")) break;
  }
  return points;
}

TEST_F(InterruptedCallsTest, AKillDuringAPutBackLeavesEachFileOldOrNew) {
  const std::vector<std::string> failing_calls = {"pwrite64", "fsync", "close"};
  int runs = 0;
  int killed = 0;
  std::map<std::string, std::map<State, int>> tally;
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.label);
    const MailerFolder before(scenario.existing_files);
    prepare(before, scenario);
    const MailerFolder clean(scenario.existing_files);
    prepare(clean, scenario);
    const std::string trace_file = before.path() + ".trace";
    const std::vector<Target> targets =
        targets_of(trace_clean_run(clean, scenario, trace_file,
                                   "openat,close,fcntl,pwrite64,fsync,fallocate,ftruncate"),
                   clean.path());
    const Judge judge(scenario, before, clean);
    for (const Target& target : targets) {
      // A file just created and closed at once has nothing to put back.
      if (!target.fails_on_error || target.just_created ||
          std::find(failing_calls.begin(), failing_calls.end(), target.name) ==
              failing_calls.end()) {
        continue;
      }
      SCOPED_TRACE(target.what + " number " + std::to_string(target.occurrence) + " fails");
      const std::string failure =
          target.name + ":error=EIO:when=" + std::to_string(target.occurrence);
      std::vector<KillPoint> points;
      {
        // The failing run, every call traced, gives the calls to kill at.
        const MailerFolder folder(scenario.existing_files);
        prepare(folder, scenario);
        Launch failing;
        failing.folder = folder.path();
        failing.arguments = {"HARBOUR", scenario.direction};
        failing.prefix = {strace_path(), "-f", "-qq", "-o", trace_file, "-e", "inject=" + failure};
        const Outcome outcome = run(failing);
        EXPECT_EQ(outcome.status, target.step > 0 ? 5 : 1) << last_line(outcome.output);
        points = put_back_calls(read_trace(read_file(trace_file).value_or("")), target.name,
                                target.occurrence);
        std::remove(trace_file.c_str());
      }
      EXPECT_GE(points.size(), 2U);
      for (const KillPoint& point : points) {
        SCOPED_TRACE("killed at " + point.name + " number " + std::to_string(point.occurrence));
        const MailerFolder folder(scenario.existing_files);
        prepare(folder, scenario);
        Launch cut;
        cut.folder = folder.path();
        cut.arguments = {"HARBOUR", scenario.direction};
        cut.prefix = {
            strace_path(),
            "-f",
            "-qq",
            "-o",
            "/dev/null",
            "-e",
            "trace=" + target.name + "," + point.name,
            "-e",
            "inject=" + failure,
            "-e",
            "inject=" + point.name + ":signal=SIGKILL:when=" + std::to_string(point.occurrence)};
        const Outcome outcome = run(cut);
        ++runs;
        ASSERT_FALSE(outcome.hung);
        const bool was_killed = outcome.signal == SIGKILL || outcome.status == 128 + SIGKILL;
        EXPECT_TRUE(was_killed) << "status " << outcome.status << ": " << last_line(outcome.output);
        if (was_killed) ++killed;
        // The files updated before are new, the one being put back old or
        // new, the later ones untouched.
        for (int i = 0; i < 3; ++i) {
          const char* file = kExampleMailerFiles[i];
          const State state = judge.state_of(file, folder.contents(file), Allowed{true, true});
          if (i == target.step) ++tally[file][state];
          if (i < target.step) {
            EXPECT_EQ(state, State::kNew) << file;
          } else if (i > target.step) {
            EXPECT_EQ(state, State::kOld) << file;
          } else {
            EXPECT_NE(state, State::kOther) << file;
          }
        }
      }
    }
  }
  std::string outcomes;
  for (const auto& [file, states] : tally) {
    outcomes += std::string(" ") + file + ":";
    for (const auto& [state, times] : states) {
      outcomes += std::string(" ") + state_name(state) + " " + std::to_string(times);
    }
  }
  std::printf("%d kills during a put-back, %d killed; the file put back:%s\n", runs, killed,
              outcomes.c_str());
}

}  // namespace
}  // namespace telvix::program
