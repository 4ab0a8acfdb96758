#include "common/number.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/run_error.h"

namespace telvix {
namespace {

// Only so many characters of a number text are looked at.
constexpr std::size_t kScanLimit = 255;
// Only the first 18 significant digits of a mantissa are used.
constexpr std::size_t kSignificantDigits = 18;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters the decimal form skips wherever they stand.
bool is_ignored(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Applies a type letter that follows a number: the RunError number it calls
// for, 0 for none. `whole` tells whether the number was written as a whole
// number (sign and digits only).
std::int16_t type_letter_failure(char letter, bool whole, double value) {
  if (letter == '%') {
    if (!whole || value < -32768.0 || value > 32767.0) return error::kTypeMismatch;
  } else if (letter == '&') {
    if (!whole || value < -2147483648.0 || value > 2147483647.0) return error::kTypeMismatch;
  }
  // "#" and "!" are accepted and change nothing; anything else is not a type letter.
  return 0;
}

// The "&H", "&O" and "&" forms, from the character after the "&". Nothing is
// skipped inside them. A form with no digit is 0; one with more digits than
// 32 bits hold overflows.
double hex_or_octal_number(const Text& t, std::size_t i, std::int16_t* failure) {
  unsigned base = 8;
  if (i < t.size() && upper_case_letter(t[i]) == 'H') {
    base = 16;
    ++i;
  } else if (i < t.size() && upper_case_letter(t[i]) == 'O') {
    ++i;
  }
  const std::size_t end = std::min(t.size(), i + kScanLimit);
  std::uint64_t value = 0;
  for (; i < end; ++i) {
    const char c = upper_case_letter(t[i]);
    unsigned digit;
    if (c >= '0' && c <= '7') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && (c == '8' || c == '9')) {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) {
      *failure = error::kOverflow;
      return 0;
    }
  }
  const char letter = i < end ? t[i] : '\0';
  if (value <= 0xFFFF && letter != '&') {
    // A 16-bit integer: &HFFFF is -1.
    return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
  }
  if (letter == '%') *failure = error::kTypeMismatch;
  return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace

double number_or_failure(const Text& t, std::int16_t* failure) {
  *failure = 0;
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n')) ++i;
  if (i < t.size() && t[i] == '&') return hex_or_octal_number(t, i + 1, failure);

  const std::size_t end = std::min(t.size(), i + kScanLimit);
  auto skip_ignored = [&] {
    while (i < end && is_ignored(t[i])) ++i;
  };

  skip_ignored();
  bool negative = false;
  if (i < end && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }

  // The mantissa: its significant digits, and how many digits stand before
  // the point once leading zeros are dropped.
  std::string significant;
  long before_point = 0;
  bool any_digit = false;
  bool point = false;
  for (;;) {
    skip_ignored();
    if (i >= end) break;
    const char c = t[i];
    if (is_digit(c)) {
      any_digit = true;
      if (significant.empty() && c == '0') {
        if (point) --before_point;  // a zero after the point shifts the digits that follow
      } else {
        if (significant.size() < kSignificantDigits) significant.push_back(c);
        if (!point) ++before_point;
      }
      ++i;
    } else if (c == '.' && !point) {
      point = true;
      ++i;
    } else {
      break;
    }
  }

  bool exponent_letter = false;
  long exponent = 0;
  skip_ignored();
  if (i < end && (upper_case_letter(t[i]) == 'E' || upper_case_letter(t[i]) == 'D')) {
    exponent_letter = true;
    ++i;
    skip_ignored();
    bool exponent_negative = false;
    if (i < end && (t[i] == '+' || t[i] == '-')) {
      exponent_negative = t[i] == '-';
      ++i;
    }
    for (;;) {
      skip_ignored();
      if (i >= end || !is_digit(t[i])) break;
      // Far beyond the range of a double either way; kept bounded.
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }

  skip_ignored();
  const char letter = i < end ? t[i] : '\0';
  const bool whole = any_digit && !point && !exponent_letter;

  double value = 0.0;
  if (!significant.empty()) {
    // significant x 10^(before_point - digits kept + exponent), rounded once
    // to the nearest double by the library's correctly rounded conversion.
    const long scale = before_point - static_cast<long>(significant.size()) + exponent;
    const std::string decimal = significant + "e" + std::to_string(scale);
    errno = 0;
    value = std::strtod(decimal.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(value)) {
      *failure = error::kOverflow;
      return 0;
    }
    if (negative) value = -value;
  }
  *failure = type_letter_failure(letter, whole, value);
  return value;
}

double text_to_number(const Text& t) {
  std::int16_t failure = 0;
  const double value = number_or_failure(t, &failure);
  if (failure != 0) raise_error(failure);
  return value;
}

Text number_text(double x) {
  // No number read from text is infinite; a value that left the range of a
  // double is an overflow, not a number to show or record.
  if (!std::isfinite(x)) raise_error(error::kOverflow);
  if (x == 0.0) return " 0";
  Text result(1, x < 0 ? '-' : ' ');

  // 16 significant digits, d.ddddddddddddddde+XX, correctly rounded by the
  // C library; a magnitude exactly halfway goes to the even 16th digit.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15e", std::fabs(x));
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (is_digit(*p)) digits.push_back(*p);
  }
  const long leading_exponent = std::strtol(p + 1, nullptr, 10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const long k = static_cast<long>(digits.size());
  const long e = leading_exponent - k + 1;  // magnitude = digits x 10^e

  if (e >= -16 && e <= 16 && k + e <= 16) {
    if (e >= 0) {
      result += digits;
      result.append(static_cast<std::size_t>(e), '0');
    } else if (k + e >= 1) {
      result += digits.substr(0, static_cast<std::size_t>(k + e));
      result += '.';
      result += digits.substr(static_cast<std::size_t>(k + e));
    } else {
      result += '.';
      result.append(static_cast<std::size_t>(-(k + e)), '0');
      result += digits;
    }
    return result;
  }

  result += digits[0];
  if (k > 1) {
    result += '.';
    result += digits.substr(1);
  }
  result += 'D';
  result += leading_exponent < 0 ? '-' : '+';
  const long magnitude = leading_exponent < 0 ? -leading_exponent : leading_exponent;
  if (magnitude < 10) result += '0';
  result += std::to_string(magnitude);
  return result;
}

Text console_number(double x) { return number_text(x) + " "; }

std::optional<std::int16_t> nearest_integer(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  const double r = std::nearbyint(x);  // the default rounding mode: halves to even
  if (r < kSmallestInteger || r > kLargestInteger) return std::nullopt;
  return static_cast<std::int16_t>(r);
}

std::optional<std::int32_t> nearest_long(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  const double r = std::nearbyint(x);
  if (r < kSmallestLong || r > kLargestLong) return std::nullopt;
  return static_cast<std::int32_t>(r);
}

std::int16_t round_to_integer(double x) {
  const std::optional<std::int16_t> rounded = nearest_integer(x);
  if (!rounded) raise_error(error::kOverflow);
  return *rounded;
}

std::int32_t round_to_long(double x) {
  const std::optional<std::int32_t> rounded = nearest_long(x);
  if (!rounded) raise_error(error::kOverflow);
  return *rounded;
}

}  // namespace telvix
