// The dry run against the real run on the same files: the same screen and
// exit status, no file changed, and what it tells equals what the real run
// then writes, shown as telvix-dump shows it.
#include "run/dry_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "dump/history_listing.h"
#include "dump/last_call_listing.h"
#include "mailerstats/history.h"
#include "mailerstats/local_time.h"
#include "testing/example_mailer.h"
#include "testing/fake_console_output.h"
#include "testing/fake_file_system.h"
#include "testing/fake_process.h"
#include "testing/fake_signal_hold.h"
#include "testing/local_time_values.h"
#include "testing/test_support.h"
#include "testing/traced_file_system.h"

namespace telvix {
namespace {

struct Outcome {
  int status = -1;
  std::string console;
  std::string changes;  // the dry run's account
};

class DryRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_example_folder(fs_);
    environment_.add("DSZLOG=DSZ.LOG");
    clock_.set(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
  }

  Outcome dry(FileSystem& fs, const std::string& command_tail) {
    FakeConsoleOutput output;
    // A dry run changes no file: a signal may end it at any point.
    FakeSignalHold signals({"SIGTERM"});
    Host host{output, fs, environment_, clock_, command_tail, nullptr, &signals};
    const DryRun result = dry_run(host);
    EXPECT_FALSE(signals.held_at()) << "the dry run held the signals";
    return {result.status, output.bytes(), result.changes};
  }

  Outcome real(FakeFileSystem& fs, const std::string& command_tail) {
    FakeConsoleOutput output;
    Host host{output, fs, environment_, clock_, command_tail};
    const int status = run_sequence(host);
    return {status, output.bytes(), ""};
  }

  // On the example folder as `prepare` leaves it: the dry run, checked to
  // change nothing, then the real run on the same files; `after` holds the
  // files the real run left.
  void both(const std::function<void(FakeFileSystem&)>& prepare, const std::string& command_tail,
            Outcome* dry_outcome, Outcome* real_outcome, FakeFileSystem* after) {
    fs_ = FakeFileSystem();
    SetUp();
    prepare(fs_);
    const FakeFileSystem before = fs_;
    *dry_outcome = dry(fs_, command_tail);
    EXPECT_EQ(fs_.file_paths(), before.file_paths());
    for (const std::string& path : before.file_paths()) {
      EXPECT_BYTES_EQ(*before.contents(path), *fs_.contents(path));
    }
    EXPECT_EQ(fs_.open_handle_count(), 0u);
    *after = fs_;
    *real_outcome = real(*after, command_tail);
    EXPECT_EQ(dry_outcome->status, real_outcome->status);
    EXPECT_EQ(dry_outcome->console, real_outcome->console);
  }

  FakeFileSystem fs_;
  FakeEnvironment environment_;
  FakeClock clock_;
};

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What the real run wrote, in telvix-dump's terms, stands in the dry run's
// account: each field of record 1 that changed with its old and new value
// (and no field that did not), the new history record, each new log line.
void expect_told(const std::string& changes, const FakeFileSystem& before,
                 const FakeFileSystem& after) {
  std::string old_record = before.contents("C:\\LASTCALL.1").value_or("").substr(0, 224);
  old_record.resize(224, '\0');
  const std::string new_record = after.contents("C:\\LASTCALL.1")->substr(0, 224);
  const std::vector<ShownField> old_fields = last_call_fields(old_record);
  const std::vector<ShownField> new_fields = last_call_fields(new_record);
  for (std::size_t i = 0; i < new_fields.size(); ++i) {
    const std::string line =
        last_call_field_line(new_fields[i], old_fields[i].value + " -> " + new_fields[i].value);
    EXPECT_EQ(holds(changes, line), old_fields[i].value != new_fields[i].value)
        << new_fields[i].name << " in\n"
        << changes;
  }

  const std::string old_history = before.contents("C:\\OUTBOUND.HIS").value_or("");
  const std::string new_history = *after.contents("C:\\OUTBOUND.HIS");
  RunError unplaced;
  const std::optional<HistoryPlacement> placement =
      place_history_record(static_cast<std::uint32_t>(old_history.size()), &unplaced);
  ASSERT_TRUE(placement.has_value());
  const auto number = static_cast<std::size_t>(placement->number);
  const std::string record = new_history.substr((number - 1) * 102, 102);
  EXPECT_TRUE(holds(changes, history_table(record, number))) << changes;

  const std::string old_log = before.contents("C:\\FD.LOG").value_or("");
  const std::string new_log = *after.contents("C:\\FD.LOG");
  std::size_t common = 0;
  while (common < old_log.size() && common < new_log.size() && old_log[common] == new_log[common]) {
    ++common;
  }
  std::istringstream lines(new_log.substr(common));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_TRUE(holds(changes, "\n  " + line + "\n")) << line << " in\n" << changes;
    ++count;
  }
  EXPECT_GE(count, 2);
}

TEST_F(DryRunTest, TellsTheExampleCallAsTelvixDumpWouldShowIt) {
  Outcome dry_outcome, real_outcome;
  FakeFileSystem after;
  both([](FakeFileSystem&) {}, "HARBOUR B", &dry_outcome, &real_outcome, &after);
  EXPECT_EQ(dry_outcome.status, kExitDone);
  EXPECT_EQ(dry_outcome.changes,
            "telvix: dry run: no file was written, created or locked.\n"
            "A real run would change:\n"
            "C:\\LASTCALL.1: record 1\n"
            "offset  field                now -> after the call\n"
            "   156  cleared words        3 1 4 1 -> 0 0 0 0\n"
            "   198  first call counter   5 -> 6\n"
            "   202  received counter     2 -> 3\n"
            "   204  sent counter         7 -> 8\n"
            "   206  second call counter  40 -> 41\n"
            "   216  received byte total  150000 -> 198213\n"
            "   220  sent byte total      9000 -> 10843\n"
            "C:\\OUTBOUND.HIS: record 3 appended\n"
            "record  date        time      network    via          received  sent\n"
            "     3  1995-03-14  21:04:37  \"HARBOUR\"  \"RELAYNODE\"     48213  1843\n"
            "C:\\FD.LOG: lines appended\n"
            "  Q 21:04:37  HARBOUR via RELAYNODE\n"
            "  Qu          Sent ... HARB.REP : 1843 bytes, 1229 cps\n"
            "  Qd          Received HARB.QWK : 48213 bytes, 1605 cps\n");
  expect_told(dry_outcome.changes, fs_, after);
}

// Calls that record, on the example and on files of other shapes.
TEST_F(DryRunTest, WhatItTellsIsWhatTheRealRunThenWrites) {
  struct Case {
    const char* label;
    const char* command_tail;
    std::function<void(FakeFileSystem&)> prepare;
    const char* also_told;  // a further line the account holds; "" for none
  };
  const Case cases[] = {
      {"direction D", "HARBOUR D", [](FakeFileSystem&) {}, ""},
      {"direction U", "HARBOUR U", [](FakeFileSystem&) {}, ""},
      {"a first run", "HARBOUR B",
       [](FakeFileSystem& fs) {
         for (const char* name : {"C:\\LASTCALL.1", "C:\\OUTBOUND.HIS", "C:\\FD.LOG"}) {
           fs.remove_file(name);
         }
       },
       "C:\\OUTBOUND.HIS: record 1 appended, in a new file\n"},
      {"a short LASTCALL.1", "HARBOUR B",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\LASTCALL.1", example_file("LASTCALL.1").substr(0, 100));
       },
       "  the file grows from 100 to 224 bytes\n"},
      {"a damaged history", "HARBOUR B",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\OUTBOUND.HIS", example_file("OUTBOUND.HIS").substr(0, 120));
       },
       "C:\\OUTBOUND.HIS: record 2 written over the file's last bytes\n"
       "  the file's 120 bytes are no whole number of records\n"},
      {"a log with an end-of-data mark", "HARBOUR B",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\FD.LOG", example_file("FD.LOG") + "\x1A" + std::string(20, 'x'));
       },
       "  in place of its last 21 bytes, from the end-of-data mark at offset 167 on\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome dry_outcome, real_outcome;
    FakeFileSystem after;
    both(c.prepare, c.command_tail, &dry_outcome, &real_outcome, &after);
    EXPECT_EQ(real_outcome.status, kExitDone) << real_outcome.console;
    expect_told(dry_outcome.changes, fs_, after);
    EXPECT_TRUE(holds(dry_outcome.changes, c.also_told)) << dry_outcome.changes;
  }
}

// Every other outcome: the same status and screen, and the account names the
// files the real run changed before it stopped, and no other.
TEST_F(DryRunTest, EveryOutcomeAsTheRealRunHasIt) {
  struct Case {
    const char* label;
    const char* command_tail;
    std::function<void(FakeFileSystem&)> prepare;
    int status;
    std::vector<std::string> changed;
  };
  const std::string huge(3342183, 'H');  // a record number past 32767
  const Case cases[] = {
      {"bad command line", "HARBOUR X", [](FakeFileSystem&) {}, kExitUsage, {}},
      {"no such network", "ELSEWHERE B", [](FakeFileSystem&) {}, kExitNoNetwork, {}},
      {"no stats", "FIDOQWK U", [](FakeFileSystem&) {}, kExitNoStats, {}},
      {"no TELVIX.DAT",
       "HARBOUR B",
       [](FakeFileSystem& fs) { fs.remove_file("C:\\TELVIX.DAT"); },
       kExitFailed,
       {}},
      {"a total past its range",
       "HARBOUR D",
       [](FakeFileSystem& fs) {
         std::string last_call = example_file("LASTCALL.1");
         last_call.replace(216, 4, pack_long(2147450000));
         fs.add_file("C:\\LASTCALL.1", last_call);
       },
       kExitFailed,
       {}},
      {"a history too long",
       "HARBOUR B",
       [&huge](FakeFileSystem& fs) { fs.add_file("C:\\OUTBOUND.HIS", huge); },
       kExitPartly,
       {"C:\\LASTCALL.1"}},
      {"a mailer log in no folder",
       "HARBOUR B",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\TELVIX.DAT",
                     "1\r\nLOGS\\FD.LOG\r\n1\r\nHARBOUR\r\nRelayNode\r\nharb\r\n");
       },
       kExitPartly,
       {"C:\\LASTCALL.1", "C:\\OUTBOUND.HIS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome dry_outcome, real_outcome;
    FakeFileSystem after;
    both(c.prepare, c.command_tail, &dry_outcome, &real_outcome, &after);
    EXPECT_EQ(real_outcome.status, c.status);
    std::vector<std::string> changed;
    for (const std::string& path : after.file_paths()) {
      if (fs_.contents(path) != after.contents(path)) changed.push_back(path);
    }
    EXPECT_EQ(changed, c.changed);
    std::vector<std::string> told;
    for (const char* name : {"C:\\LASTCALL.1", "C:\\OUTBOUND.HIS", "C:\\FD.LOG"}) {
      if (holds(dry_outcome.changes, std::string(name) + ": ")) told.push_back(name);
    }
    EXPECT_EQ(told, c.changed) << dry_outcome.changes;
    if (c.changed.empty()) {
      EXPECT_TRUE(holds(dry_outcome.changes, "A real run would change no file.\n"));
    }
  }
}

// A mailer file this user may not write stops the real run where it opens
// the file; the dry run, which only reads it, asks below and stops there too.
TEST_F(DryRunTest, AFileThatCannotBeWrittenIsForeseen) {
  for (const char* name : {"C:\\LASTCALL.1", "C:\\OUTBOUND.HIS", "C:\\FD.LOG"}) {
    SCOPED_TRACE(name);
    Outcome dry_outcome, real_outcome;
    FakeFileSystem after;
    both([&](FakeFileSystem& fs) { fs.set_read_only(name, true); }, "HARBOUR B", &dry_outcome,
         &real_outcome, &after);
    EXPECT_NE(real_outcome.status, kExitDone);
    EXPECT_TRUE(holds(real_outcome.console, "Other ERROR % 75 ")) << real_outcome.console;
  }
}

// Below the dry run, files are only opened for reading and read: nothing is
// created, written, cut or synced, even where the real run creates all three.
TEST_F(DryRunTest, TheFilesBelowAreOnlyRead) {
  for (const char* name : {"C:\\LASTCALL.1", "C:\\OUTBOUND.HIS", "C:\\FD.LOG"}) {
    fs_.remove_file(name);
  }
  TracedFileSystem traced(fs_);
  EXPECT_EQ(dry(traced, "HARBOUR B").status, kExitDone);
  ASSERT_FALSE(traced.calls().empty());
  EXPECT_EQ(first_change(traced), std::nullopt);
  EXPECT_EQ(fs_.file_paths(), (std::vector<std::string>{"C:\\DSZ.LOG", "C:\\TELVIX.DAT"}));
}

// The transfer log is mapped below, as the real run maps it, and never read
// whole through the layer.
TEST_F(DryRunTest, TheTransferLogIsMappedAsTheRealRunMapsIt) {
  fs_.set_maps_files(true);
  TracedFileSystem traced(fs_);
  EXPECT_EQ(dry(traced, "HARBOUR B").status, kExitDone);
  EXPECT_EQ(fs_.map_count(), 1u);
  for (const TracedFileSystem::Call& call : traced.calls()) {
    EXPECT_FALSE(call.kind == TracedFileSystem::Kind::kRead && call.key == "C:\\DSZ.LOG")
        << "operation " << call.number << " reads the log";
  }
  FakeFileSystem copy = fs_;
  EXPECT_EQ(real(copy, "HARBOUR B").status, kExitDone);
  EXPECT_EQ(copy.map_count(), 2u) << "the real run maps it too";
}

}  // namespace
}  // namespace telvix
