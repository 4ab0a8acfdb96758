// What whole runs tell on standard error beside their screens: the cause of
// each stop, the notes on a call, none on a plain call, none with --quiet;
// and the screen of every case as it is without them.
#include "run/remarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "mailerstats/records.h"
#include "run/run_sequence.h"
#include "testing/example_mailer.h"
#include "testing/fake_console_output.h"
#include "testing/fake_file_system.h"
#include "testing/fake_process.h"
#include "testing/local_time_values.h"
#include "testing/traced_file_system.h"
#include "testing/transfer_lines.h"

namespace telvix {
namespace {

struct Told {
  int status = -1;
  std::string console;
  std::vector<std::string> lines;
};

class RemarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_ = FakeFileSystem();
    add_example_folder(fs_);
  }

  // The run with what it tells, checked against the same run that tells
  // nothing: the same screen, status and files.
  Told run(const std::string& command_tail, bool quiet = false,
           const std::vector<std::string>& environment = {"DSZLOG=DSZ.LOG"}) {
    FakeFileSystem untold = fs_;
    FakeEnvironment variables(environment);
    FakeClock clock(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
    Told told;
    {
      FakeConsoleOutput output;
      Remarks remarks(quiet);
      Host host{output, fs_, variables, clock, command_tail, &remarks};
      told.status = run_sequence(host);
      told.console = output.bytes();
      told.lines = remarks.lines();
      EXPECT_EQ(remarks.text().empty(), told.lines.empty());
    }
    FakeConsoleOutput output;
    Host host{output, untold, variables, clock, command_tail};
    EXPECT_EQ(run_sequence(host), told.status);
    EXPECT_EQ(output.bytes(), told.console) << "the screen differs with what is told";
    for (const std::string& path : fs_.file_paths()) {
      EXPECT_EQ(fs_.contents(path), untold.contents(path)) << path;
    }
    return told;
  }

  FakeFileSystem fs_;
};

using Lines = std::vector<std::string>;

// Makes the sync of the mailer file `key` fail on `fs`, and then the cut that
// would put it back: the operations a clean example call makes there.
void fail_sync_and_put_back(FakeFileSystem& fs, const std::string& key) {
  std::size_t sync = 0;
  {
    FakeFileSystem probe = fs;
    TracedFileSystem traced(probe);
    FakeConsoleOutput output;
    FakeEnvironment variables({"DSZLOG=DSZ.LOG"});
    FakeClock clock(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
    Host host{output, traced, variables, clock, "HARBOUR B"};
    ASSERT_EQ(run_sequence(host), kExitDone);
    sync = operation_number(traced.calls(), TracedFileSystem::Kind::kSync, key);
  }
  ASSERT_GT(sync, 0U);
  fs.fail_operation(sync, HostError::kIoError);
  fs.fail_operation(sync + 1, HostError::kNoSpace);
}

// What is told stays one line a message, escaped, whatever its names hold;
// on a terminal it is broken at blanks, a command to paste kept whole.
TEST(RemarksLinesTest, EachLineIsEscapedAndOnATerminalBrokenAtBlanks) {
  Remarks remarks;
  remarks.note("FD\x1b[31m.LOG\n had bytes behind its mark");
  remarks.tell(MessageLine{"set it in the script that runs TELVIX:", "export DSZLOG='a b'"});
  remarks.tell("a\tb\r");
  EXPECT_EQ(remarks.lines(),
            (Lines{"set it in the script that runs TELVIX: export DSZLOG='a b'", "a\\tb\\r",
                   "note: FD\\x1b[31m.LOG\\n had bytes behind its mark"}));
  EXPECT_EQ(remarks.text(),
            "telvix: set it in the script that runs TELVIX: export DSZLOG='a b'\n"
            "telvix: a\\tb\\r\n"
            "telvix: note: FD\\x1b[31m.LOG\\n had bytes behind its mark\n");
  EXPECT_EQ(remarks.text(30),
            "telvix: set it in the script\n"
            "telvix:   that runs TELVIX:\n"
            "telvix:   export DSZLOG='a b'\n"
            "telvix: a\\tb\\r\n"
            "telvix: note: FD\\x1b[31m.LOG\\n\n"
            "telvix:   had bytes behind its\n"
            "telvix:   mark\n");
  Remarks quiet(true);
  quiet.note("a note");
  EXPECT_EQ(quiet.text(), "");
  EXPECT_EQ(standard_error_rows("cannot take the ids (\x7f)", 0),
            "telvix: cannot take the ids (\\x7f)\n");
}

// The closing line stands after the causes and the notes, whenever it was
// told, escaped, its command whole on a terminal; --quiet keeps it.
TEST(RemarksLinesTest, TheClosingLineComesLast) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "with notes");
    Remarks remarks(quiet);
    remarks.close_with(MessageLine{"record the rest\n with:", "telvix --only log 'A B' D"});
    remarks.note("a note");
    remarks.tell("a cause");
    const Lines expected =
        quiet ? Lines{"a cause", "record the rest\\n with: telvix --only log 'A B' D"}
              : Lines{"a cause", "note: a note",
                      "record the rest\\n with: telvix --only log 'A B' D"};
    EXPECT_EQ(remarks.lines(), expected);
    ASSERT_TRUE(remarks.closing().has_value());
    EXPECT_EQ(remarks.closing()->unbroken, "telvix --only log 'A B' D");
    EXPECT_TRUE(
        remarks.text(26).ends_with("telvix: record the rest\\n\n"
                                   "telvix:   with:\n"
                                   "telvix:   telvix --only log 'A B' D\n"))
        << remarks.text(26);
  }
}

TEST_F(RemarksTest, EachEarlyStopTellsItsCause) {
  struct Case {
    const char* label;
    std::function<void(FakeFileSystem&)> prepare;
    const char* command_tail;
    int status;
    Lines lines;
  };
  const std::string qwk = log_line({'Z', "C:\\PKT\\HARB.QWK"});
  const Case cases[] = {
      {"a bad command line",
       [](FakeFileSystem&) {},
       "AB",
       kExitUsage,
       {"usage: telvix [--dry-run] [--quiet] [--only FILES] NETWORK D|U|B (D: the .QWK was "
        "fetched, U: the .REP was sent, B: both)"}},
      {"a count of 0",
       [](FakeFileSystem& fs) { fs.add_file("C:\\TELVIX.DAT", "1\r\nFD.LOG\r\n0\r\n"); },
       "HARBOUR B",
       kExitNoNetwork,
       {"the third line of TELVIX.DAT, \"0\", is the count of networks that follow it: it must be "
        "1 or more"}},
      {"no such network",
       [](FakeFileSystem&) {},
       "HARBOR B",
       kExitNoNetwork,
       {"no network \"HARBOR\" in TELVIX.DAT; it holds \"HARBOUR\", \"FIDOQWK\" (the name is "
        "matched whole, a-z in any case)"}},
      {"no such network among many",
       [](FakeFileSystem& fs) {
         std::string table = "1\r\nFD.LOG\r\n7\r\n";
         for (const char* name : {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"}) {
           table += std::string(name) + "\r\nHUB\r\n" + name + "\r\n";
         }
         fs.add_file("C:\\TELVIX.DAT", table);
       },
       "EIGHT B",
       kExitNoNetwork,
       {"no network \"EIGHT\" in TELVIX.DAT; it holds \"ONE\", \"TWO\", \"THREE\", \"FOUR\", "
        "\"FIVE\" and 2 more (the name is matched whole, a-z in any case)"}},
      {"no stats: U, with the .QWK there",
       [](FakeFileSystem&) {},
       "FIDOQWK U",
       kExitNoStats,
       {"the transfer log DSZ.LOG names no HUB42.REP in the file name of a Z line; HUB42.QWK is on "
        "line 1, so D would record it"}},
      {"no stats: B, with the .QWK only",
       [&qwk](FakeFileSystem& fs) { fs.add_file("C:\\DSZ.LOG", qwk); },
       "HARBOUR B",
       kExitNoStats,
       {"the transfer log DSZ.LOG names no HARB.REP in the file name of a Z line; HARB.QWK is on "
        "line 1, so D would record it"}},
      {"no stats: names the cuts lose, and another code letter",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\DSZ.LOG",
                     "Z  46532 38400 bps 3324 cps   0 errors    66 1024 HARB.QWK 1177\r\n" +
                         log_line({'E', "C:\\PKT\\HARB.QWK"}) +
                         log_line({'Z', "C:\\PKT\\HARB.REP"}));
       },
       "HARBOUR D",
       kExitNoStats,
       {"the transfer log DSZ.LOG names no HARB.QWK in the file name of a Z line; HARB.REP is on "
        "line 3, so U would record it",
        "line 2 names HARB.QWK with the code letter \"E\", not Z (a transfer that did not end "
        "well); line 1 names HARB.QWK where TELVIX does not look (it skips a file name's first two "
        "characters, its drive: write it as C:\\PKT\\HARB.QWK)"}},
      {"no stats: a packet id ending in a line feed",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\TELVIX.DAT", "1\r\nFD.LOG\r\n1\r\nHARBOUR\r\nRelayNode\r\nharb\n");
       },
       "HARBOUR B",
       kExitNoStats,
       {"the transfer log DSZ.LOG names neither HARB\\n.QWK nor HARB\\n.REP in the file name of a "
        "Z line",
        "line 6 of TELVIX.DAT, the packet id \"harb\\n\", holds a control character (\\n, left by "
        "a line that ends with LF alone: TELVIX.DAT needs CR LF line ends): the packet names "
        "looked for hold it too (HARB\\n.QWK), and no transfer in the log names them; correct the "
        "line"}},
      {"no stats: a packet id with a terminal's escape, its line ended by LF alone",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\TELVIX.DAT", "1\r\nFD.LOG\r\n1\r\nHARBOUR\r\nRelayNode\r\nha\x1b[2Jrb\n");
       },
       "HARBOUR B",
       kExitNoStats,
       {"the transfer log DSZ.LOG names neither HA\\x1b[2JRB\\n.QWK nor HA\\x1b[2JRB\\n.REP in the "
        "file name of a Z line",
        "line 6 of TELVIX.DAT, the packet id \"ha\\x1b[2Jrb\\n\", holds a control character "
        "(\\x1b): the packet names looked for hold it too (HA\\x1b[2JRB\\n.QWK), and no transfer "
        "in the log names them; correct the line"}},
      {"no stats: neither packet",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\DSZ.LOG", log_line({'Z', "C:\\PKT\\OTHER.QWK"}));
       },
       "HARBOUR B",
       kExitNoStats,
       {"the transfer log DSZ.LOG names neither HARB.QWK nor HARB.REP in the file name of a Z "
        "line"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    c.prepare(fs_);
    const FakeFileSystem before = fs_;
    const Told told = run(c.command_tail);
    EXPECT_EQ(told.status, c.status) << told.console;
    EXPECT_EQ(told.lines, c.lines);
    // The cause is told with --quiet too.
    fs_ = before;
    EXPECT_EQ(run(c.command_tail, true).lines, c.lines);
  }
}

TEST_F(RemarksTest, EachFailureTellsItsFileMeaningRemedyAndWhatHoldsTheCall) {
  struct Case {
    const char* label;
    std::function<void(FakeFileSystem&)> prepare;
    std::vector<std::string> environment;
    const char* command_tail;
    int status;
    Lines lines;
  };
  const std::vector<std::string> dszlog = {"DSZLOG=DSZ.LOG"};
  const Case cases[] = {
      {"DSZLOG not set",
       [](FakeFileSystem&) {},
       {},
       "HARBOUR B",
       kExitFailed,
       {"error 52 at 0 (TELVIX.DAT and the transfer log): DSZLOG is not set, or empty; export it, "
        "naming the transfer log, in the script that runs TELVIX: export DSZLOG='C:\\FD\\DSZ.LOG'",
        "the transfer program under DOS needs its own setting, in the batch file that runs it: SET "
        "DSZLOG=C:\\FD\\DSZ.LOG"}},
      {"TELVIX.DAT missing",
       [](FakeFileSystem& fs) { fs.remove_file("C:\\TELVIX.DAT"); },
       dszlog,
       "HARBOUR B",
       kExitFailed,
       {"error 53 at 0 (TELVIX.DAT and the transfer log): TELVIX.DAT does not exist; run TELVIX in "
        "the folder that holds TELVIX.DAT"}},
      {"TELVIX.DAT with LF line ends",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\TELVIX.DAT", "1\nFD.LOG\n1\nHARBOUR\nRelayNode\nharb\n");
       },
       dszlog,
       "HARBOUR B",
       kExitFailed,
       {"error 62 at 0 (TELVIX.DAT and the transfer log): TELVIX.DAT ends after line 1, before the "
        "lines its count of networks needs; it needs three lines, then three per network, each "
        "ended by CR LF (a file saved with LF line ends is one line to TELVIX)"}},
      {"an empty transfer log",
       [](FakeFileSystem& fs) { fs.add_file("C:\\DSZ.LOG", ""); },
       dszlog,
       "HARBOUR B",
       kExitFailed,
       {"error 62 at 0 (TELVIX.DAT and the transfer log): DSZ.LOG is empty; it holds no transfer: "
        "did the transfer program write it for this call?"}},
      {"an empty newest line",
       [](FakeFileSystem& fs) { fs.add_file("C:\\DSZ.LOG", example_file("DSZ.LOG") + "\r\n"); },
       dszlog,
       "HARBOUR B",
       kExitFailed,
       {"error 5 at 0 (TELVIX.DAT and the transfer log): line 5 of DSZ.LOG cannot be taken apart: "
        "it is empty or of one character, or a Z line that ends before its fields do; remove such "
        "lines, or empty the log before each call"}},
      {"a folder of the transfer log missing",
       [](FakeFileSystem&) {},
       {"DSZLOG=LOGS\\DSZ.LOG"},
       "HARBOUR B",
       kExitFailed,
       {"error 76 at 0 (TELVIX.DAT and the transfer log): a folder on the path to LOGS/DSZ.LOG "
        "does not exist; create the folder, or correct DSZLOG"}},
      {"a bad name for LASTCALL",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\TELVIX.DAT", "+\r\nFD.LOG\r\n1\r\nHARBOUR\r\nRelayNode\r\nharb\r\n");
       },
       dszlog,
       "HARBOUR B",
       kExitFailed,
       {"error 64 at 100 (the last-call record): \"LASTCALL+\" breaks the DOS rules for a name (no "
        "* ? + , ; = [ ] | \" or control character, one dot, 8.3 parts, at most 129 characters); "
        "correct the suffix on line 1 of TELVIX.DAT"}},
      {"a read-only LASTCALL",
       [](FakeFileSystem& fs) { fs.set_read_only("C:\\LASTCALL.1", true); },
       dszlog,
       "HARBOUR B",
       kExitFailed,
       {"error 75 at 100 (the last-call record): LASTCALL.1 is read-only (it has no write "
        "permission); give it write permission (chmod u+w) if it is the mailer's own"}},
      {"a history too long",
       [](FakeFileSystem& fs) { fs.add_file("C:\\OUTBOUND.HIS", std::string(3342183, 'H')); },
       dszlog,
       "HARBOUR B",
       kExitPartly,
       {"error 6 at 200 (the history): OUTBOUND.HIS is 3,342,183 bytes: the next record would be "
        "number 32,768, past 32,767; move it aside, so that the mailer and TELVIX begin a new "
        "history (telvix-dump still reads the old one)",
        "LASTCALL.1 holds this call; OUTBOUND.HIS and FD.LOG do not: running the call again would "
        "count it twice there"}},
      // A name of blanks: quoted, in the same line as the files by their
      // host paths.
      {"a mailer log named by blanks",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\TELVIX.DAT", "1\r\n   \r\n1\r\nHARBOUR\r\nRelayNode\r\nharb\r\n");
       },
       dszlog,
       "HARBOUR B",
       kExitPartly,
       {"error 64 at 300 (the mailer log): \"   \" breaks the DOS rules for a name (no * ? + , ; "
        "= [ ] | \" or control character, one dot, 8.3 parts, at most 129 characters); correct "
        "line 2 of TELVIX.DAT",
        "LASTCALL.1 and OUTBOUND.HIS hold this call; \"   \" does not: running the call again "
        "would count it twice there"}},
      {"a mailer log in no folder",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\TELVIX.DAT",
                     "1\r\nLOGS\\FD.LOG\r\n1\r\nHARBOUR\r\nRelayNode\r\nharb\r\n");
       },
       dszlog,
       "HARBOUR B",
       kExitPartly,
       {"error 76 at 300 (the mailer log): a folder on the path to LOGS/FD.LOG does not exist; "
        "create the folder, or correct line 2 of TELVIX.DAT",
        "LASTCALL.1 and OUTBOUND.HIS hold this call; LOGS/FD.LOG does not: running the call again "
        "would count it twice there"}},
      // Not by the section: the last-call record is kept when the history
      // record, still in section 100, cannot take the byte count.
      {"a byte count the history cannot hold",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\DSZ.LOG", log_line({'Z', "C:\\PKT\\HARB.QWK", "3000000000"}));
         fs.add_file("C:\\LASTCALL.1", last_call_with_received_total(-2000000000));
       },
       dszlog,
       "HARBOUR D",
       kExitPartly,
       {"error 6 at 100 (the last-call record): the .QWK's byte count in the transfer log, "
        "3000000000, passes 2147483647, the most a history record holds; correct the byte count in "
        "the transfer log",
        "LASTCALL.1 holds this call; OUTBOUND.HIS and FD.LOG do not: running the call again would "
        "count it twice there"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    c.prepare(fs_);
    const FakeFileSystem before = fs_;
    const Told told = run(c.command_tail, false, c.environment);
    EXPECT_EQ(told.status, c.status) << told.console;
    EXPECT_EQ(told.lines, c.lines);
    fs_ = before;
    EXPECT_EQ(run(c.command_tail, true, c.environment).lines, c.lines);
  }
}

TEST_F(RemarksTest, AFullDiskAndAFailedPuttingBackTellWhatMayHoldPartOfTheCall) {
  // The disk fills as the mailer log is written: LASTCALL.1 and OUTBOUND.HIS
  // hold the call, the log does not.
  fs_.set_disk_capacity(fs_.used_bytes() + 102 + 20);
  Told told = run("HARBOUR B");
  EXPECT_EQ(told.status, kExitPartly);
  EXPECT_EQ(told.lines,
            (Lines{"error 61 at 300 (the mailer log): the disk is full while TELVIX wrote FD.LOG; "
                   "make room on the disk",
                   "LASTCALL.1 and OUTBOUND.HIS hold this call; FD.LOG does not: running the "
                   "call again would count it twice there"}));

  // OUTBOUND.HIS's sync fails, then the cut that would put it back.
  SetUp();
  fail_sync_and_put_back(fs_, "C:\\OUTBOUND.HIS");
  told = run("HARBOUR B");
  EXPECT_EQ(told.status, kExitPartly);
  EXPECT_EQ(told.lines,
            (Lines{"error 75 at 200 (the history): the host failed while TELVIX synced "
                   "OUTBOUND.HIS to the disk; check the disk and the kernel's log (dmesg)",
                   "error 61 while ending the run: the disk is full while TELVIX cut "
                   "OUTBOUND.HIS back, so OUTBOUND.HIS could not be put back as it was",
                   "LASTCALL.1 holds this call; OUTBOUND.HIS may hold part of it (putting it "
                   "back failed: telvix-dump shows what it holds); FD.LOG does not: running the "
                   "call again would count it twice there"}));
}

// What holds the call names only the files the call was to update: with
// --only, the others are no part of it; a mailer log whose putting back
// failed is to be read with a pager, not telvix-dump.
TEST_F(RemarksTest, WhatHoldsTheCallNamesOnlyTheFilesTheCallUpdates) {
  struct Case {
    const char* label;
    MailerFileSet updates;
    std::function<void(FakeFileSystem&)> prepare;
    std::string holding;  // the line of what holds the call
  };
  const auto no_log_folder = [](FakeFileSystem& fs) {
    fs.add_file("C:\\TELVIX.DAT", "1\r\nLOGS\\FD.LOG\r\n1\r\nHARBOUR\r\nRelayNode\r\nharb\r\n");
  };
  // The mailer log's sync fails, then the cut that would put it back.
  const auto log_not_put_back = [](FakeFileSystem& fs) {
    fail_sync_and_put_back(fs, "C:\\FD.LOG");
  };
  const Case cases[] = {
      {"history and log, the log in no folder",
       {false, true, true},
       no_log_folder,
       "OUTBOUND.HIS holds this call; LOGS/FD.LOG does not: running the call again would count "
       "it twice there"},
      {"LASTCALL and the log, the log in no folder",
       {true, false, true},
       no_log_folder,
       "LASTCALL.1 holds this call; LOGS/FD.LOG does not: running the call again would count it "
       "twice there"},
      {"the whole call, the log not put back",
       {},
       log_not_put_back,
       "LASTCALL.1 and OUTBOUND.HIS hold this call; FD.LOG may hold part of it (putting it back "
       "failed: a pager shows what it holds): running the call again would count it twice there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    c.prepare(fs_);
    FakeConsoleOutput output;
    FakeEnvironment variables({"DSZLOG=DSZ.LOG"});
    FakeClock clock(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
    Remarks remarks;
    Host host{output, fs_, variables, clock, "HARBOUR B", &remarks};
    host.updates = c.updates;
    EXPECT_EQ(run_sequence(host), kExitPartly);
    const Lines lines = remarks.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.holding), lines.end())
        << ::testing::PrintToString(lines);
  }
}

TEST_F(RemarksTest, APlainCallTellsNothing) {
  for (const char* tail : {"HARBOUR B", "HARBOUR D", "HARBOUR U", "FIDOQWK D"}) {
    SCOPED_TRACE(tail);
    SetUp();
    const Told told = run(tail);
    EXPECT_EQ(told.status, kExitDone);
    EXPECT_EQ(told.lines, Lines{});
  }
  // Nor does a packet the call does not record, found twice on its way, or
  // the history's last record of this network with other byte counts.
  SetUp();
  fs_.add_file("C:\\DSZ.LOG", log_line({'Z', "C:\\PKT\\HARB.QWK"}) +
                                  log_line({'Z', "C:\\PKT\\HARB.REP"}) +
                                  log_line({'Z', "C:\\PKT\\HARB.REP"}));
  fs_.add_file("C:\\OUTBOUND.HIS",
               example_file("OUTBOUND.HIS") +
                   pack_history_record(HistoryFields{LocalTime{1995, 3, 14, 21, 1, 37}, "HARBOUR",
                                                     "RELAYNODE", 46081, 0}));
  const Told told = run("HARBOUR D");
  EXPECT_EQ(told.status, kExitDone);
  EXPECT_EQ(told.lines, Lines{});
}

TEST_F(RemarksTest, ACallThatMayRecordWhatWasNotMeantIsNoted) {
  struct Case {
    const char* label;
    std::function<void(FakeFileSystem&)> prepare;
    const char* command_tail;
    Lines lines;
  };
  const Case cases[] = {
      {"a first run",
       [](FakeFileSystem& fs) {
         for (const char* name : kExampleMailerFiles) {
           fs.remove_file(std::string("C:\\") + name);
         }
       },
       "HARBOUR B",
       {"note: LASTCALL.1 did not exist: the call creates it (is this the mailer's last-call file? "
        "line 1 of TELVIX.DAT gives its suffix)",
        "note: OUTBOUND.HIS did not exist: the call creates it (is this the mailer's folder? the "
        "mailer keeps OUTBOUND.HIS in its own)",
        "note: FD.LOG did not exist: the call creates it (is this the mailer's log? line 2 of "
        "TELVIX.DAT names it)"}},
      {"bytes behind the log's end-of-file mark",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\FD.LOG", example_file("FD.LOG") + "\x1A" + "junk");
       },
       "HARBOUR B",
       {"note: FD.LOG had 4 bytes behind its end-of-file mark (1Ah); the call's lines replace "
        "them"}},
      {"a history with stray bytes",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\OUTBOUND.HIS", example_file("OUTBOUND.HIS").substr(0, 120));
       },
       "HARBOUR B",
       {"note: OUTBOUND.HIS was 120 bytes, not a whole number of 102-byte records: record 2 goes "
        "to bytes 102-203, over the last 18 bytes"}},
      {"a history with a gap",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\OUTBOUND.HIS", example_file("OUTBOUND.HIS").substr(0, 160));
       },
       "HARBOUR B",
       {"note: OUTBOUND.HIS was 160 bytes, not a whole number of 102-byte records: record 3 goes "
        "to bytes 204-305, behind a gap of 44 bytes never written"}},
      {"a newer line of another code letter",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\DSZ.LOG", example_file("DSZ.LOG") + log_line({'E', "C:\\PKT\\HARB.QWK"}));
       },
       "HARBOUR D",
       {"note: transfer-log line 5, newer than line 4 whose HARB.QWK is recorded, names HARB.QWK "
        "with the code letter \"E\": if that transfer failed or was lost, the call recorded the "
        "older one"}},
      {"a log not emptied: yesterday's packets, and today's .QWK alone",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\DSZ.LOG", log_line({'Z', "C:\\PKT\\HARB.QWK", "100"}) +
                                        log_line({'Z', "C:\\PKT\\HARB.REP", "200"}) +
                                        log_line({'Z', "C:\\PKT\\HARB.QWK", "300"}));
       },
       "HARBOUR B",
       {"note: HARB.QWK, recorded from line 3, is named again on the older Z line 1: the transfer "
        "log holds earlier calls, and HARB.REP, from line 2, may be one of theirs; empty the log "
        "before each call"}},
      {"a log of many calls, some lines of which would fail a call",
       [](FakeFileSystem& fs) {
         std::string log;
         for (int call = 0; call < 5; ++call) {
           log += log_line({'Z', "C:\\PKT\\HARB.QWK"}) + "x\r\n" +
                  "Z  9e999 19200 bps 1 cps 0 errors 0 1 C:\\PKT\\HARB.QWK 1\r\n";
         }
         fs.add_file("C:\\DSZ.LOG", log + log_line({'Z', "C:\\PKT\\HARB.QWK"}));
       },
       "HARBOUR D",
       {"note: HARB.QWK, recorded from line 16, is named again on the older Z lines 15, 13, 12 and "
        "7 more: the transfer log holds earlier calls; empty the log before each call"}},
      {"a longer file taken for the packet",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\TELVIX.DAT",
                     "1\r\nFD.LOG\r\n2\r\nHARBOUR\r\nRelayNode\r\nharb\r\nXHARBOUR\r\n"
                     "RelayNode\r\nxharb\r\n");
         fs.add_file("C:\\DSZ.LOG", log_line({'Z', "C:\\PKT\\XHARB.QWK", "31000"}));
       },
       "HARBOUR D",
       {"note: transfer-log line 1 names XHARB.QWK, recorded as HARB.QWK, whose name it holds: if "
        "that is another network's packet, give each network a packet id that no other packet's "
        "name holds"}},
      {"a short LASTCALL",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\LASTCALL.1", example_file("LASTCALL.1").substr(0, 100));
       },
       "HARBOUR B",
       {"note: LASTCALL.1 was 100 bytes, shorter than its 224-byte record: bytes 100-223 read as "
        "zeros, so its call counters, packet counters and byte totals start again from zero (is it "
        "the mailer's last-call file? line 1 of TELVIX.DAT gives its suffix)"}},
      {"an empty LASTCALL",
       [](FakeFileSystem& fs) { fs.add_file("C:\\LASTCALL.1", ""); },
       "HARBOUR D",
       {"note: LASTCALL.1 was 0 bytes, shorter than its 224-byte record: bytes 0-223 read as "
        "zeros, so its call counters, packet counters and byte totals start again from zero (is it "
        "the mailer's last-call file? line 1 of TELVIX.DAT gives its suffix)"}},
      {"a LASTCALL that lacks only its totals' bytes",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\LASTCALL.1", example_file("LASTCALL.1").substr(0, 210));
       },
       "HARBOUR D",
       {"note: LASTCALL.1 was 210 bytes, shorter than its 224-byte record: bytes 210-223 read as "
        "zeros, so its byte totals start again from zero (is it the mailer's last-call file? line "
        "1 of TELVIX.DAT gives its suffix)"}},
      {"a call run twice",
       [](FakeFileSystem& fs) {
         const Text earlier = pack_history_record(
             HistoryFields{LocalTime{1995, 3, 14, 21, 1, 37}, "HARBOUR", "RELAYNODE", 48213, 1843});
         fs.add_file("C:\\OUTBOUND.HIS", example_file("OUTBOUND.HIS") + earlier);
       },
       "HARBOUR B",
       {"note: OUTBOUND.HIS's last record, of 21:01:37, 3 minutes before this call's, holds the "
        "same network, via name and byte counts: if TELVIX ran twice for one call, the call may be "
        "recorded twice (telvix-dump shows the records); run TELVIX once for each call"}},
      {"a call run twice in the same second",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\OUTBOUND.HIS",
                     pack_history_record(HistoryFields{LocalTime{1995, 3, 14, 21, 4, 37}, "HARBOUR",
                                                       "RELAYNODE", 48213, 0}));
       },
       "HARBOUR D",
       {"note: OUTBOUND.HIS's last record, of 21:04:37, the same second as this call's, holds the "
        "same network, via name and byte counts: if TELVIX ran twice for one call, the call may be "
        "recorded twice (telvix-dump shows the records); run TELVIX once for each call"}},
      {"a call run twice, the clock set back between",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\OUTBOUND.HIS",
                     pack_history_record(HistoryFields{LocalTime{1995, 3, 14, 21, 5, 38}, "HARBOUR",
                                                       "RELAYNODE", 0, 1843}));
       },
       "HARBOUR U",
       {"note: OUTBOUND.HIS's last record, of 21:05:38, 1 minute after this call's, by a clock set "
        "back, holds the same network, via name and byte counts: if TELVIX ran twice for one call, "
        "the call may be recorded twice (telvix-dump shows the records); run TELVIX once for each "
        "call"}},
      {"a via name and a network name with blanks at their end",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\TELVIX.DAT", "1\r\nFD.LOG\r\n1\r\nHARBOUR \r\nRelayNode  \r\nharb\r\n");
       },
       "HARBOUR  B",
       {"note: line 4 of TELVIX.DAT, the network name \"HARBOUR \", ends in a blank: only a "
        "command line with the same bytes reaches the network, and the mailer's files record its "
        "name so; correct the line",
        "note: line 5 of TELVIX.DAT, the via name \"RelayNode  \", ends in 2 blanks: the mailer's "
        "files record the via name so; correct the line"}},
      {"a via name with a tab",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\TELVIX.DAT", "1\r\nFD.LOG\r\n1\r\nHARBOUR\r\nRelay\tNode\r\nharb\r\n");
       },
       "HARBOUR B",
       {"note: line 5 of TELVIX.DAT, the via name \"Relay\\tNode\", holds a control character "
        "(\\t): the mailer's files record the via name so; correct the line"}},
      {"a packet named again on an older line",
       [](FakeFileSystem& fs) {
         fs.add_file("C:\\DSZ.LOG", log_line({'Z', "C:\\PKT\\HARB.REP"}) +
                                        log_line({'Z', "C:\\PKT\\HARB.QWK"}) +
                                        log_line({'Z', "C:\\PKT\\HARB.QWK"}));
       },
       "HARBOUR B",
       {"note: HARB.QWK, recorded from line 3, is named again on the older Z line 2: the transfer "
        "log holds earlier calls, and HARB.REP, from line 1, may be one of theirs; empty the log "
        "before each call"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    c.prepare(fs_);
    const FakeFileSystem before = fs_;
    const Told told = run(c.command_tail);
    EXPECT_EQ(told.status, kExitDone) << told.console;
    EXPECT_EQ(told.lines, c.lines);
    // --quiet: the same call, and nothing told.
    fs_ = before;
    EXPECT_EQ(run(c.command_tail, true).lines, Lines{});
  }
}

}  // namespace
}  // namespace telvix
