// Texts and the operations on them. A Text is a byte string of 0 to 32767
// characters; NUL is an ordinary character. Positions count from 1, 0 meaning
// not found. Comparison is plain byte equality (operator==), case-sensitive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/letter_case.h"

namespace telvix {

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 32767;

// The first text's characters followed by the second's; RunError 5 when the
// result would exceed kMaxTextLength.
Text join(const Text& first, const Text& second);

// The first n characters (the whole text when n >= length); RunError 5 for n < 0.
Text left_part(const Text& t, std::int32_t n);
// The last n characters (the whole text when n >= length); RunError 5 for n < 0.
Text right_part(const Text& t, std::int32_t n);
// n characters from 1-based position start; fewer when the text ends first, ""
// when start is past the end. RunError 5 for start < 1 or n < 0.
Text middle_part(const Text& t, std::int32_t start, std::int32_t n);

// 1-based position of the first occurrence of pattern in t, or 0. An empty t
// gives 0 (even for an empty pattern); an empty pattern in a non-empty t gives 1.
std::int16_t find_text(const Text& t, const Text& pattern);

// t without its leading blanks (code 32 only; tabs are not blanks).
Text trim_leading_blanks(const Text& t);

// upper_case and upper_case_letter (dos/letter_case.h), the a..z fold, are
// the texts' case rule too: where case must not matter, both sides go
// through upper_case.

// n blanks; RunError 5 for n < 0.
Text blank_text(std::int32_t n);

// The items as a list in words: "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string>& items);

// The text in double quotes, as a message quotes a name or a line. (The
// message is escaped as a whole where it is shown.)
std::string in_quotes(std::string_view text);

}  // namespace telvix
