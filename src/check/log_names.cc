/*
 * Folds each log line to upper case once, then asks a PacketIdIndex at each dot that opens a .QWK
 * or .REP which ids end there, and stops early once all ids are named.
 */
#include "check/log_names.h"

#include <cstddef>
#include <string_view>

#include "check/packet_id_index.h"

namespace telvix {

std::vector<bool> packet_ids_named(const TransferLog& log, const std::vector<Text>& packet_ids) {
  const PacketIdIndex index(packet_ids);
  std::vector<bool> named(packet_ids.size(), false);
  std::size_t left = packet_ids.size();
  const auto name = [&](std::size_t i) {
    // An id may turn up many times, but `left` must drop once for each id.
    if (named[i]) return;
    named[i] = true;
    --left;
  };
  // Every ".QWK" and ".REP" of a line: each id that ends right before it.
  for (const std::string_view line : log.lines) {
    if (left == 0) break;
    const Text upper = upper_case(Text(line));
    for (std::size_t at = upper.find('.'); at != Text::npos; at = upper.find('.', at + 1)) {
      const std::string_view extension = std::string_view(upper).substr(at, 4);
      if (extension != ".QWK" && extension != ".REP") continue;
      index.ids_ending_at(upper, at, name);
    }
  }
  return named;
}

}  // namespace telvix
