#include "common/text.h"

#include <gtest/gtest.h>

#include "common/test_support.h"

namespace telvix {
namespace {

TEST(TextTest, Cutting) {
  EXPECT_EQ(left_part("abc", 5), "abc");
  EXPECT_EQ(left_part("abc", 0), "");
  EXPECT_EQ(left_part("abc", 2), "ab");
  EXPECT_EQ(right_part("abc", 0), "");
  EXPECT_EQ(right_part("abc", 2), "bc");
  EXPECT_EQ(right_part("abc", 9), "abc");
  EXPECT_EQ(middle_part("abcdef", 5, 10), "ef");
  EXPECT_EQ(middle_part("abcdef", 2, 3), "bcd");
  EXPECT_EQ(middle_part("abc", 4, 1), "");
  EXPECT_EQ(left_part(Text("a\0b", 3), 3), Text("a\0b", 3));  // NUL is a character

  EXPECT_EQ(error_of([] { left_part("abc", -1); }), 5);
  EXPECT_EQ(error_of([] { right_part("a", -1); }), 5);
  EXPECT_EQ(error_of([] { middle_part("abc", 0, 1); }), 5);
  EXPECT_EQ(error_of([] { middle_part("abc", 1, -1); }), 5);
}

TEST(TextTest, FindText) {
  struct Case {
    Text t, pattern;
    int position;
  };
  const Case cases[] = {
      {"abc", "", 1},
      {"", "", 0},
      {"", "x", 0},
      {"aXb", "x", 0},
      {"a.QWK.QWK", ".QWK", 2},
      {"abc", "abcd", 0},
      {Text("a\0b", 3), Text("\0", 1), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_text(c.t, c.pattern), c.position) << hex_dump(c.t) << " / " << c.pattern;
  }
}

TEST(TextTest, BlanksCaseAndCodes) {
  EXPECT_EQ(trim_leading_blanks("\tabc"), "\tabc");
  EXPECT_EQ(trim_leading_blanks("   "), "");
  EXPECT_EQ(trim_leading_blanks("  a b "), "a b ");
  EXPECT_EQ(upper_case("hub42.qwk"), "HUB42.QWK");
  EXPECT_EQ(upper_case("az{`@[\xe4\xff"), "AZ{`@[\xe4\xff");
  EXPECT_FALSE(Text("Z") == Text("Z "));
  EXPECT_EQ(char_of(0), Text(1, '\0'));
  EXPECT_EQ(char_of(255), "\xff");
  EXPECT_EQ(code_of("\xff"), 255);
  EXPECT_EQ(blank_text(3), "   ");
  EXPECT_EQ(blank_text(0), "");
  EXPECT_EQ(error_of([] { char_of(256); }), 5);
  EXPECT_EQ(error_of([] { char_of(-1); }), 5);
  EXPECT_EQ(error_of([] { code_of(""); }), 5);
  EXPECT_EQ(error_of([] { blank_text(-1); }), 5);
}

TEST(TextTest, JoinStopsAtTheLongestText) {
  const Text half(16383, 'a');
  EXPECT_EQ(join(half, Text(16384, 'b')).size(), kMaxTextLength);
  EXPECT_EQ(error_of([&] { join(half, Text(16385, 'b')); }), 5);
  EXPECT_EQ(join("HUB42", ".QWK"), "HUB42.QWK");
}

}  // namespace
}  // namespace telvix
