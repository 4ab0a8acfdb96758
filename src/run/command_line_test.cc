#include "run/command_line.h"

#include <gtest/gtest.h>

namespace telvix {
namespace {

struct SplitCase {
  const char* typed;  // the command tail as typed
  bool good;
  const char* network_name;  // when good
  char direction;            // when good
};

// One line per case: what the user typed and what the run makes of it.
const SplitCase kSplitCases[] = {
    {"NET D", true, "NET", 'D'},
    {"net d", true, "NET", 'D'},
    {"NET U", true, "NET", 'U'},
    {"NET b", true, "NET", 'B'},
    {"ABCD", true, "AB", 'D'},        // the character before the letter is never examined
    {"NET  D", true, "NET ", 'D'},    // two blanks leave one on the name
    {"   NET U", true, "NET", 'U'},   // leading blanks dropped
    {"\tNET U", true, "\tNET", 'U'},  // tabs are not dropped
    {"MY NET B", true, "MY NET", 'B'},
    {"AB", false, "", 0},  // two characters are not enough
    {"", false, "", 0},
    {"   ", false, "", 0},
    {"NET D ", false, "", 0},  // the last character is a blank
    {"NET X", false, "", 0},
    {"NET\rD", false, "", 0},  // the tail ends at the carriage return
};

TEST(CommandLineTest, SplitsAsTyped) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    std::optional<CommandLine> line = split_command_line(command_line_text(c.typed));
    ASSERT_EQ(line.has_value(), c.good);
    if (!c.good) continue;
    EXPECT_EQ(line->network_name, c.network_name);
    EXPECT_EQ(static_cast<char>(line->direction), c.direction);
  }
}

TEST(CommandLineTest, TextIsUpperCasedAndKeepsTrailingBlanks) {
  EXPECT_EQ(command_line_text("  harbour \xe4 d  "), "HARBOUR \xe4 D  ");
  EXPECT_EQ(command_line_text(Text("NET\0D", 5)), "NET");
}

TEST(CommandLineTest, ArgumentsAreJoinedWithSingleBlanks) {
  EXPECT_EQ(command_tail_of({}), "");
  EXPECT_EQ(command_tail_of({"HARBOUR", "D"}), "HARBOUR D");
  EXPECT_EQ(command_tail_of({"MY NET", "", "B"}), "MY NET  B");
}

}  // namespace
}  // namespace telvix
