#include "check/log_names.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace telvix {

std::vector<bool> packet_ids_named(const TransferLog& log, const std::vector<Text>& packet_ids) {
  // Each id by its upper-cased text; the ids of one text share its answer.
  std::unordered_map<Text, std::vector<std::size_t>> by_text;
  std::vector<std::size_t> lengths;  // of the ids, each once
  for (std::size_t i = 0; i < packet_ids.size(); ++i) {
    const Text id = upper_case(packet_ids[i]);
    if (std::find(lengths.begin(), lengths.end(), id.size()) == lengths.end()) {
      lengths.push_back(id.size());
    }
    by_text[id].push_back(i);
  }
  std::vector<bool> named(packet_ids.size(), false);
  const auto name = [&](std::string_view id) {
    const auto found = by_text.find(Text(id));
    if (found == by_text.end()) return;
    for (const std::size_t i : found->second) named[i] = true;
    by_text.erase(found);
  };
  // Every ".QWK" and ".REP" of a line: each id that ends right before it.
  for (const std::string_view line : log.lines) {
    if (by_text.empty()) break;
    const Text upper = upper_case(Text(line));
    for (std::size_t at = upper.find('.'); at != Text::npos; at = upper.find('.', at + 1)) {
      const std::string_view extension = std::string_view(upper).substr(at, 4);
      if (extension != ".QWK" && extension != ".REP") continue;
      for (const std::size_t length : lengths) {
        if (length <= at) name(std::string_view(upper).substr(at - length, length));
      }
    }
  }
  return named;
}

}  // namespace telvix
