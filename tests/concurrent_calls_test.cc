// Calls recorded at the same time on one mailer folder: many runs of telvix
// at once, runs beside another program that updates LASTCALL.1 under classic
// POSIX locks, and a lock held past the lock wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "mailerstats/records.h"
#include "program_runs.h"
#include "testing/test_support.h"

namespace telvix::program {
namespace {

using std::chrono::seconds;

// What the folder's three files hold after a number of example calls.
struct Counted {
  std::uint16_t counter = 0;  // the first call counter's rise
  std::size_t history_records = 0;
  std::size_t bad_history_records = 0;
  std::size_t call_groups = 0;
  bool log_whole = false;  // nothing but whole call groups after the old lines
};

// Measures each file against the example's own copy from before the calls. A file that is missing
// reads as empty, and one that no longer starts with its old contents leaves its counts at zero,
// so damage shows up as calls not counted.
Counted count_calls(const MailerFolder& folder, const ExampleCall& call) {
  Counted counted;
  const std::string old_last_call = example_file("LASTCALL.1");
  const std::string last_call = folder.contents("LASTCALL.1").value_or("");
  if (last_call.size() == old_last_call.size()) {
    // The cast brings the difference back to 16 bits, so the rise is right even across a wrap:
    // from 65535 to 2 gives -65533, which becomes 3.
    counted.counter = static_cast<std::uint16_t>(read_last_call_counts(last_call).first_calls -
                                                 read_last_call_counts(old_last_call).first_calls);
  }
  const std::string old_history = example_file("OUTBOUND.HIS");
  const std::string history = folder.contents("OUTBOUND.HIS").value_or("");
  if (history.compare(0, old_history.size(), old_history) == 0) {
    // Goes on while any byte is left. A tail shorter than 102 bytes still gets a turn, as a
    // shorter substr, so stray bytes at the end are not passed over.
    for (std::size_t at = old_history.size(); at < history.size(); at += 102) {
      ++(is_call_record(history.substr(at, 102), call) ? counted.history_records
                                                       : counted.bad_history_records);
    }
  }
  const std::string old_log = example_file("FD.LOG");
  const std::string log = folder.contents("FD.LOG").value_or("");
  // The groups are split only when the old log still stands in front; otherwise call_groups stays
  // 0.
  counted.log_whole = log.compare(0, old_log.size(), old_log) == 0 &&
                      split_call_groups(log, old_log.size(), call, &counted.call_groups);
  return counted;
}

TEST(ConcurrentCallsTest, EveryOneOfManyCallsAtOnceIsRecordedWhole) {
  const ExampleCall call = example_call();
  // count_calls walks the history in steps of 102, which is right only while the example's record
  // has that size.
  ASSERT_EQ(call.history_record.size(), 102U);
  for (std::uint16_t n :
       {std::uint16_t{2}, std::uint16_t{8}, std::uint16_t{32}, std::uint16_t{64}}) {
    // How the runs meet differs from one time to the next, so each number of runs is tried three
    // times.
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(std::to_string(n) + " runs at once, round " + std::to_string(round));
      // A new folder for each round, so the counts start from the example files and must come to
      // n, not to a running sum.
      MailerFolder folder;
      Launch each;
      each.folder = folder.path();
      const std::vector<Outcome> outcomes = run_together(each, n);
      // Stops the test here, since the loop below would check nothing if no outcomes came back.
      ASSERT_EQ(outcomes.size(), n);
      for (const Outcome& outcome : outcomes) {
        EXPECT_FALSE(outcome.hung);
        EXPECT_EQ(outcome.status, 0) << last_line(outcome.output) << outcome.errors;
      }
      // Every counter and total grew n times, every other byte as it was.
      EXPECT_BYTES_EQ(last_call_after(call, n), folder.contents("LASTCALL.1").value_or(""));
      const Counted counted = count_calls(folder, call);
      EXPECT_EQ(counted.counter, n);
      EXPECT_EQ(counted.history_records, n);
      EXPECT_EQ(counted.bad_history_records, 0U);
      EXPECT_TRUE(counted.log_whole) << "the log holds more than whole call groups";
      EXPECT_EQ(counted.call_groups, n);
      std::printf(
          "%u runs at once, round %d: counter +%u, %zu history records (%zu bad), %zu call "
          "groups in the log%s\n",
          n, round, counted.counter, counted.history_records, counted.bad_history_records,
          counted.call_groups, counted.log_whole ? "" : ", other bytes too");
    }
  }
}

TEST(ConcurrentCallsTest, NoUpdateIsLostBesideAProgramTakingPosixLocks) {
  const ExampleCall call = example_call();
  MailerFolder folder;
  // The other program updates record 1 three hundred times, holding its lock
  // a millisecond each time, while calls are recorded four at a time.
  constexpr std::uint16_t kPeerUpdates = 300;
  Launch peer_run;
  peer_run.folder = folder.path();
  peer_run.program = TELVIX_LOCK_PEER;
  peer_run.arguments = {"count", "LASTCALL.1", std::to_string(kPeerUpdates), "1000"};
  peer_run.environment = {};
  // Started before the first call, so that its updates and the calls run side by side.
  Started peer(peer_run, -1);
  Launch each;
  each.folder = folder.path();
  std::uint16_t calls = 0;
  int failed = 0;
  // Goes on until at least 100 calls are made and the other program has ended, so calls are being
  // made for as long as it updates.
  while (calls < 100 || peer.running()) {
    for (const Outcome& outcome : run_together(each, 4)) {
      ++calls;
      // A failed call is also in calls, so the totals checked below do not allow for it; this
      // number serves the printed line only.
      if (outcome.status != 0) ++failed;
      EXPECT_EQ(outcome.status, 0) << last_line(outcome.output) << outcome.errors;
    }
    // Ends the loop after 1,000 batches of four if the other program hangs, long before the 16-bit
    // count of calls could wrap.
    ASSERT_LT(calls, 4000) << "the other program does not finish";
  }
  const Outcome peer_outcome = peer.finish(std::chrono::steady_clock::now() + seconds(60));
  EXPECT_EQ(peer_outcome.status, 0) << peer_outcome.errors;

  // The other program's word, at offset 0, is one TELVIX writes back as read.
  std::string last_call = folder.contents("LASTCALL.1").value_or("");
  ASSERT_EQ(last_call.size(), 224U);
  const std::string before = example_file("LASTCALL.1");
  // Reads the word low byte first: bytes 2C 01 give 300. The casts to unsigned char matter,
  // because a byte from 80 up could otherwise turn negative and set the high bits too. The record
  // needs at least two bytes, which the size check above ensures.
  const auto word0 = [](const std::string& record) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(record[0]) |
                                      static_cast<unsigned char>(record[1]) << 8);
  };
  const std::uint16_t peer_counted = static_cast<std::uint16_t>(word0(last_call) - word0(before));
  EXPECT_EQ(peer_counted, kPeerUpdates);
  // Takes the other program's rise out again, once it has been measured, so that the whole record
  // can be compared byte for byte with one that only the calls changed.
  last_call.replace(0, 2, before, 0, 2);
  EXPECT_BYTES_EQ(last_call_after(call, calls), last_call);
  const Counted counted = count_calls(folder, call);
  EXPECT_EQ(counted.counter, calls);
  EXPECT_EQ(counted.history_records, calls);
  EXPECT_EQ(counted.call_groups, calls);
  std::printf(
      "%u calls (%d failed) beside %u updates under POSIX locks: counter +%u, the other "
      "program's word +%u, %zu history records, %zu call groups\n",
      calls, failed, kPeerUpdates, counted.counter, peer_counted, counted.history_records,
      counted.call_groups);
}

TEST(ConcurrentCallsTest, ALockHeldPastTheWaitIs70AndLeavesTheFileAsItWas) {
  const ExampleCall call = example_call();
  struct Case {
    const char* held;
    const char* wait;
    int section;
    std::size_t updated;  // the mailer files updated before the one held
  };
  // The mailer files are updated in the order LASTCALL.1, OUTBOUND.HIS, FD.LOG, so the one held
  // decides how many already have the call: none, one or two. A wait of 0 must give up with the
  // same error as a wait that runs out.
  const Case cases[] = {
      {"DSZ.LOG", "0.5", 0, 0},        {"LASTCALL.1", "0.5", 100, 0}, {"LASTCALL.1", "0", 100, 0},
      {"OUTBOUND.HIS", "0.5", 200, 1}, {"FD.LOG", "0.5", 300, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " held, TELVIX_LOCK_WAIT=" + c.wait);
    MailerFolder folder;
    const std::unique_ptr<Started> peer = start_lock_holder(folder.path(), c.held, 60);
    // The lock must be in place before the run starts; otherwise the run could get through first
    // and meet no lock at all.
    ASSERT_TRUE(holds_lock(*peer));
    Launch run_once;
    run_once.folder = folder.path();
    run_once.environment = {"DSZLOG=DSZ.LOG", std::string("TELVIX_LOCK_WAIT=") + c.wait};
    const Outcome outcome = run(run_once);
    // 5 once an earlier mailer file holds the call.
    EXPECT_EQ(outcome.status, c.updated > 0 ? 5 : 1);
    EXPECT_EQ(last_line(outcome.output), report_line(error::kPermissionDenied, c.section));
    // The run must really have waited out its setting, at least half a second for "0.5"; for "0"
    // this asks nothing, and the limit on the next line does the work.
    EXPECT_GE(outcome.took, std::chrono::duration<double>(std::stod(c.wait)));
    EXPECT_LT(outcome.took, seconds(30)) << "waited for the other program to let go";
    expect_updated(folder, call, c.updated);
  }
}

TEST(LockWaitSettingTest, AValueThatCannotBeReadStopsTheRunBeforeItStarts) {
  // Each value breaks the rule in its own way: letters, a sign, a unit at the end, an exponent,
  // one second more than the 86,400 allowed, and a blank in front.
  for (const char* setting : {"abc", "-1", "5s", "1e3", "86401", " 5"}) {
    SCOPED_TRACE(setting);
    MailerFolder folder;
    Launch bad;
    bad.folder = folder.path();
    bad.environment = {"DSZLOG=DSZ.LOG", std::string("TELVIX_LOCK_WAIT=") + setting};
    const Outcome outcome = run(bad);
    EXPECT_EQ(outcome.status, 1);
    // The message goes to the error stream alone, unlike the report line of a run that fails on a
    // lock, which comes at the end of its output.
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, std::string("telvix: TELVIX_LOCK_WAIT: \"") + setting +
                                  "\" is not a number of seconds from 0 to 86400\n");
    // No mailer file may have been touched, so each must still equal its example byte for byte.
    for (const char* file : kExampleMailerFiles)
      EXPECT_EQ(folder.contents(file), example_file(file));
  }
}

}  // namespace
}  // namespace telvix::program
