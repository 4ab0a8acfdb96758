#include "run/usage.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

namespace telvix {
namespace {

class UsageTest : public ::testing::Test {
 protected:
  static std::string help() { return usage_text(); }
};

TEST_F(UsageTest, HelpNamesTheCallTheEnvironmentAndTheExitStatuses) {
  const std::string text = help();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.rfind("Usage: telvix [--quiet] [--only FILES] NETWORK D|U|B\n", 0), 0u) << text;
  for (const char* needed :
       {"DSZLOG", "TELVIX_DRIVES", "C=/srv/bbs/drive_c;D=/srv/bbs/drive_d", "TELVIX_LOCK_WAIT",
        "TELVIX.DAT", "OUTBOUND.HIS", "--dry-run", "--quiet", "--only FILES",
        "lastcall, history and log", "telvix --check [NETWORK]\n", "--check found a problem",
        "\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  ", "\n  5  ", "telvix(1)"}) {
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
  EXPECT_EQ(version_text(), std::string("telvix ") + kVersion + "\n");
}

}  // namespace
}  // namespace telvix
