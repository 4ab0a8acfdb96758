/*
 * Checks byte escaping, CSV quoting and hex output against small tables of input and expected
 * text.
 */
#include "dump/dump_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "dump/csv_text.h"

namespace telvix {
namespace {

TEST(DumpTextTest, TextAndFieldRules) {
  // The NUL is given with its length, as a plain literal would end before it.
  const std::pair<std::string, std::string> printable[] = {
      {"HARBOUR", "HARBOUR"},
      {"", ""},
      {std::string("\0", 1), "\\x00"},
      {"a\\b", "a\\\\b"},
      {"say \"hi\"", "say \\x22hi\\x22"},
      {"\x7F\x80\xFF\t", "\\x7F\\x80\\xFF\\x09"},
      {" ~", " ~"},
  };
  for (const auto& [bytes, text] : printable) EXPECT_EQ(printable_text(bytes), text) << text;
  EXPECT_EQ(printable_text("say \"hi\"\\", QuoteMark::kKept), "say \"hi\"\\\\");

  // A blank at either end brings quotes, one inside does not. A quote is doubled inside the added
  // pair, so a lone one becomes four.
  const std::pair<std::string, std::string> fields[] = {
      {"HARBOUR", "HARBOUR"}, {"", ""},
      {"a,b", "\"a,b\""},     {"a\"b", "\"a\"\"b\""},
      {"NET ", "\"NET \""},   {" NET", "\" NET\""},
      {"A B", "A B"},         {"a\r\nb", "\"a\r\nb\""},
      {"a\nb", "\"a\nb\""},   {"\"", "\"\"\"\""},
  };
  for (const auto& [text, field] : fields) EXPECT_EQ(csv_field(text), field) << text;

  // The empty separator gives the digits without a gap.
  EXPECT_EQ(hex_bytes(std::string("\x00\x0A\xFF", 3), " "), "00 0A FF");
  EXPECT_EQ(hex_bytes(std::string("\x00\x0A\xFF", 3), ""), "000AFF");
  EXPECT_EQ(hex_bytes("", " "), "");
}

}  // namespace
}  // namespace telvix
