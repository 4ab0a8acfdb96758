#include "common/data_lines.h"

#include <optional>

#include "common/file_channel.h"

namespace telvix {

std::vector<std::string> data_lines(std::string_view data, std::size_t* first_odd_end) {
  *first_odd_end = 0;
  // The rules drop a line's NULs in place: they work on a copy.
  std::string bytes(data);
  std::vector<std::string> lines;
  HeldLines held(bytes.data(), bytes.size(), DosName{});
  while (!held.at_end()) {
    RunError refused;
    const std::optional<std::string_view> line = held.next(&refused);
    if (!line) break;
    lines.emplace_back(*line);
    if (*first_odd_end != 0) continue;
    // A line ends at a CR, which takes the LF after it along, or at the end
    // of the data; an LF stays in its line.
    const std::size_t end = held.position();
    const bool cr_alone = end < data.size() && data[end - 1] == '\r';
    if (cr_alone || line->find('\n') != std::string_view::npos) *first_odd_end = lines.size();
  }
  return lines;
}

}  // namespace telvix
