// text_to_number and number_text. Any text reads as a finite number or raises
// RunError 6 or 13; any finite number writes as a sign position and at most
// 16 significant digits, reads back without failing (unless the 16 digits
// round it past the largest double) to a number that writes as the same text
// (or, at a power of ten, as a text that is then stable).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "common/number.h"
#include "common/text.h"
#include "fuzz_support.h"

namespace telvix {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string value_text(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

// The form of number_text: the sign position, then either plain digits with
// at most one point, or d[.ddd]D+XX / D-XXX. Returns the significant digits.
std::string digits_of_form(const Text& t, double x) {
  FUZZ_REQUIRE(t.size() >= 2, quoted(t));
  FUZZ_REQUIRE(t[0] == (x < 0 ? '-' : ' '), quoted(t) + " for " + value_text(x));
  const std::size_t letter = t.find('D');
  const std::string mantissa =
      t.substr(1, letter == std::string::npos ? std::string::npos : letter - 1);
  std::string digits;
  int points = 0;
  for (char c : mantissa) {
    if (c == '.') {
      ++points;
    } else {
      FUZZ_REQUIRE(is_digit(c), quoted(t));
      digits += c;
    }
  }
  FUZZ_REQUIRE(points <= 1 && !digits.empty(), quoted(t));
  if (letter != std::string::npos) {
    // Exponent form: one digit before the point, the sign and 2 or 3 digits.
    FUZZ_REQUIRE(mantissa.size() == 1 || (mantissa.size() > 2 && mantissa[1] == '.'), quoted(t));
    const std::string exponent = t.substr(letter + 1);
    FUZZ_REQUIRE(exponent.size() == 3 || exponent.size() == 4, quoted(t));
    FUZZ_REQUIRE(exponent[0] == '+' || exponent[0] == '-', quoted(t));
    for (std::size_t i = 1; i < exponent.size(); ++i)
      FUZZ_REQUIRE(is_digit(exponent[i]), quoted(t));
  }
  if (points == 1) {
    // Digits behind a point end in no zero; a plain fraction has no "0" before it.
    FUZZ_REQUIRE(mantissa.back() != '0', quoted(t));
    FUZZ_REQUIRE(letter != std::string::npos || mantissa[0] != '0', quoted(t));
  }
  const std::size_t first = digits.find_first_not_of('0');
  FUZZ_REQUIRE(first != std::string::npos, quoted(t));
  std::string significant = digits.substr(first);
  while (letter == std::string::npos && points == 0 && significant.size() > 1 &&
         significant.back() == '0') {
    significant.pop_back();  // a whole number's trailing zeros are not significant
  }
  return significant;
}

void check_round_trip(double x) {
  Text t;
  FUZZ_REQUIRE(error_of([&] { t = number_text(x); }) == -1, value_text(x));
  FUZZ_REQUIRE(console_number(x) == t + " ", quoted(t));
  if (x == 0) {
    FUZZ_REQUIRE(t == " 0", quoted(t));
    return;
  }
  FUZZ_REQUIRE(digits_of_form(t, x).size() <= 16, quoted(t));

  // Whole numbers below 10^16 are written exactly, as their digits.
  const double magnitude = std::fabs(x);
  if (magnitude < 1e16 && std::floor(magnitude) == magnitude) {
    const std::string digits = std::to_string(static_cast<long long>(magnitude));
    FUZZ_REQUIRE(t.substr(1) == digits, quoted(t) + " for " + value_text(x));
  }

  double y = 0;
  const int failure = error_of([&] { y = text_to_number(t); });
  if (failure == error::kOverflow) {
    // Only 16 digits that round the magnitude past the largest double.
    FUZZ_REQUIRE(magnitude > 1.797693134862315e308, quoted(t));
    return;
  }
  FUZZ_REQUIRE(failure == -1, quoted(t) + " raised " + std::to_string(failure));
  FUZZ_REQUIRE(std::fabs(y - x) <= magnitude * 1e-15 + 1e-322,
               quoted(t) + " reads back as " + value_text(y) + ", not " + value_text(x));
  // The text of what was read back is a fixed point: reading it and writing
  // it again changes nothing. It is t itself, except where t is a power of
  // ten that lies half-way between two doubles (1D+23): 16 digits cannot
  // tell every double apart.
  Text again;
  FUZZ_REQUIRE(error_of([&] { again = number_text(y); }) == -1, value_text(y));
  double z = 0;
  FUZZ_REQUIRE(error_of([&] { z = text_to_number(again); }) == -1, quoted(again));
  FUZZ_REQUIRE(number_text(z) == again,
               quoted(t) + " became " + quoted(again) + ", then " + quoted(number_text(z)));
  if (again != t) {
    const std::string digits = digits_of_form(t, x);
    FUZZ_REQUIRE(digits == "1" && std::fabs(z - x) <= magnitude * 1e-15,
                 quoted(t) + " became " + quoted(again));
  }
}

}  // namespace
}  // namespace telvix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telvix;
  const Text text(reinterpret_cast<const char*>(data), size);

  double value = 0;
  const int failure = error_of([&] { value = text_to_number(text); });
  FUZZ_REQUIRE(failure == -1 || failure == error::kOverflow || failure == error::kTypeMismatch,
               quoted(text) + " raised " + std::to_string(failure));
  if (failure == -1) {
    FUZZ_REQUIRE(std::isfinite(value), quoted(text));
    // Plain digits, at most 18 of them, are the number they spell.
    bool plain = !text.empty() && text.size() <= 18;
    for (char c : text) plain = plain && c >= '0' && c <= '9';
    if (plain) FUZZ_REQUIRE(value == std::strtod(text.c_str(), nullptr), quoted(text));
    check_round_trip(value);
  }

  // The first eight bytes as a double, whatever their bits.
  if (size >= sizeof(double)) {
    double x;
    std::memcpy(&x, data, sizeof x);
    if (std::isfinite(x)) {
      check_round_trip(x);
    } else {
      FUZZ_REQUIRE(error_of([&] { number_text(x); }) == error::kOverflow, "non-finite");
    }
  }
  return 0;
}
