// For tests and fuzzing only: the newest-first search for the packets written
// out step by step, over lines given as texts, with the step-by-step cuts and
// the text operations themselves. search_packets passes over the parts of a
// line that cannot hold a name and copies figures only where they last; it
// must agree with this, capture for capture and failure for failure.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "common/direction.h"
#include "common/text.h"
#include "testing/dissect_line_reference.h"
#include "transferlog/packet_search.h"

namespace telvix {

inline std::optional<PacketCaptures> reference_search(const std::vector<Text>& lines,
                                                      RecordedPackets recorded,
                                                      const Text& packet_id) {
  PacketCaptures captures;
  // Each capture that has not found its packet takes the position of its name
  // in the remainder (0 when it is not there) and the line's figures.
  const auto look = [](PacketCapture& capture, const TransferFields& fields, const Text& name) {
    if (capture.position != 0) return;
    capture.position = find_text(upper_case(fields.remainder), upper_case(name));
    capture.bytes = fields.bytes;
    capture.cps = fields.cps;
  };
  for (std::size_t number = lines.size(); number >= 1; --number) {
    const std::optional<TransferFields> fields = reference_dissect(lines[number - 1]);
    if (!fields) continue;
    look(captures.received, *fields, join(packet_id, ".QWK"));
    look(captures.sent, *fields, join(packet_id, ".REP"));
    if ((!recorded.received || captures.received.position != 0) &&
        (!recorded.sent || captures.sent.position != 0)) {
      return captures;
    }
  }
  return std::nullopt;
}

}  // namespace telvix
