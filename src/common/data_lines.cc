#include "common/data_lines.h"

#include <utility>

namespace telvix {

std::vector<std::string> data_lines(std::string_view data, std::size_t* first_odd_end) {
  *first_odd_end = 0;
  std::vector<std::string> lines;
  std::string line;
  const auto odd_end = [&] {
    if (*first_odd_end == 0) *first_odd_end = lines.size() + 1;
  };
  // As a call reads lines: a CR right after an LF is an ordinary character.
  bool after_line_feed = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\r' && !after_line_feed) {
      if (i + 1 < data.size() && data[i + 1] == '\n') {
        ++i;
      } else if (i + 1 < data.size()) {
        odd_end();
      }
      lines.push_back(std::move(line));
      line.clear();
    } else if (c == '\n') {
      odd_end();
      line.push_back(c);
    } else if (c != '\0') {
      line.push_back(c);
    }
    after_line_feed = c == '\n';
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace telvix
