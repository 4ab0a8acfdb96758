// Whole calls on real folders through the host file system: every byte of
// LASTCALL, OUTBOUND.HIS and the mailer log, for each Direction, on a first run
// (no mailer files yet) and on files that already hold data.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/encoding.h"
#include "mailerstats/local_time.h"
#include "platform/console_output.h"
#include "platform/host_file_system.h"
#include "platform/process.h"
#include "run/run_sequence.h"
#include "testing/fake_console_output.h"
#include "testing/fake_process.h"
#include "testing/local_time_values.h"

namespace telvix {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const fs::path kExamples = fs::path(TELVIX_SOURCE_DIR) / "examples" / "mailer";

struct WholeCallCase {
  char direction;
  bool existing_files;
};

std::string case_name(const ::testing::TestParamInfo<WholeCallCase>& param_info) {
  return std::string(1, param_info.param.direction) +
         (param_info.param.existing_files ? "_ExistingFiles" : "_FirstRun");
}

class WholeCallTest : public ::testing::TestWithParam<WholeCallCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/telvix-call-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // A working directory with a long lower-case name, as Linux folders have.
    folder_ = fs::path(pattern) / "mailer folder with a long name";
    fs::create_directory(folder_);
    for (const char* name : {"TELVIX.DAT", "DSZ.LOG"}) fs::copy(kExamples / name, folder_ / name);
    if (GetParam().existing_files) {
      for (const char* name : {"LASTCALL.1", "OUTBOUND.HIS", "FD.LOG"}) {
        fs::copy(kExamples / name, folder_ / name);
      }
    }
  }
  void TearDown() override { fs::remove_all(folder_.parent_path()); }

  fs::path folder_;
};

TEST_P(WholeCallTest, EveryByteOfTheMailerFiles) {
  const WholeCallCase c = GetParam();
  const bool received = c.direction != 'U';
  const bool sent = c.direction != 'D';

  std::string problem;
  auto files = HostFileSystem::create("", folder_.string(), &problem);
  ASSERT_TRUE(files) << problem;
  FakeConsoleOutput output;
  FakeEnvironment environment({"DSZLOG=dsz.log"});  // any letter case finds DSZ.LOG
  FakeClock clock(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
  Host host{output, *files, environment, clock, std::string("harbour ") + c.direction};
  ASSERT_EQ(run_sequence(host), kExitDone) << output.bytes();

  // Record 1 of LASTCALL.1 (the first line of TELVIX.DAT is "1").
  std::string last_call =
      c.existing_files ? read_file(kExamples / "LASTCALL.1") : std::string(224, '\0');
  auto add_word = [&](std::size_t offset, int delta) {
    last_call.replace(
        offset, 2,
        pack_word(static_cast<std::int16_t>(unpack_word(last_call.substr(offset)) + delta)));
  };
  auto add_long = [&](std::size_t offset, std::int32_t delta) {
    last_call.replace(offset, 4, pack_long(unpack_long(last_call.substr(offset)) + delta));
  };
  last_call.replace(84, 31, std::string(1, 7) + "HARBOUR" + std::string(23, '\0'));
  last_call.replace(115, 41, std::string(1, 9) + "RELAYNODE" + std::string(31, '\0'));
  last_call.replace(156, 8, std::string(8, '\0'));
  add_word(198, 1);
  add_word(206, 1);
  if (received) add_word(202, 1), add_long(216, 48213);
  if (sent) add_word(204, 1), add_long(220, 1843);
  EXPECT_EQ(read_file(folder_ / "LASTCALL.1"), last_call);

  std::string record = std::string("\xCB\x07\x03\x00\x0E\x00\x15\x00\x04\x00\x25\x00", 12) +
                       std::string(8, '\0') + std::string(1, 7) + "HARBOUR" +
                       std::string(23, '\0') + std::string(1, 9) + "RELAYNODE" +
                       std::string(31, '\0') + pack_long(received ? 48213 : 0) +
                       pack_long(sent ? 1843 : 0) + std::string(2, '\0');
  ASSERT_EQ(record.size(), 102u);
  std::string history = c.existing_files ? read_file(kExamples / "OUTBOUND.HIS") : "";
  EXPECT_EQ(read_file(folder_ / "OUTBOUND.HIS"), history + record);

  std::string log = c.existing_files ? read_file(kExamples / "FD.LOG") : "";
  log += "Q 21:04:37  HARBOUR via RELAYNODE\r\n";
  if (sent) log += "Qu          Sent ... HARB.REP : 1843 bytes, 1229 cps\r\n";
  if (received) log += "Qd          Received HARB.QWK : 48213 bytes, 1605 cps\r\n";
  EXPECT_EQ(read_file(folder_ / "FD.LOG"), log);

  // Nothing else appeared, and the inputs are untouched.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++entries;
  EXPECT_EQ(entries, 5u);
  EXPECT_EQ(read_file(folder_ / "DSZ.LOG"), read_file(kExamples / "DSZ.LOG"));
}

INSTANTIATE_TEST_SUITE_P(EachDirection, WholeCallTest,
                         ::testing::Values(WholeCallCase{'D', false}, WholeCallCase{'U', false},
                                           WholeCallCase{'B', false}, WholeCallCase{'D', true},
                                           WholeCallCase{'U', true}, WholeCallCase{'B', true}),
                         case_name);

}  // namespace
}  // namespace telvix
