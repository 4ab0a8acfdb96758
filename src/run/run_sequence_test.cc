// Whole runs on the in-memory file system: what the console shows, what every
// mailer file holds afterwards, and the exit status, for complete runs, early
// stops and failures in each section.
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/encoding.h"
#include "console/messages.h"
#include "mailerstats/history.h"
#include "mailerstats/last_call.h"
#include "mailerstats/local_time.h"
#include "testing/example_mailer.h"
#include "testing/fake_console_output.h"
#include "testing/fake_file_system.h"
#include "testing/fake_process.h"
#include "testing/local_time_values.h"
#include "testing/test_support.h"
#include "testing/transfer_lines.h"

namespace telvix {
namespace {

// Fixture for whole runs against fakes: each test starts from the example folder on drive C, a
// fixed clock and a redirected console. Tests change one of these parts, call run(), and then
// compare the console and the files byte by byte.
class RunSequenceTest : public ::testing::Test {
 protected:
  // Also called again inside EarlyStopsWriteNothing to refill a fresh file system, so it must set
  // up everything a run needs.
  void SetUp() override {
    add_example_folder(fs_);
    environment_.add("PATH=/usr/bin");
    environment_.add("DSZLOG=DSZ.LOG");
    // The moment reappears in what a run writes: 21:04:37 in the mailer log's Q line, and the
    // whole date and time in the history record.
    clock_.set(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
  }

  // Runs once on the fixture's fakes. The host gets no remarks, signal hold or given call, so only
  // the screen and the files can be checked here. The handle count is checked after every run,
  // which makes each failure test also prove that the error path closes its files. A test that
  // compares the console after a second run replaces output_ first.
  int run(const std::string& command_tail) {
    Host host{output_, fs_, environment_, clock_, command_tail};
    int status = run_sequence(host);
    EXPECT_EQ(fs_.open_handle_count(), 0u) << "a file was left open";
    return status;
  }

  // An absent file gives the text "<missing>", so a comparison fails with a readable difference
  // instead of stopping on an empty optional.
  std::string file(const std::string& name) {
    return fs_.contents("C:\\" + name).value_or("<missing>");
  }
  const std::string& console() const { return output_.bytes(); }
  std::string banner() const { return std::string(kBannerText) + "\r\n"; }

  FakeFileSystem fs_;
  FakeEnvironment environment_;
  FakeClock clock_;
  FakeConsoleOutput output_;  // redirected: plain bytes, CR LF line ends
};

// The command line is in lower case while the screen and the files show HARBOUR. The received
// packet's bytes go to the outbound total and the sent packet's to the inbound one: 150000 + 48213
// = 198213 and 9000 + 1843 = 10843.
TEST_F(RunSequenceTest, CompleteRunRecordsBothPackets) {
  // Taken before the run, because the expected files are built from these old bytes.
  const std::string old_last_call = file("LASTCALL.1");
  const std::string old_history = file("OUTBOUND.HIS");
  const std::string old_log = file("FD.LOG");

  EXPECT_EQ(run("harbour b"), kExitDone);

  EXPECT_EQ(console(),
            banner() + "Searching for .QWK stats for HARBOUR via RELAYNODE\r\n" +
                std::string(79, ' ') + "\r\n" +
                "Adding call to HARBOUR via RELAYNODE\r\n"
                "\r\n"
                "Adding 48213 bytes to outbound stats, for a total of 198213 bytes today.\r\n"
                "\r\n"
                "Adding 1843 bytes to  inbound stats for a total of 10843 bytes today.\r\n"
                "\r\n"
                "Updating\r\n"
                "         OutBound history file\r\n"
                "         Log\r\n");

  // LASTCALL.1: the known fields changed, every other byte as it was.
  std::string expected = old_last_call;
  // Text fields have a fixed size: a length byte, the characters, then zero bytes to the end. The
  // name takes 1 + 7 + 23 = 31 bytes and the via field 1 + 9 + 31 = 41, which are the sizes
  // replaced at 84 and 115. A wrong padding count would shift every byte behind it.
  std::string name = std::string(1, 7) + "HARBOUR" + std::string(23, '\0');
  std::string via = std::string(1, 9) + "RELAYNODE" + std::string(31, '\0');
  expected.replace(84, 31, name);
  expected.replace(115, 41, via);
  expected.replace(156, 8, std::string(8, '\0'));
  expected.replace(198, 2, pack_word(6));
  expected.replace(202, 2, pack_word(3));
  expected.replace(204, 2, pack_word(8));
  expected.replace(206, 2, pack_word(41));
  // The new totals, not the packet sizes, are stored at 216 and 220; they are the same two numbers
  // the screen shows.
  expected.replace(216, 4, pack_long(198213));
  expected.replace(220, 4, pack_long(10843));
  EXPECT_BYTES_EQ(expected, file("LASTCALL.1"));

  // OUTBOUND.HIS: one record appended, as record 3.
  std::string record = std::string("\xCB\x07\x03\x00\x0E\x00\x15\x00\x04\x00\x25\x00", 12) +
                       std::string(8, '\0') + std::string(1, 7) + "HARBOUR" +
                       std::string(23, '\0') + std::string(1, 9) + "RELAYNODE" +
                       std::string(29, '\0') + std::string(2, '\0') +
                       std::string("\x55\xBC\x00\x00\x33\x07\x00\x00", 8) + std::string(2, '\0');
  // Checks the hand-built record itself first: 12 + 8 + 31 + 41 + 8 + 2 = 102 bytes.
  ASSERT_EQ(record.size(), 102u);
  EXPECT_BYTES_EQ(old_history + record, file("OUTBOUND.HIS"));

  EXPECT_BYTES_EQ(old_log +
                      "Q 21:04:37  HARBOUR via RELAYNODE\r\n"
                      "Qu          Sent ... HARB.REP : 1843 bytes, 1229 cps\r\n"
                      "Qd          Received HARB.QWK : 48213 bytes, 1605 cps\r\n",
                  file("FD.LOG"));

  // The network table and the transfer log are only read.
  EXPECT_BYTES_EQ(example_file("TELVIX.DAT"), file("TELVIX.DAT"));
  // The example's old contents come from example_file() here, as these two files must equal what
  // the fixture put in.
  EXPECT_BYTES_EQ(example_file("DSZ.LOG"), file("DSZ.LOG"));
}

// Compared with the run for B, the word at 204 is 7 instead of 8 and the total at 220 stays 9000,
// while the received packet's fields come out the same. The log gets no Qu line.
TEST_F(RunSequenceTest, DirectionDLeavesTheSentPacketAlone) {
  EXPECT_EQ(run("HARBOUR D"), kExitDone);
  const std::string last_call = file("LASTCALL.1");
  EXPECT_EQ(unpack_word(last_call.substr(202)), 3);
  EXPECT_EQ(unpack_word(last_call.substr(204)), 7);
  EXPECT_EQ(unpack_long(last_call.substr(216)), 198213);
  EXPECT_EQ(unpack_long(last_call.substr(220)), 9000);
  const std::string history = file("OUTBOUND.HIS");
  // Two old records and the new one: 3 * 102 = 306. The new record therefore starts at 204, with
  // the received size at its offset 92 and the sent size at 96.
  ASSERT_EQ(history.size(), 306u);
  EXPECT_EQ(unpack_long(history.substr(204 + 92)), 48213);
  EXPECT_EQ(unpack_long(history.substr(204 + 96)), 0);  // not recorded, so not counted
  EXPECT_EQ(file("FD.LOG"), example_file("FD.LOG") +
                                "Q 21:04:37  HARBOUR via RELAYNODE\r\n"
                                "Qd          Received HARB.QWK : 48213 bytes, 1605 cps\r\n");
}

// Early stops show their message, write nothing and end with their own status,
// whether the console is a terminal or redirected.
struct EarlyStopCase {
  const char* label;
  const char* command_tail;
  const char* network_table;  // nullptr: the example's
  const char* transfer_log;   // nullptr: the example's
  // Compared only when the console is redirected; on a terminal just the status and the files are
  // checked.
  const char* last_line;      // the console's last line
  int status;
};

// The rows follow the order in which a run can stop: the command line, the table's count, the
// network's name, then the search. A bad command line is quoted whole, even when it is empty.
const EarlyStopCase kEarlyStops[] = {
    {"bad command line", "AB", nullptr, nullptr, "\"AB\" is an incorrect commandline", kExitUsage},
    {"empty command line", "", nullptr, nullptr, "\"\" is an incorrect commandline", kExitUsage},
    {"bad direction", "HARBOUR X", nullptr, nullptr, "\"HARBOUR X\" is an incorrect commandline",
     kExitUsage},
    {"zero count", "HARBOUR B", "1\r\nFD.LOG\r\n0\r\n", nullptr,
     "\"0\" is an incorrect Number of .QWK nets", kExitNoNetwork},
    {"unknown network", "ELSEWHERE B", nullptr, nullptr, "Network not found", kExitNoNetwork},
    {"no packets", "FIDOQWK U", nullptr, nullptr, "     No .QWK stats found for FIDOQWK via HUB42",
     kExitNoStats},
};

TEST_F(RunSequenceTest, EarlyStopsWriteNothing) {
  for (const EarlyStopCase& c : kEarlyStops) {
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (terminal ? ", on a terminal" : ", redirected"));
      FakeFileSystem fresh;
      // Each pass starts from an empty file system, so a table replaced by one case cannot reach
      // the next. SetUp() must come before the replacements below, since it puts the example's own
      // files in place.
      fs_ = fresh;
      output_ = FakeConsoleOutput(terminal);
      SetUp();
      if (c.network_table) fs_.add_file("C:\\TELVIX.DAT", c.network_table);
      if (c.transfer_log) fs_.add_file("C:\\DSZ.LOG", c.transfer_log);
      // Comparing the list of paths catches a file that was created, which the comparisons of
      // contents below would miss.
      const auto before = fs_.file_paths();
      EXPECT_EQ(run(c.command_tail), c.status);
      if (!terminal) {
        std::string expected_end = std::string(c.last_line) + "\r\n";
        ASSERT_GE(console().size(), expected_end.size());
        EXPECT_EQ(console().substr(console().size() - expected_end.size()), expected_end);
      }
      EXPECT_EQ(fs_.file_paths(), before);
      EXPECT_EQ(file("LASTCALL.1"), example_file("LASTCALL.1"));
      EXPECT_EQ(file("OUTBOUND.HIS"), example_file("OUTBOUND.HIS"));
      EXPECT_EQ(file("FD.LOG"), example_file("FD.LOG"));
    }
  }
}

// A zero count in TELVIX.DAT is quoted as the file has it, under an empty
// line, and nothing else is shown after the banner.
TEST_F(RunSequenceTest, ZeroCountIsShownAsWritten) {
  // Each of these texts counts as zero, yet the message has to show the text itself: "  -0" keeps
  // its blanks and sign, and an empty line gives two quotes with nothing between them.
  for (const char* count_text : {"0", "", "abc", "  -0"}) {
    SCOPED_TRACE(std::string("count text \"") + count_text + "\"");
    output_ = FakeConsoleOutput();
    fs_.add_file("C:\\TELVIX.DAT", std::string("1\r\nFD.LOG\r\n") + count_text +
                                       "\r\nHARBOUR\r\nRelayNode\r\nharb\r\n");
    EXPECT_EQ(run("HARBOUR B"), kExitNoNetwork);
    EXPECT_EQ(dump(console()), dump(banner() + "\r\n\"" + count_text +
                                    "\" is an incorrect Number of .QWK nets\r\n"));
  }
}

// After the search line the no-stats line is shown exactly when the search
// finds no stats, and then it is the last thing shown.
TEST_F(RunSequenceTest, SearchOutcomesOnTheScreen) {
  using namespace worked_example;
  // The table below spells the relay RelayNode, and the screen shows it in capitals.
  const std::string search_line = "Searching for .QWK stats for HUB42NET via RELAYNODE\r\n";
  const std::string no_stats_line = "     No .QWK stats found for HUB42NET via RELAYNODE\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> log;
    const char* direction;
    int status;
  };
  // Log lines run from oldest to newest. For B both packets must be found, so a log with only the
  // received one gives no stats. A packet name counts only in the file name of a line whose code
  // letter fits. An empty oldest line does not disturb the first case, but an empty newest line is
  // a failure, not a search without result.
  const Case cases[] = {
      {"packets found", {"", kOlderQwk, kRep, kOtherReceived, kQwk}, "B", kExitDone},
      {"B, only the received packet", {kOlderQwk, kOtherReceived, kQwk}, "B", kExitNoStats},
      {"U, only the received packet", {kQwk}, "U", kExitNoStats},
      {"name only in the throughput text",
       {"Z  100 2400 bps HUB42.QWK 200 cps   0 errors     0  1024 C:\\PKT\\OTHER.QWK 1"},
       "D",
       kExitNoStats},
      {"only other code letters name the packets",
       {"R  5 19200 bps 5 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1",
        "S  6 19200 bps 6 cps   0 errors     0  1024 C:\\PKT\\HUB42.REP 1"},
       "B",
       kExitNoStats},
      {"newest line empty", {kQwk, ""}, "D", kExitFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    output_ = FakeConsoleOutput();
    fs_.add_file("C:\\TELVIX.DAT", "1\r\nFD.LOG\r\n1\r\nHUB42NET\r\nRelayNode\r\nHUB42\r\n");
    // Both files are replaced for each case. The mailer files are not, so they keep what the first
    // case recorded, and no expectation here looks at them.
    fs_.add_file("C:\\DSZ.LOG", crlf_lines(c.log));
    EXPECT_EQ(run(std::string("HUB42NET ") + c.direction), c.status);
    if (c.status == kExitNoStats) {
      EXPECT_EQ(dump(console()), dump(banner() + search_line + no_stats_line));
    } else {
      // A failure must not be shown as missing stats, so the line is ruled out for every other
      // status.
      EXPECT_EQ(console().find("No .QWK stats"), std::string::npos) << console();
    }
  }
}

// A recorded call and a failure end with their statuses on a terminal too.
TEST_F(RunSequenceTest, StatusesDoNotDependOnTheConsole) {
  output_ = FakeConsoleOutput(true);
  EXPECT_EQ(run("HARBOUR B"), kExitDone);
  // The first run has already updated the mailer files. The second still ends with kExitFailed,
  // because the status speaks only of its own call, of which nothing was stored.
  fs_.set_read_only("C:\\LASTCALL.1", true);
  EXPECT_EQ(run("HARBOUR B"), kExitFailed);
}

TEST_F(RunSequenceTest, MissingNetworkTableIsReportedByName) {
  fs_.remove_file("C:\\TELVIX.DAT");
  EXPECT_EQ(run("HARBOUR B"), kExitFailed);
  // The whole console is compared: the table is read before the search line is shown, so only the
  // banner precedes the report.
  EXPECT_EQ(console(), banner() + "TELVIX.DAT not found\r\n");
}

TEST_F(RunSequenceTest, TransferLogFailures) {
  // The report shows the DSZLOG value exactly as set.
  FakeEnvironment odd({"DSZLOG= dsz.missing"});
  // The blank at the start of the value must survive into the report. The search line comes first,
  // because the network is looked up before the transfer log is opened.
  environment_ = odd;
  EXPECT_EQ(run("HARBOUR B"), kExitFailed);
  EXPECT_NE(console().find("Searching for .QWK stats for HARBOUR via RELAYNODE\r\n"),
            std::string::npos);
  EXPECT_TRUE(console().ends_with("\r\n dsz.missing not found\r\n")) << console();

  // Without DSZLOG (a lower-case name does not count) the name is empty: 52.
  output_ = FakeConsoleOutput();
  FakeEnvironment lower({"dszlog=DSZ.LOG"});
  environment_ = lower;
  EXPECT_EQ(run("HARBOUR B"), kExitFailed);
  EXPECT_TRUE(console().ends_with("\r\nOther ERROR % 52  at  0 \r\n")) << console();
}

TEST_F(RunSequenceTest, NetworkTableTooShort) {
  // The count promises three networks but lines for only one follow. The run fails even though the
  // network asked for is the one present.
  fs_.add_file("C:\\TELVIX.DAT", "1\r\nFD.LOG\r\n3\r\nHARBOUR\r\nRELAYNODE\r\nHARB\r\n");
  EXPECT_EQ(run("HARBOUR B"), kExitFailed);
  EXPECT_EQ(console(), banner() + "Other ERROR % 62  at  0 \r\n");
}

TEST_F(RunSequenceTest, MalformedNewestLineFailsInSectionZero) {
  fs_.add_file("C:\\DSZ.LOG", example_file("DSZ.LOG") + "\r\n");  // an empty newest line
  EXPECT_EQ(run("HARBOUR B"), kExitFailed);
  EXPECT_TRUE(console().ends_with("Other ERROR % 5  at  0 \r\n")) << console();
  EXPECT_EQ(file("LASTCALL.1"), example_file("LASTCALL.1"));
}

TEST_F(RunSequenceTest, FailureInSection100LeavesEveryFileAsItWas) {
  // LASTCALL.1 is the first mailer file to be updated, so a failure there leaves nothing recorded
  // and the status is kExitFailed, not kExitPartly.
  fs_.set_read_only("C:\\LASTCALL.1", true);
  EXPECT_EQ(run("HARBOUR B"), kExitFailed);
  EXPECT_TRUE(console().ends_with("Other ERROR % 75  at  100 \r\n")) << console();
  EXPECT_EQ(file("LASTCALL.1"), example_file("LASTCALL.1"));
  EXPECT_EQ(file("OUTBOUND.HIS"), example_file("OUTBOUND.HIS"));
  EXPECT_EQ(file("FD.LOG"), example_file("FD.LOG"));
}

TEST_F(RunSequenceTest, TotalOverflowFailsBeforeLastCallIsWritten) {
  std::string last_call = example_file("LASTCALL.1");
  // 2147450000 + 48213 = 2147498213, above the largest signed 32-bit value 2147483647. The sum is
  // worked out before anything is stored, so the old total stays in the file.
  last_call.replace(216, 4, pack_long(2147450000));  // + 48213 passes the largest total
  fs_.add_file("C:\\LASTCALL.1", last_call);
  EXPECT_EQ(run("HARBOUR D"), kExitFailed);
  EXPECT_TRUE(console().ends_with("Other ERROR % 6  at  100 \r\n")) << console();
  EXPECT_EQ(file("LASTCALL.1"), last_call);
  EXPECT_EQ(file("OUTBOUND.HIS"), example_file("OUTBOUND.HIS"));
}

TEST_F(RunSequenceTest, FailureInSection200KeepsLastCallUpdated) {
  // A history file this long would need a record number past 32767.
  const std::string huge(3342183, 'H');
  fs_.add_file("C:\\OUTBOUND.HIS", huge);
  EXPECT_EQ(run("HARBOUR B"), kExitPartly);
  EXPECT_TRUE(console().ends_with("Other ERROR % 6  at  200 \r\n")) << console();
  EXPECT_NE(file("LASTCALL.1"), example_file("LASTCALL.1"));
  // The update of LASTCALL.1 is not undone when a later step fails, which is why the status is
  // kExitPartly.
  EXPECT_EQ(unpack_word(file("LASTCALL.1").substr(198)), 6);
  EXPECT_EQ(file("OUTBOUND.HIS"), huge);
  EXPECT_EQ(file("FD.LOG"), example_file("FD.LOG"));
}

TEST_F(RunSequenceTest, FailureInSection300KeepsEarlierUpdates) {
  // The mailer log sits in a folder that does not exist.
  fs_.add_file("C:\\TELVIX.DAT", "1\r\nLOGS\\FD.LOG\r\n1\r\nHARBOUR\r\nRelayNode\r\nharb\r\n");
  EXPECT_EQ(run("HARBOUR B"), kExitPartly);
  EXPECT_TRUE(console().ends_with("Other ERROR % 76  at  300 \r\n")) << console();
  EXPECT_EQ(unpack_word(file("LASTCALL.1").substr(198)), 6);
  // The history had 204 bytes and gained one record of 102 before the log step failed.
  EXPECT_EQ(file("OUTBOUND.HIS").size(), 306u);
}

TEST_F(RunSequenceTest, MissingMailerFileIsReportedByItsOwnName) {
  // A mailer log that cannot be created because the file system calls it
  // missing: the report names the mailer log, not the transfer log.
  fs_.remove_file("C:\\FD.LOG");
  // The runs below work on copies, so fs_ stays the common starting point. The first copy
  // completes a run, and its operation count bounds the loop.
  FakeFileSystem probe = fs_;
  {
    FakeConsoleOutput quiet;
    Host host{quiet, probe, environment_, clock_, "HARBOUR B"};
    ASSERT_EQ(run_sequence(host), kExitDone);
  }
  // Fails one operation per trial, the first, then the second and so on, until the report names
  // FD.LOG. This finds the right operation without fixing its number in the test, so a change in
  // how many operations a run makes does not break it.
  for (std::size_t n = 1; n <= probe.operation_count(); ++n) {
    FakeFileSystem trial = fs_;
    trial.fail_operation(n, HostError::kFileNotFound);
    FakeConsoleOutput out;
    Host host{out, trial, environment_, clock_, "HARBOUR B"};
    if (run_sequence(host) == kExitPartly && out.bytes().ends_with("FD.LOG not found\r\n")) {
      // At that point the two earlier steps must have been completed, as in any failure of the log
      // step.
      EXPECT_EQ(unpack_word(trial.contents("C:\\LASTCALL.1").value().substr(198)), 6);
      EXPECT_EQ(trial.contents("C:\\OUTBOUND.HIS").value().size(), 306u);
      return;
    }
  }
  // Reached only when no trial matched; without it the test would pass having checked nothing.
  ADD_FAILURE() << "no run reported FD.LOG not found";
}

}  // namespace
}  // namespace telvix
