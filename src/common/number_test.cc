#include "common/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/test_support.h"

namespace telvix {
namespace {

struct ToNumberCase {
  const char* text;
  double value;  // when error is -1
  int error;
};

// One line per case: the text and the number it reads as, or the RunError.
const ToNumberCase kToNumber[] = {
    {"", 0, -1},
    {"abc", 0, -1},
    {"46080 ", 46080, -1},
    {"  -12.5e1xyz", -125, -1},
    {"1 2 3", 123, -1},
    {".5", 0.5, -1},
    {"12abc", 12, -1},
    {"1,000", 1, -1},
    {"-", 0, -1},
    {"E5", 0, -1},
    {"&HFF", 255, -1},
    {"12%", 12, -1},
    {"40000%", 0, 13},
    {"1E400", 0, 6},
    {"0046080", 46080, -1},
    {"\t\n 7", 7, -1},
    {"\r7", 7, -1},          // a carriage return counts as ignored, not skipped
    {"4608\t0", 46080, -1},  // tabs inside the number are ignored
    {"- 1 2", -12, -1},
    {"1d3", 1000, -1},
    {"2.5D-1", 0.25, -1},
    {"1e", 1, -1},  // the letter starts an exponent; no digits: 0
    {"1e+", 1, -1},
    {"1.2.3", 1.2, -1},  // the second point ends the mantissa
    {"+7", 7, -1},
    {"0", 0, -1},
    {"-0", 0, -1},
    // The 18-digit rule: digits past the 18th count for the magnitude only.
    {"123456789012345678", 123456789012345678.0, -1},
    {"1234567890123456789", 1234567890123456780.0, -1},
    {"0.1234567890123456789", 0.123456789012345678, -1},
    {"000000000000000000000000123", 123, -1},
    // Whole numbers below 2^53 are exact; 2^53 + 1 is not a double.
    {"9007199254740991", 9007199254740991.0, -1},
    {"9007199254740993", 9007199254740992.0, -1},
    // The largest double, and beyond it.
    {"1.7976931348623157E308", 1.7976931348623157e308, -1},
    {"1.7976931348623159E308", 0, 6},
    {"1E308", 1e308, -1},
    {"1E309", 0, 6},
    {"-1E309", 0, 6},
    {"1E-400", 0, -1},
    // Type letters.
    {"12#", 12, -1},
    {"12!", 12, -1},
    {"12.5#", 12.5, -1},
    {"32767%", 32767, -1},
    {"-32768%", -32768, -1},
    {"32768%", 0, 13},
    {"1.0%", 0, 13},  // not written as a whole number
    {"1E2%", 0, 13},
    {"%", 0, 13},
    {"2147483647&", 2147483647, -1},
    {"-2147483648&", -2147483648.0, -1},
    {"2147483648&", 0, 13},
    {"12 %", 12, -1},  // blanks before the letter are skipped
    // The & forms.
    {"&HFFFF", -1, -1},
    {"&H8000", -32768, -1},
    {"&HFFFF&", 65535, -1},
    {"&H10000", 65536, -1},
    {"&hff", 255, -1},
    {"&O17", 15, -1},
    {"&17", 15, -1},
    {"&", 0, -1},
    {"&H", 0, -1},
    {"&HFFFFFFFF", -1, -1},
    {"&H100000000", 0, 6},
    {"&H 1", 0, -1},  // nothing is ignored inside the form
    {"&H10000%", 0, 13},
};

TEST(NumberTest, TextToNumber) {
  for (const ToNumberCase& c : kToNumber) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    double value = 0;
    EXPECT_EQ(error_of([&] { value = text_to_number(c.text); }), c.error);
    if (c.error == -1) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(NumberTest, ScanningStopsAfter255Characters) {
  EXPECT_EQ(text_to_number(std::string(254, ' ') + "7"), 7);
  EXPECT_EQ(text_to_number(std::string(254, '0') + "7"), 7);
  EXPECT_EQ(text_to_number(std::string(255, '0') + "7"), 0);
  EXPECT_EQ(text_to_number("   " + std::string(255, '0') + "7"), 0);  // counted after the skip
}

struct NumberTextCase {
  double value;
  const char* text;
};

const NumberTextCase kNumberText[] = {
    {0, " 0"},
    {-0.0, " 0"},
    {46080, " 46080"},
    {-46080, "-46080"},
    {1234.5, " 1234.5"},
    {0.5, " .5"},
    {-0.25, "-.25"},
    {1.0 / 3.0, " .3333333333333333"},
    {1e16, " 1D+16"},
    {1.5e20, " 1.5D+20"},
    {1.234e-16, " 1.234D-16"},
    {1e100, " 1D+100"},
    {9999999999999999.0, " 1D+16"},  // 16 digits, rounded
    {999999999999999.0, " 999999999999999"},
    {2147483647, " 2147483647"},
    {-32768, "-32768"},
    {0.001, " .001"},
    {1e-16, " .0000000000000001"},
    {1e-17, " 1D-17"},
    {123456789.125, " 123456789.125"},
    {1.7976931348623157e308, " 1.797693134862316D+308"},
};

TEST(NumberTest, NumberText) {
  for (const NumberTextCase& c : kNumberText) {
    EXPECT_EQ(number_text(c.value), c.text) << "value " << c.value;
  }
  EXPECT_EQ(console_number(46080), " 46080 ");
  EXPECT_EQ(console_number(-7), "-7 ");
  EXPECT_EQ(console_number(0), " 0 ");
}

TEST(NumberTest, NumberTextReadsBack) {
  for (double x : {46080.0, -0.25, 1.5e20, 1.234e-16, 1e100, 123456.789}) {
    EXPECT_EQ(text_to_number(number_text(x)), x) << number_text(x);
  }
}

struct RoundCase {
  double value;
  int integer;  // round_to_integer, or the error
  int integer_error;
};

const RoundCase kRounding[] = {
    {2.5, 2, -1},           {3.5, 4, -1},    {-2.5, -2, -1},  {0.5, 0, -1},         {1.5, 2, -1},
    {-0.5, 0, -1},          {2.4999, 2, -1}, {2.5001, 3, -1}, {32767.4, 32767, -1}, {32767.5, 0, 6},
    {-32768.5, -32768, -1}, {-32769, 0, 6},  {40000, 0, 6},
};

TEST(NumberTest, RoundToInteger) {
  for (const RoundCase& c : kRounding) {
    std::int16_t result = 0;
    EXPECT_EQ(error_of([&] { result = round_to_integer(c.value); }), c.integer_error) << c.value;
    if (c.integer_error == -1) {
      EXPECT_EQ(result, c.integer) << c.value;
    }
  }
  EXPECT_EQ(error_of([] { round_to_integer(std::numeric_limits<double>::quiet_NaN()); }), 6);
  EXPECT_EQ(error_of([] { round_to_integer(std::numeric_limits<double>::infinity()); }), 6);
}

TEST(NumberTest, RoundToLong) {
  EXPECT_EQ(round_to_long(2147483646.5), 2147483646);
  EXPECT_EQ(round_to_long(2147483647.4), 2147483647);
  EXPECT_EQ(error_of([] { round_to_long(2147483647.5); }), 6);
  EXPECT_EQ(round_to_long(-2147483648.5), -2147483648);
  EXPECT_EQ(error_of([] { round_to_long(-2147483649.0); }), 6);
  EXPECT_EQ(round_to_long(198213.0), 198213);
  EXPECT_EQ(error_of([] { round_to_long(-std::numeric_limits<double>::infinity()); }), 6);
}

}  // namespace
}  // namespace telvix
