// A call that stops with part of it recorded, and the command it prints to
// record the rest, run as the sysop would paste it into a shell once the
// cause is mended: a mailer log in a folder that does not exist (a stop at
// 300, with and without drives mapped) and OUTBOUND.HIS held by another
// program past the lock wait (a stop at 200). Afterwards the three mailer
// files are byte for byte those of one call that did not stop, the clock's
// fields aside.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "common/run_section.h"
#include "mailerstats/records.h"
#include "program_runs.h"
#include "testing/test_support.h"

namespace telvix::program {
namespace {

constexpr char kLogTable[] =
    "1\r\nLOGS\\FD.LOG\r\n2\r\nHARBOUR\r\nRelayNode\r\nharb\r\nFIDOQWK\r\nHub42\r\nHUB42\r\n";

// The history with every record's date and time words zeroed.
std::string history_without_times(std::string history) {
  constexpr std::size_t kRecord = history_layout::kRecordLength;
  for (std::size_t at = 0; at + kRecord <= history.size(); at += kRecord) {
    history.replace(at, history_layout::kSecond + 2, history_layout::kSecond + 2, '\0');
  }
  return history;
}

// The mailer log with the time of each call line ("Q 21:04:37  ...") masked.
std::string log_without_times(std::string log) {
  for (std::size_t at = 0; at < log.size();) {
    if (log.compare(at, 2, "Q ") == 0 && at + 10 <= log.size()) log.replace(at + 2, 8, "hh:mm:ss");
    const std::size_t end = log.find("\r\n", at);
    at = end == std::string::npos ? log.size() : end + 2;
  }
  return log;
}

// The command that the last line of standard error offers, after "with: ".
std::string offered_command(const std::string& errors) {
  std::string text = errors;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::string last = text.substr(text.rfind('\n') + 1);
  const std::string lead = "telvix: once mended, record the rest";
  const std::string with = " with: ";
  if (last.rfind(lead, 0) != 0 || last.find(with) == std::string::npos) return "";
  return last.substr(last.find(with) + with.size());
}

struct Case {
  const char* name;
  // The folder as the stopped call finds it, and as a whole call finds it.
  bool log_folder_missing;
  bool outbound_held;
  bool drives_mapped;
  std::int16_t section;
  std::int16_t error;
  const char* rest;  // what the command ends in
};

class RecordRestTest : public ::testing::TestWithParam<Case> {};

TEST_P(RecordRestTest, TheCommandPrintedRecordsTheRestAsOneWholeCall) {
  const Case c = GetParam();
  const std::string log_name = c.log_folder_missing ? "LOGS/FD.LOG" : "FD.LOG";
  // One whole call, for the bytes the files must end with.
  MailerFolder whole;
  if (c.log_folder_missing) {
    write_file(whole.at("TELVIX.DAT"), kLogTable);
    ASSERT_EQ(::mkdir(whole.at("LOGS").c_str(), 0755), 0);
  }
  Launch whole_call;
  whole_call.folder = whole.path();
  ASSERT_EQ(run(whole_call).status, 0);

  MailerFolder folder;
  if (c.log_folder_missing) write_file(folder.at("TELVIX.DAT"), kLogTable);
  Launch stopped;
  stopped.folder = folder.path();
  stopped.environment = {"DSZLOG=DSZ.LOG", "TELVIX_LOCK_WAIT=0.5"};
  if (c.drives_mapped) {
    stopped.environment = {"DSZLOG=C:\\DSZ.LOG", "TELVIX_DRIVES=C=" + folder.path(),
                           "TELVIX_LOCK_WAIT=0.5"};
  }
  std::unique_ptr<Started> peer;
  if (c.outbound_held) {
    peer = start_lock_holder(folder.path(), "OUTBOUND.HIS", 60);
    ASSERT_TRUE(holds_lock(*peer));
  }
  const Outcome outcome = run(stopped);
  EXPECT_EQ(outcome.status, 5) << outcome.errors;
  EXPECT_EQ(last_line(outcome.output), report_line(c.error, c.section));
  const std::string command = offered_command(outcome.errors);
  ASSERT_NE(command, "") << "no command on the last line of:\n" << outcome.errors;
  EXPECT_TRUE(command.ends_with(std::string(TELVIX_PROGRAM) + c.rest)) << command;
  EXPECT_NE(command.find(c.drives_mapped ? "DSZLOG='C:\\DSZ.LOG' " : "DSZLOG=DSZ.LOG "),
            std::string::npos)
      << command;
  EXPECT_EQ(command.find("TELVIX_DRIVES=") != std::string::npos, c.drives_mapped) << command;

  // The mend, then the command as pasted, in a shell whose environment holds
  // neither DSZLOG nor TELVIX_DRIVES.
  if (c.log_folder_missing) {
    ASSERT_EQ(::mkdir(folder.at("LOGS").c_str(), 0755), 0);
  }
  if (peer) {
    peer->send(SIGTERM);
    peer->finish(std::chrono::steady_clock::now() + std::chrono::seconds(20));
  }
  Launch rest;
  rest.folder = folder.path();
  rest.program = "/bin/sh";
  rest.arguments = {"-c", command};
  rest.environment = {};
  const Outcome rest_outcome = run(rest);
  EXPECT_EQ(rest_outcome.status, 0) << rest_outcome.errors;
  EXPECT_EQ(last_line(rest_outcome.output), "         Log");
  EXPECT_EQ(offered_command(rest_outcome.errors), "");

  EXPECT_BYTES_EQ(whole.contents("LASTCALL.1").value_or("<missing>"),
                  folder.contents("LASTCALL.1").value_or("<missing>"));
  EXPECT_BYTES_EQ(history_without_times(whole.contents("OUTBOUND.HIS").value_or("<missing>")),
                  history_without_times(folder.contents("OUTBOUND.HIS").value_or("<missing>")));
  EXPECT_BYTES_EQ(log_without_times(whole.contents(log_name).value_or("<missing>")),
                  log_without_times(folder.contents(log_name).value_or("<missing>")));
  for (const char* file : kExampleInputFiles) {
    EXPECT_EQ(folder.contents(file), whole.contents(file)) << file;
  }
}

const Case kCases[] = {
    {"AMissingLogFolder", true, false, false, section::kMailerLog, error::kPathNotFound,
     " --only log HARBOUR B"},
    {"AMissingLogFolderWithDrivesMapped", true, false, true, section::kMailerLog,
     error::kPathNotFound, " --only log HARBOUR B"},
    {"OutboundHisHeldPastTheLockWait", false, true, false, section::kHistory,
     error::kPermissionDenied, " --only history,log HARBOUR B"},
};

std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
  return param_info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Stops, RecordRestTest, ::testing::ValuesIn(kCases), case_name);

}  // namespace
}  // namespace telvix::program
