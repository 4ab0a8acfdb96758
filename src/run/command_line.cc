#include "run/command_line.h"

namespace telvix {

Text command_tail_of(const std::vector<std::string>& arguments) {
  Text tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  return tail;
}

Text command_line_text(const Text& command_tail) {
  // The tail ends at its first carriage return or NUL.
  std::size_t end = command_tail.find_first_of(Text("\r\0", 2));
  Text tail = command_tail.substr(0, end);
  std::size_t start = tail.find_first_not_of(' ');
  return start == Text::npos ? Text() : upper_case(tail.substr(start));
}

std::optional<CommandLine> split_command_line(const Text& text) {
  if (text.size() <= 2) return std::nullopt;
  // The character before the letter is normally the blank between the two
  // parts; it is never examined.
  CommandLine line;
  line.network_name = text.substr(0, text.size() - 2);
  switch (text.back()) {
    case 'D':
      line.direction = Direction::kDown;
      break;
    case 'U':
      line.direction = Direction::kUp;
      break;
    case 'B':
      line.direction = Direction::kBoth;
      break;
    default:
      return std::nullopt;
  }
  return line;
}

}  // namespace telvix
