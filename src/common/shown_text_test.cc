/*
 * Checks how text is escaped for messages and quoted for a shell, with one table of texts and
 * their expected forms. The table is compared with the three functions directly, which fixes how
 * each form is spelt. Its texts, joined by harder ones, are then quoted and read back, once by the
 * shell_words helper and once by a real bash, which checks what the words mean.
 */
#include "common/shown_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/shell_words.h"
#include "testing/test_support.h"

namespace telvix {
namespace {

using namespace std::string_literals;

// The texts are std::string, not char pointers, so that one can hold a NUL; the row that does
// needs the s suffix to keep its full length.
struct ShownCase {
  std::string text;
  std::string shown;  // as a message shows it
  std::string word;   // as a pasteable shell word
};

// clang-format off
const ShownCase kCases[] = {
    {"",                       "",                          "''"},
    {"HARBOUR",                "HARBOUR",                   "HARBOUR"},
    {"logs/FD.LOG",            "logs/FD.LOG",               "logs/FD.LOG"},
    {"history,log",            "history,log",               "history,log"},
    {"{a,b}",                  "{a,b}",                     "'{a,b}'"},
    {"C:\\FD\\DSZ.LOG",        "C:\\FD\\DSZ.LOG",           "'C:\\FD\\DSZ.LOG'"},
    {"HARBOUR B",              "HARBOUR B",                 "'HARBOUR B'"},
    {"it's",                   "it's",                      "'it'\\''s'"},
    {"HUB42\n",                "HUB42\\n",                  "$'HUB42\\n'"},
    {"a\tb\rc",                "a\\tb\\rc",                 "$'a\\tb\\rc'"},
    {"\x1b[2J",                "\\x1b[2J",                  "$'\\x1b[2J'"},
    {"\x1b" "C:\\X'",          "\\x1bC:\\X'",               "$'\\x1bC:\\\\X\\''"},
    {"nul\0in"s,               "nul\\x00in",                "$'nul\\x00in'"},
    {"\x7f",                   "\\x7f",                     "$'\\x7f'"},
    {"M\xc3\xb6" "bius",       "M\xc3\xb6" "bius",          "'M\xc3\xb6" "bius'"},   // UTF-8 o-umlaut
    {"\xe2\x82\xac",           "\xe2\x82\xac",              "'\xe2\x82\xac'"},       // the euro sign
    {"\xc2\x9b" "2J",          "\\xc2\\x9b2J",              "$'\\xc2\\x9b2J'"},      // C1 CSI in UTF-8
    {"\x9b" "2J",              "\\x9b2J",                   "$'\\x9b2J'"},           // 8-bit CSI
    {"\xc0\xaf",               "\\xc0\\xaf",                "$'\\xc0\\xaf'"},        // overlong /
    {"\xed\xa0\x80",           "\\xed\\xa0\\x80",           "$'\\xed\\xa0\\x80'"},   // a surrogate
    {"\xe2\x82",               "\\xe2\\x82",                "$'\\xe2\\x82'"},        // cut short
    {"\x8e" "DOS",             "\\x8eDOS",                  "$'\\x8eDOS'"},          // code page 437
};
// clang-format on

TEST(ShownTextTest, EscapesWhatATerminalWouldNotShow) {
  for (const ShownCase& c : kCases) {
    SCOPED_TRACE(hex_dump(c.text));
    EXPECT_EQ(shown(c.text), c.shown);
    // An escape puts two or four characters for one byte, so the shown form equals the text
    // exactly where nothing was escaped.
    EXPECT_EQ(shows_plainly(c.text), c.shown == c.text);
    EXPECT_EQ(shell_word(c.text), c.word);
  }
}

// The tests that run a printed command read its words back as a shell does.
TEST(ShownTextTest, ShellWordsReadBackAsTheirBytes) {
  std::string every_byte;
  for (int byte = 1; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  std::vector<std::string> texts = {every_byte, "a'b\\'c"};
  for (const ShownCase& c : kCases) texts.push_back(c.text);
  for (const std::string& text : texts) {
    // The word is tried glued to x= and standing alone, and the closing - shows that an empty text
    // still counts as a word instead of vanishing.
    EXPECT_EQ(shell_words("x=" + shell_word(text) + "  " + shell_word(text) + " -"),
              (std::vector<std::string>{"x=" + text, text, "-"}))
        << hex_dump(text);
  }
}

TEST(ShownTextTest, ShownTextIsOneLineOfPrintableBytes) {
  std::string every_byte;
  // In rising order no lead byte is followed by a continuation byte (C2 is followed by C3), so no
  // UTF-8 sequence forms and every byte above 7E is escaped. A whole sequence such as the euro
  // sign would be shown raw and fail the loop below.
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  const std::string text = shown(every_byte);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << hex_dump(text);
  }
}

// The shell takes each word back to exactly the bytes it stands for.
TEST(ShownTextTest, ShellWordsMeanTheirBytes) {
  std::string every_byte;
  for (int byte = 1; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  std::vector<std::string> texts = {every_byte, "C:\\FD\\DSZ.LOG", "a'b\\'c", "-n", ""};
  for (const ShownCase& c : kCases) {
    if (c.text.find('\0') == std::string::npos) texts.push_back(c.text);  // no shell holds a NUL
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(hex_dump(text));
    // Quoted twice: the inner word is printf's argument, the outer one hands the whole inner
    // command to bash -c. The inner command has its unshowable bytes escaped already, so the outer
    // word takes plain single quotes, which the sh behind popen can read; only bash meets the
    // $'...' form.
    const std::string command = "bash -c " + shell_word("printf %s " + shell_word(text));
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      out.append(buffer, got);
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_PRED_FORMAT2(same_bytes, text, out);
  }
}

}  // namespace
}  // namespace telvix
