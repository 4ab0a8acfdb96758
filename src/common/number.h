// Numbers read from text and written as text, and the rounding of reals to the
// record integers.
#pragma once

#include <cstdint>
#include <optional>

#include "common/text.h"

namespace telvix {

// The number at the start of t (blanks inside numbers ignored, E/D exponents,
// 18 significant digits, "%"/"&"/"#"/"!" type letters, "&H"/"&O" forms); 0 when
// there is none. RunError 6 beyond the 64-bit real range, 13 for a type letter
// the value does not fit.
double text_to_number(const Text& t);
// The same reading without raising: `*failure` takes the RunError number
// (6 or 13) that text_to_number would raise, 0 when it reads.
double number_or_failure(const Text& t, std::int16_t* failure);

// A sign position ("-" or a blank) followed by at most 16 significant digits,
// in plain form or with a "D" exponent.
Text number_text(double x);

// number_text(x) followed by one blank: every number shown on the console.
Text console_number(double x);

// Nearest integer, halves to even. RunError 6 outside the 16-bit range.
std::int16_t round_to_integer(double x);
// Nearest integer, halves to even. RunError 6 outside the 32-bit range.
std::int32_t round_to_long(double x);
// The same roundings without raising: nullopt where they raise.
std::optional<std::int16_t> nearest_integer(double x);
std::optional<std::int32_t> nearest_long(double x);

// The bounds of the 16-bit and 32-bit integers, as reals.
inline constexpr double kLargestInteger = 32767.0;
inline constexpr double kSmallestInteger = -32768.0;
inline constexpr double kLargestLong = 2147483647.0;
inline constexpr double kSmallestLong = -2147483648.0;

// The value as a 32-bit real, as loop counters and limits hold it.
inline float to_single(double x) { return static_cast<float>(x); }

}  // namespace telvix
