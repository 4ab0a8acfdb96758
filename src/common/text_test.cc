#include "common/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "common/text_store.h"
#include "testing/test_support.h"

namespace telvix {
namespace {

using namespace std::string_literals;

constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();

// One cut: 'L' left_part(t, n), 'R' right_part(t, n), 'M' middle_part(t, start, n).
struct CutCase {
  char op;
  Text t;
  std::int32_t start;  // middle_part only
  std::int32_t n;
  Text expected;  // when error is -1
  int error;
};

const CutCase kCuts[] = {
    {'L', "abc", 0, 5, "abc", -1},
    {'L', "abc", 0, 3, "abc", -1},
    {'L', "abc", 0, 2, "ab", -1},
    {'L', "abc", 0, 0, "", -1},
    {'L', "", 0, 3, "", -1},
    {'L', "a\0b"s, 0, 2, "a\0"s, -1},
    {'L', "abc", 0, kMost, "abc", -1},
    {'L', "abc", 0, -1, "", error::kIllegalFunctionCall},
    {'L', "", 0, kLeast, "", error::kIllegalFunctionCall},
    {'R', "abc", 0, 0, "", -1},
    {'R', "abc", 0, 2, "bc", -1},
    {'R', "abc", 0, 3, "abc", -1},
    {'R', "abc", 0, 9, "abc", -1},
    {'R', "", 0, 1, "", -1},
    {'R', "\0\0x"s, 0, 2, "\0x"s, -1},
    {'R', "a", 0, -1, "", error::kIllegalFunctionCall},
    {'R', "abc", 0, kLeast, "", error::kIllegalFunctionCall},
    {'M', "abcdef", 5, 10, "ef", -1},
    {'M', "abcdef", 2, 3, "bcd", -1},
    {'M', "abcdef", 1, 6, "abcdef", -1},
    {'M', "abc", 3, 1, "c", -1},
    {'M', "abc", 4, 1, "", -1},
    {'M', "abc", 1, 0, "", -1},
    {'M', "", 1, 5, "", -1},
    {'M', "abc", kMost, kMost, "", -1},
    {'M', "abc", 2, kMost, "bc", -1},
    {'M', "a\0b\0"s, 2, 2, "\0b"s, -1},
    {'M', "abc", 0, 1, "", error::kIllegalFunctionCall},
    {'M', "abc", kLeast, 1, "", error::kIllegalFunctionCall},
    {'M', "abc", 1, -1, "", error::kIllegalFunctionCall},
    {'M', "abc", 4, -1, "",
     error::kIllegalFunctionCall},  // a negative count fails even past the end
};

Text cut(const CutCase& c) {
  switch (c.op) {
    case 'L':
      return left_part(c.t, c.n);
    case 'R':
      return right_part(c.t, c.n);
    default:
      return middle_part(c.t, c.start, c.n);
  }
}

TEST(TextTest, Cutting) {
  for (const CutCase& c : kCuts) {
    SCOPED_TRACE(::testing::Message() << c.op << " start " << c.start << " count " << c.n << " of\n"
                                      << hex_dump(c.t));
    Text result;
    EXPECT_EQ(error_of([&] { result = cut(c); }), c.error);
    if (c.error == -1) {
      EXPECT_BYTES_EQ(c.expected, result);
    }
  }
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
      {"abc", "abc", 1},
      {"aaab", "aab", 2},
      {"abcabc", "ca", 3},
      {"a\0b"s, "\0"s, 2},
      {"a\0b"s, "a\0c"s, 0},
      {Text(32766, ' ') + "x", "x", 32767},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_text(c.t, c.pattern), c.position) << "text\n"
                                                     << hex_dump(c.t) << "pattern\n"
                                                     << hex_dump(c.pattern);
  }
}

TEST(TextTest, TrimLeadingBlanks) {
  struct Case {
    Text t, expected;
  };
  const Case cases[] = {
      {"\tabc", "\tabc"}, {"   ", ""},        {"", ""},           {"  a b ", "a b "},
      {" \n x", "\n x"},  {"\0 a"s, "\0 a"s}, {"\xA0x", "\xA0x"}, {" 46080", "46080"},
  };
  for (const Case& c : cases) EXPECT_BYTES_EQ(c.expected, trim_leading_blanks(c.t));
}

TEST(TextTest, Blanks) {
  EXPECT_BYTES_EQ("   ", blank_text(3));
  EXPECT_BYTES_EQ("", blank_text(0));
  EXPECT_EQ(error_of([] { blank_text(-1); }), error::kIllegalFunctionCall);
}

TEST(TextTest, JoinStopsAtTheLongestText) {
  const Text half(16383, 'a');
  EXPECT_EQ(join(half, Text(16384, 'b')).size(), kMaxTextLength);
  EXPECT_EQ(join(Text(kMaxTextLength, 'a'), "").size(), kMaxTextLength);
  EXPECT_EQ(error_of([&] { join(half, Text(16385, 'b')); }), error::kIllegalFunctionCall);
  EXPECT_EQ(error_of([] { join("", Text(kMaxTextLength + 1, 'b')); }), error::kIllegalFunctionCall);
  EXPECT_BYTES_EQ("HUB42.QWK", join("HUB42", ".QWK"));
  EXPECT_BYTES_EQ("\0a\0"s, join("\0"s, "a\0"s));
  EXPECT_BYTES_EQ("", join("", ""));
}

TEST(TextStoreTest, TakesUpToItsCapacity) {
  TextStore store(10);
  store.take(4);
  store.take(6);
  EXPECT_EQ(store.used(), 10u);
  store.take(0);
  EXPECT_EQ(error_of([&] { store.take(1); }), error::kOutOfStringSpace);
  EXPECT_EQ(store.used(), 10u);  // a refused take takes nothing
}

TEST(TextStoreTest, HugeRequestsStayInRange) {
  TextStore store(10);
  store.take(3);
  EXPECT_EQ(error_of([&] { store.take(std::numeric_limits<std::size_t>::max()); }),
            error::kOutOfStringSpace);
  EXPECT_EQ(store.used(), 3u);
  EXPECT_EQ(TextStore().capacity(), TextStore::kDefaultCapacity);
}

}  // namespace
}  // namespace telvix
