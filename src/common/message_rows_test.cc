#include "common/message_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace telvix {
namespace {

struct RowsCase {
  std::string text;
  std::string unbroken;
  std::size_t width;
  std::string rows;
};

// clang-format off
const RowsCase kCases[] = {
    // Redirected: one line, whatever its length.
    {"a message far longer than twenty columns", "", 0,
     "telvix: a message far longer than twenty columns\n"},
    // It fits: as it is, blanks and all.
    {"fits  here", "", 80, "telvix: fits  here\n"},
    {"exactly twenty", "", 22, "telvix: exactly twenty\n"},
    // Broken at blanks, the later rows led by two more blanks.
    {"the transfer log names no HARB.QWK in the name part of a Z line", "", 30,
     "telvix: the transfer log names\n"
     "telvix:   no HARB.QWK in the\n"
     "telvix:   name part of a Z\n"
     "telvix:   line\n"},
    // A word longer than a row stands whole on its own row.
    {"see /srv/bbs/mail/a-very-long-folder-name/FD.LOG now", "", 24,
     "telvix: see\n"
     "telvix:   /srv/bbs/mail/a-very-long-folder-name/FD.LOG\n"
     "telvix:   now\n"},
    // The command is never broken, however narrow the terminal.
    {"once mended, record the rest with:", "DSZLOG=DSZ.LOG telvix --only log HARBOUR B", 40,
     "telvix: once mended, record the rest\n"
     "telvix:   with:\n"
     "telvix:   DSZLOG=DSZ.LOG telvix --only log HARBOUR B\n"},
    {"record the rest with:", "telvix --only log X B", 80,
     "telvix: record the rest with: telvix --only log X B\n"},
};
// clang-format on

TEST(MessageRowsTest, BreaksOnlyAtBlanksWhereTheTerminalIsNarrow) {
  for (const RowsCase& c : kCases) {
    SCOPED_TRACE(c.text + " | " + c.unbroken + " | width " + std::to_string(c.width));
    EXPECT_EQ(message_rows("telvix: ", MessageLine{c.text, c.unbroken}, c.width), c.rows);
  }
}

// Every row fits where a break can make it fit, and the words read as before.
TEST(MessageRowsTest, RowsFitAndKeepTheWords) {
  const std::string text =
      "error 75 at 300 (the mailer log), logs/FD.LOG: the file cannot be used as TELVIX needs; "
      "it must be a regular file that this user may read and write";
  for (std::size_t width = 30; width <= 100; ++width) {
    SCOPED_TRACE(width);
    const std::string rows = message_rows("telvix: ", MessageLine{text, ""}, width);
    std::string words;
    std::size_t start = 0;
    while (start < rows.size()) {
      const std::size_t end = rows.find('\n', start);
      const std::string row = rows.substr(start, end - start);
      EXPECT_LE(row.size(), width) << row;
      EXPECT_EQ(row.rfind("telvix: ", 0), 0u) << row;
      words += (words.empty() ? "" : " ") + row.substr(row.find_first_not_of(' ', 7));
      start = end + 1;
    }
    EXPECT_EQ(words, text);
  }
}

}  // namespace
}  // namespace telvix
