// Calls that update only some of the mailer's files (--only), against the
// whole call on the same folder: each file the call updates ends byte for
// byte as the whole call leaves it, each other file is never touched, the
// screen keeps every row of the left-out steps blank, and what is told is
// the whole call's, but for the files left out. For every set of files, in
// each Direction, on a first run and on files that hold data, and as a dry
// run.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/captured_output.h"
#include "mailerstats/local_time.h"
#include "run/dry_run.h"
#include "run/mailer_file_set.h"
#include "run/remarks.h"
#include "run/run_sequence.h"
#include "testing/example_mailer.h"
#include "testing/fake_console_output.h"
#include "testing/fake_file_system.h"
#include "testing/fake_process.h"
#include "testing/local_time_values.h"
#include "testing/test_support.h"
#include "testing/traced_file_system.h"

namespace telvix {
namespace {

struct MailerFile {
  const char* key;
  bool MailerFileSet::*taken;
  const char* account;  // the dry run's heading of its change
};

const MailerFile kMailerFiles[] = {
    {"C:\\LASTCALL.1", &MailerFileSet::last_call, "LASTCALL.1: record 1"},
    {"C:\\OUTBOUND.HIS", &MailerFileSet::history, "OUTBOUND.HIS: record "},
    {"C:\\FD.LOG", &MailerFileSet::mailer_log, "FD.LOG: lines appended"},
};

struct Outcome {
  int status = -1;
  std::vector<std::string> screen;  // the redirected lines, without CR LF
  FakeFileSystem files;
  std::vector<TracedFileSystem::Call> calls;
  std::optional<std::string> first_change;  // of the trace
  std::vector<std::string> told;
  std::string changes;  // the dry run's account
};

Outcome run(FakeFileSystem files, char direction, const MailerFileSet& updates, bool dry) {
  Outcome outcome;
  FakeConsoleOutput output;
  TracedFileSystem traced(files);
  FakeEnvironment environment({"DSZLOG=DSZ.LOG"});
  FakeClock clock(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
  Remarks remarks;
  Host host{output, traced, environment, clock, std::string("HARBOUR ") + direction, &remarks};
  host.updates = updates;
  if (dry) {
    const DryRun result = dry_run(host);
    outcome.status = result.status;
    outcome.changes = result.changes;
  } else {
    outcome.status = run_sequence(host);
  }
  outcome.screen = screen_lines(output.bytes());
  outcome.calls = traced.calls();
  outcome.first_change = first_change(traced);
  outcome.told = remarks.lines();
  outcome.files = files;
  return outcome;
}

std::string words(const MailerFileSet& files) { return "{" + mailer_file_words(files) + "}"; }

class OnlyFilesTest : public ::testing::TestWithParam<bool> {};

TEST_P(OnlyFilesTest, EachFileTakenEndsAsTheWholeCallLeavesItAndNoOtherIsTouched) {
  const bool existing_files = GetParam();
  FakeFileSystem before;
  add_example_folder(before, "C:\\", existing_files ? MailerFiles::kPresent : MailerFiles::kAbsent);
  for (const char direction : {'D', 'U', 'B'}) {
    const Outcome whole = run(before, direction, MailerFileSet{}, false);
    ASSERT_EQ(whole.status, kExitDone);
    // The screen's lines by step: the banner and the search line, then the
    // last-call step's (the row-5 blanking, the adding-call line, an empty
    // line and a total for each packet), the history's updating lines, the
    // log-step line.
    const std::size_t last_call_lines = direction == 'B' ? 6 : 4;
    ASSERT_EQ(whole.screen.size(), 2 + last_call_lines + 3 + 1);
    for (int bits = 1; bits < 8; ++bits) {
      const MailerFileSet updates{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
      for (const bool dry : {false, true}) {
        SCOPED_TRACE(std::string(1, direction) + " " + words(updates) + (dry ? ", dry run" : ""));
        const Outcome only = run(before, direction, updates, dry);
        EXPECT_EQ(only.status, kExitDone);

        for (const MailerFile& file : kMailerFiles) {
          const bool taken = updates.*file.taken;
          const std::optional<std::string> now = only.files.contents(file.key);
          if (taken && !dry) {
            EXPECT_PRED_FORMAT2(same_bytes, whole.files.contents(file.key).value_or("<missing>"),
                                now.value_or("<missing>"))
                << file.key;
          } else {
            EXPECT_EQ(now, before.contents(file.key)) << file.key;
          }
          if (!taken) {
            for (const TracedFileSystem::Call& call : only.calls) {
              EXPECT_NE(call.key, file.key) << "operation " << call.number << " on a file left out";
            }
          }
          if (dry) {
            EXPECT_EQ(only.changes.find(file.account) != std::string::npos, taken)
                << file.key << " in the account:\n"
                << only.changes;
          }
        }
        if (dry) {
          EXPECT_EQ(only.first_change, std::nullopt);
        }

        // The whole call's screen, with every line of a left-out step empty.
        std::vector<std::string> screen = whole.screen;
        const auto blank = [&screen](std::size_t first, std::size_t count) {
          for (std::size_t i = first; i < first + count; ++i) screen[i].clear();
        };
        if (!updates.last_call) blank(2, last_call_lines);
        if (!updates.history) blank(2 + last_call_lines, 3);
        if (!updates.mailer_log) blank(2 + last_call_lines + 3, 1);
        EXPECT_EQ(only.screen, screen);

        // What is told: the whole call's lines but those of the files left
        // out (on a first run, the notes of the files created).
        std::vector<std::string> told;
        for (const std::string& line : whole.told) {
          bool names_left_out = false;
          for (const MailerFile& file : kMailerFiles) {
            const std::string name = std::string(file.key).substr(3);
            names_left_out =
                names_left_out || (!(updates.*file.taken) && line.find(name) != std::string::npos);
          }
          if (!names_left_out) told.push_back(line);
        }
        if (!dry) {
          EXPECT_EQ(only.told, told);
        }
      }
    }
  }
}

std::string case_name(const ::testing::TestParamInfo<bool>& param_info) {
  return param_info.param ? "ExistingFiles" : "FirstRun";
}

INSTANTIATE_TEST_SUITE_P(FirstRunAndExistingFiles, OnlyFilesTest, ::testing::Bool(), case_name);

}  // namespace
}  // namespace telvix
