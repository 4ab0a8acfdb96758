#include "common/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "testing/test_support.h"

namespace telvix {
namespace {

using namespace std::string_literals;

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kTwoTo53 = 9007199254740992.0;

struct ToNumberCase {
  Text text;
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
    {"40000%", 0, error::kTypeMismatch},
    {"1E400", 0, error::kOverflow},
    {"0046080", 46080, -1},
    // What is skipped and what is ignored.
    {"\t\n 7", 7, -1},
    {"\r7", 7, -1},  // a carriage return is ignored in the decimal form
    {" \r-\r5", -5, -1},
    {"4608\t0", 46080, -1},
    {"4\n6\r0 8 0", 46080, -1},
    {"- 1 2", -12, -1},
    {"12\0"
     "3"s,
     12, -1},  // NUL is an ordinary character and ends the number
    {"\x0B"
     "7",
     0, -1},  // a vertical tab is not skipped
    {"+7", 7, -1},
    {"+-7", 0, -1},
    {"0", 0, -1},
    {"-0", 0, -1},
    {".", 0, -1},
    {"-.5", -0.5, -1},
    {"0.05", 0.05, -1},
    {"100.5", 100.5, -1},
    {"1.2.3", 1.2, -1},  // the second point ends the mantissa
    // Exponents.
    {"1d3", 1000, -1},
    {"2.5D-1", 0.25, -1},
    {"1 e - 2", 0.01, -1},
    {"1E+2", 100, -1},
    {"1e", 1, -1},  // the letter starts an exponent; no digits: 0
    {"1e+", 1, -1},
    {"1ex5", 1, -1},
    {".E5", 0, -1},
    {"0E99999", 0, -1},
    {"1E99999999999999999999", 0, error::kOverflow},
    {"1E-99999999999999999999", 0, -1},
    {"1E-400", 0, -1},
    {"4.9406564584124654E-324", 4.9406564584124654e-324, -1},
    // The 18-digit rule: digits past the 18th count for the magnitude only.
    {"123456789012345678", 123456789012345678.0, -1},
    {"1234567890123456789012", 1.23456789012345678e21, -1},
    {"0.1234567890123456789", 0.123456789012345678, -1},
    {"000000000000000000000000123", 123, -1},
    {"0.000000000000000000000000123", 123e-27, -1},
    // 2^53 + 1 lies halfway between two doubles and goes to the even one. With
    // a 20th digit it would lie above halfway, but that digit is not used.
    {"9007199254740991", 9007199254740991.0, -1},
    {"9007199254740992", kTwoTo53, -1},
    {"9007199254740993", kTwoTo53, -1},
    {"9007199254740993.0001", kTwoTo53, -1},
    {"9007199254740993.01", kTwoTo53 + 2, -1},
    // The largest double, and beyond it. Rounding to the largest double stops
    // at 1.797693134862315807937...E308; the 19th digit here is not used.
    {"1.7976931348623157E308", kLargest, -1},
    {"-1.7976931348623157E308", -kLargest, -1},
    {"1.7976931348623158079E308", kLargest, -1},
    {"1.797693134862315809E308", kLargest, -1},  // above halfway only with its 19th digit
    {"1.79769313486231581E308", 0, error::kOverflow},
    {"1.7976931348623159E308", 0, error::kOverflow},
    {"179769313486231570000E288", kLargest, -1},
    {"1E308", 1e308, -1},
    {"1E309", 0, error::kOverflow},
    {"-1E309", 0, error::kOverflow},
    {"0.1E310", 0, error::kOverflow},
    {"0.001E311", 1e308, -1},
    // Type letters.
    {"12#", 12, -1},
    {"12!", 12, -1},
    {"12.5#", 12.5, -1},
    {"#", 0, -1},
    {"32767%", 32767, -1},
    {"-32768%", -32768, -1},
    {"00032767%", 32767, -1},
    {"32768%", 0, error::kTypeMismatch},
    {"-32769%", 0, error::kTypeMismatch},
    {"1.0%", 0, error::kTypeMismatch},  // not written as a whole number
    {"1.%", 0, error::kTypeMismatch},
    {"1E2%", 0, error::kTypeMismatch},
    {"%", 0, error::kTypeMismatch},
    {"-%", 0, error::kTypeMismatch},
    {"12 %", 12, -1},  // ignored characters before the letter
    {"12x%", 12, -1},  // the letter must come first
    {"2147483647&", 2147483647, -1},
    {"-2147483648&", -2147483648.0, -1},
    {"2147483648&", 0, error::kTypeMismatch},
    {"-2147483649&", 0, error::kTypeMismatch},
    {"1.5&", 0, error::kTypeMismatch},
    {"1E5&", 0, error::kTypeMismatch},
    // The & forms.
    {"&HFFFF", -1, -1},
    {"&H8000", -32768, -1},
    {"&H7FFF", 32767, -1},
    {"&HFFFF&", 65535, -1},
    {"&H8000&", 32768, -1},
    {"&H10000", 65536, -1},
    {"&hfF", 255, -1},
    {" \t&HFF", 255, -1},
    {"&O17", 15, -1},
    {"&o17", 15, -1},
    {"&17", 15, -1},
    {"&178", 15, -1},
    {"&8", 0, -1},
    {"&", 0, -1},  // no digit: 0
    {"&H", 0, -1},
    {"&&", 0, -1},
    {"&HFFFFFFFF", -1, -1},
    {"&H80000000", -2147483648.0, -1},
    {"&H0000000000000001", 1, -1},  // leading zeros do not overflow
    {"&37777777777", -1, -1},
    {"&H100000000", 0, error::kOverflow},  // more than 32 bits: overflow
    {"&40000000000", 0, error::kOverflow},
    {"&H 1", 0, -1},  // nothing is ignored inside the form
    {"&H1 2", 1, -1},
    {"&HG", 0, -1},
    {"&HFFFF%", -1, -1},
    {"&HFFFF#", -1, -1},
    {"&H10000%", 0, error::kTypeMismatch},
    {"&HFFFFFFFF%", 0, error::kTypeMismatch},
    {"&HFFFFFFFF&", -1, -1},
};

TEST(NumberTest, TextToNumber) {
  for (const ToNumberCase& c : kToNumber) {
    SCOPED_TRACE("text\n" + hex_dump(c.text));
    double value = 0;
    EXPECT_EQ(error_of([&] { value = text_to_number(c.text); }), c.error);
    if (c.error == -1) {
      EXPECT_EQ(value, c.value);
      EXPECT_FALSE(std::signbit(value) && value == 0) << "a zero is positive";
    }
  }
}

TEST(NumberTest, ScanningStopsAfter255Characters) {
  struct Case {
    Text text;
    double value;
    int error;
  };
  const Case cases[] = {
      {std::string(254, ' ') + "7", 7, -1},  // leading blanks do not count
      {std::string(254, '0') + "7", 7, -1},
      {std::string(255, '0') + "7", 0, -1},
      {"1" + std::string(253, ' ') + "23", 12, -1},
      {"\r" + std::string(253, '0') + "12", 1, -1},  // ignored characters count
      {"40000" + std::string(249, ' ') + "%", 0, error::kTypeMismatch},
      {"40000" + std::string(250, ' ') + "%", 40000, -1},  // the letter is not seen
      {"1E" + std::string(252, ' ') + "5", 100000, -1},
      {"1E" + std::string(253, ' ') + "5", 1, -1},
      {"&H" + std::string(254, '0') + "F", 15, -1},  // counted after the prefix
      {"&H" + std::string(255, '0') + "F", 0, -1},
      {"&H" + std::string(255, '0') + "%", 0, -1},
      {"&" + std::string(248, '0') + "200000%", 0, error::kTypeMismatch},
      {"&" + std::string(249, '0') + "200000%", 65536, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text of " + std::to_string(c.text.size()) +
                 " characters: " + c.text.substr(0, 3) + "..." + c.text.substr(c.text.size() - 3));
    double value = 0;
    EXPECT_EQ(error_of([&] { value = text_to_number(c.text); }), c.error);
    if (c.error == -1) {
      EXPECT_EQ(value, c.value);
    }
  }
}

struct NumberTextCase {
  double value;
  Text text;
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
    {2.0 / 3.0, " .6666666666666666"},
    {1e16, " 1D+16"},
    {1.5e20, " 1.5D+20"},
    {-1.5e20, "-1.5D+20"},
    {1.234e-16, " 1.234D-16"},
    {1e100, " 1D+100"},
    {1e-100, " 1D-100"},
    {100, " 100"},
    {0.1, " .1"},
    {0.001, " .001"},
    {123.456, " 123.456"},
    {1e15, " 1000000000000000"},
    {999999999999999.0, " 999999999999999"},
    {9999999999999998.0, " 9999999999999998"},
    {9999999999999999.0, " 1D+16"},  // 16 digits, rounded
    {kTwoTo53, " 9007199254740992"},
    {12345678901234567.0, " 1.234567890123457D+16"},
    {2147483647, " 2147483647"},
    {-2147483648.0, "-2147483648"},
    {-32768, "-32768"},
    {1e-16, " .0000000000000001"},
    {1.5e-15, " .0000000000000015"},
    {1.5e-16, " 1.5D-16"},
    {1e-17, " 1D-17"},
    {0.1234567890123456789, " .1234567890123457"},
    {123456789.125, " 123456789.125"},
    {1125899906842624.5, " 1125899906842624"},  // halfway: to the even digit
    {1125899906842625.5, " 1125899906842626"},
    {kLargest, " 1.797693134862316D+308"},
    {-kLargest, "-1.797693134862316D+308"},
    {4.9406564584124654e-324, " 4.940656458412465D-324"},
};

TEST(NumberTest, NumberText) {
  for (const NumberTextCase& c : kNumberText) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value);
    EXPECT_BYTES_EQ(c.text, number_text(c.value));
  }
  EXPECT_BYTES_EQ(" 46080 ", console_number(46080));
  EXPECT_BYTES_EQ("-7 ", console_number(-7));
  EXPECT_BYTES_EQ(" 0 ", console_number(-0.0));
  EXPECT_BYTES_EQ("0", trim_leading_blanks(number_text(text_to_number("0000"))));
  EXPECT_BYTES_EQ(" 46080", number_text(text_to_number("0046080")));
}

TEST(NumberTest, NumberTextOfNoNumberIsAnOverflow) {
  EXPECT_EQ(error_of([] { number_text(kInfinity); }), error::kOverflow);
  EXPECT_EQ(error_of([] { number_text(-kInfinity); }), error::kOverflow);
  EXPECT_EQ(error_of([] { console_number(std::numeric_limits<double>::quiet_NaN()); }),
            error::kOverflow);
}

TEST(NumberTest, NumberTextReadsBack) {
  for (double x : {46080.0, -0.25, 1.5e20, 1.234e-16, 1e100, 123456.789, 2147483647.0}) {
    EXPECT_EQ(text_to_number(number_text(x)), x) << number_text(x);
  }
}

// The rounding of one real by both functions: the result, or the RunError.
struct RoundCase {
  double value;
  std::int32_t integer;  // round_to_integer, when integer_error is -1
  int integer_error;
  std::int32_t long_value;  // round_to_long, when long_error is -1
  int long_error;
};

const RoundCase kRounding[] = {
    {2.5, 2, -1, 2, -1},
    {3.5, 4, -1, 4, -1},
    {-2.5, -2, -1, -2, -1},
    {0.5, 0, -1, 0, -1},
    {1.5, 2, -1, 2, -1},
    {-0.5, 0, -1, 0, -1},
    {-0.0, 0, -1, 0, -1},
    {4.9406564584124654e-324, 0, -1, 0, -1},
    {2.4999999999999996, 2, -1, 2, -1},
    {2.5000000000000004, 3, -1, 3, -1},
    {-1.5, -2, -1, -2, -1},
    {32767.4, 32767, -1, 32767, -1},
    {32767.5, 0, error::kOverflow, 32768, -1},
    {-32768.5, -32768, -1, -32768, -1},
    {-32768.6, 0, error::kOverflow, -32769, -1},
    {-32769, 0, error::kOverflow, -32769, -1},
    {40000, 0, error::kOverflow, 40000, -1},
    {198213, 0, error::kOverflow, 198213, -1},
    {2147483646.5, 0, error::kOverflow, 2147483646, -1},
    {2147483647.4, 0, error::kOverflow, 2147483647, -1},
    {2147483647.5, 0, error::kOverflow, 0, error::kOverflow},
    {-2147483648.5, 0, error::kOverflow, -2147483647 - 1, -1},
    {-2147483648.6, 0, error::kOverflow, 0, error::kOverflow},
    {-2147483649.0, 0, error::kOverflow, 0, error::kOverflow},
    {1e300, 0, error::kOverflow, 0, error::kOverflow},
    {-kLargest, 0, error::kOverflow, 0, error::kOverflow},
    {kInfinity, 0, error::kOverflow, 0, error::kOverflow},
    {-kInfinity, 0, error::kOverflow, 0, error::kOverflow},
    {std::numeric_limits<double>::quiet_NaN(), 0, error::kOverflow, 0, error::kOverflow},
};

TEST(NumberTest, Rounding) {
  for (const RoundCase& c : kRounding) {
    SCOPED_TRACE(::testing::Message() << "value " << std::hexfloat << c.value << " ("
                                      << std::defaultfloat << c.value << ")");
    std::int16_t integer = 0;
    EXPECT_EQ(error_of([&] { integer = round_to_integer(c.value); }), c.integer_error);
    if (c.integer_error == -1) {
      EXPECT_EQ(integer, c.integer);
    }
    std::int32_t long_value = 0;
    EXPECT_EQ(error_of([&] { long_value = round_to_long(c.value); }), c.long_error);
    if (c.long_error == -1) {
      EXPECT_EQ(long_value, c.long_value);
    }
  }
}

}  // namespace
}  // namespace telvix
