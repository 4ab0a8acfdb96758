// How a message stands on a person's screen: one line, or, where it is longer
// than the terminal is wide, broken at blanks into rows that each begin with
// the lead, the rows after the first with two blanks more, as a hint of git's
// reads. A command to paste is never broken. Redirected output keeps one line
// a message, so that scripts can read it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace telvix {

// The width to use when a terminal's width cannot be told.
inline constexpr std::size_t kDefaultTerminalWidth = 80;

struct MessageLine {
  std::string text;
  // Stands at the end, after a blank, on one row whatever its length.
  std::string unbroken;

  bool operator==(const MessageLine&) const = default;
};

// The message as rows, each ended by a line feed: `lead` (for instance
// "telvix: ") and the text on one row when `width` is 0 (no terminal) or
// the whole fits in it; otherwise broken at blanks so that no row passes
// `width` columns where a break can prevent it.
std::string message_rows(std::string_view lead, const MessageLine& line, std::size_t width);

}  // namespace telvix
