#include "run/usage.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run/command_line.h"

namespace telvix {
namespace {

class UsageTest : public ::testing::Test {
 protected:
  static std::string help() { return informational_text({"--help"}).value_or(""); }
};

TEST_F(UsageTest, HelpNamesTheCallTheEnvironmentAndTheExitStatuses) {
  const std::string text = help();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.rfind("Usage: telvix NETWORK D|U|B\n", 0), 0u) << text;
  for (const char* needed :
       {"DSZLOG", "TELVIX_DRIVES", "C=/srv/bbs/drive_c;D=/srv/bbs/drive_d", "TELVIX_LOCK_WAIT",
        "TELVIX.DAT", "OUTBOUND.HIS", "\n  0  ", "\n  1  ", "telvix(1)"}) {
    EXPECT_NE(text.find(needed), std::string::npos) << "missing: " << needed;
  }
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(UsageTest, HelpFitsAnEightyColumnConsole) {
  std::istringstream lines(help());
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    EXPECT_LE(line.size(), 79u) << "line " << number << ": " << line;
    EXPECT_EQ(line.find_first_of("\t\r"), std::string::npos) << "line " << number;
  }
  EXPECT_GT(number, 5);
}

TEST_F(UsageTest, VersionLineCarriesTheBuildVersion) {
  EXPECT_TRUE(std::regex_match(std::string(kVersion), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")))
      << kVersion;
  EXPECT_EQ(informational_text({"--version"}), std::string("telvix ") + kVersion + "\n");
}

TEST_F(UsageTest, EveryOtherCommandLineIsACall) {
  const std::vector<std::vector<std::string>> calls = {
      {},          {"HARBOUR", "B"}, {"--help", "B"}, {"--version", "--help"}, {"--HELP"}, {"-h"},
      {"--help "}, {"help"},         {"-version"},
  };
  for (const auto& arguments : calls) {
    std::string shown;
    for (const auto& a : arguments) shown += "[" + a + "]";
    EXPECT_EQ(informational_text(arguments), std::nullopt) << shown;
  }
}

// Had the program not printed the text, the run would have refused both
// command lines without touching a file.
TEST_F(UsageTest, BothInformationalCommandLinesAreBadCalls) {
  for (const char* argument : {"--help", "--version"}) {
    const Text text = command_line_text(command_tail_of({argument}));
    EXPECT_EQ(split_command_line(text), std::nullopt) << argument;
  }
}

}  // namespace
}  // namespace telvix
