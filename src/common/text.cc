#include "common/text.h"

#include <cstddef>

#include "common/run_error.h"

namespace telvix {
namespace {

std::size_t count_of(std::int32_t n) {
  if (n < 0) raise_error(error::kIllegalFunctionCall);
  return static_cast<std::size_t>(n);
}

}  // namespace

Text join(const Text& first, const Text& second) {
  if (first.size() + second.size() > kMaxTextLength) raise_error(error::kIllegalFunctionCall);
  Text result;
  result.reserve(first.size() + second.size());
  result += first;
  result += second;
  return result;
}

Text left_part(const Text& t, std::int32_t n) { return t.substr(0, count_of(n)); }

Text right_part(const Text& t, std::int32_t n) {
  const std::size_t count = count_of(n);
  return count >= t.size() ? t : t.substr(t.size() - count);
}

Text middle_part(const Text& t, std::int32_t start, std::int32_t n) {
  if (start < 1) raise_error(error::kIllegalFunctionCall);
  const std::size_t count = count_of(n);
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  if (from >= t.size()) return Text();
  return t.substr(from, count);
}

std::int16_t find_text(const Text& t, const Text& pattern) {
  if (t.empty()) return 0;
  const std::size_t at = t.find(pattern);
  // Texts hold at most 32767 characters, so a position always fits.
  return at == Text::npos ? std::int16_t{0} : static_cast<std::int16_t>(at + 1);
}

Text trim_leading_blanks(const Text& t) {
  const std::size_t first = t.find_first_not_of(' ');
  return first == Text::npos ? Text() : t.substr(first);
}

Text blank_text(std::int32_t n) { return Text(count_of(n), ' '); }

std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace telvix
