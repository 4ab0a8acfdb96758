// Packet ids by their upper-cased text, to find at once every id that stands
// right before a place in an upper-cased text (the dot of a ".QWK" or ".REP"):
// one look-up for each length the ids have, not one for each id.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/text.h"

namespace telvix {

class PacketIdIndex {
 public:
  explicit PacketIdIndex(const std::vector<Text>& packet_ids) {
    for (std::size_t i = 0; i < packet_ids.size(); ++i) {
      const Text id = upper_case(packet_ids[i]);
      if (std::find(lengths_.begin(), lengths_.end(), id.size()) == lengths_.end()) {
        lengths_.push_back(id.size());
      }
      by_text_[id].push_back(i);
    }
  }

  // Calls `visit(i)` for each id, by its index, that `upper` holds right
  // before `at`: the ids of one text each.
  template <typename Visit>
  void ids_ending_at(std::string_view upper, std::size_t at, Visit&& visit) const {
    for (const std::size_t length : lengths_) {
      if (length > at) continue;
      const auto found = by_text_.find(Text(upper.substr(at - length, length)));
      if (found == by_text_.end()) continue;
      for (const std::size_t i : found->second) visit(i);
    }
  }

 private:
  std::unordered_map<Text, std::vector<std::size_t>> by_text_;
  std::vector<std::size_t> lengths_;  // of the ids, each once
};

}  // namespace telvix
