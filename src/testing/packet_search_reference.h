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
#include "testing/test_bytes.h"
#include "transferlog/packet_search.h"

namespace telvix {

// `received_line` and `sent_line`, when given, are set to the lines where the
// packets were found (0: not found).
inline std::optional<PacketCaptures> reference_search(const std::vector<Text>& lines,
                                                      RecordedPackets recorded,
                                                      const Text& packet_id,
                                                      std::size_t* received_line = nullptr,
                                                      std::size_t* sent_line = nullptr) {
  PacketCaptures captures;
  std::size_t found[2] = {0, 0};
  // Each capture that has not found its packet takes the position of its name
  // in the remainder (0 when it is not there) and the line's figures.
  const auto look = [](PacketCapture& capture, const TransferFields& fields, const Text& name,
                       std::size_t number, std::size_t& found_at) {
    if (capture.position != 0) return;
    capture.position = find_text(upper_case(fields.remainder), upper_case(name));
    capture.bytes = fields.bytes;
    capture.cps = fields.cps;
    if (capture.position != 0) found_at = number;
  };
  const auto tell = [&] {
    if (received_line != nullptr) *received_line = found[0];
    if (sent_line != nullptr) *sent_line = found[1];
  };
  for (std::size_t number = lines.size(); number >= 1; --number) {
    const std::optional<TransferFields> fields = reference_dissect(lines[number - 1]);
    if (!fields) continue;
    look(captures.received, *fields, join(packet_id, ".QWK"), number, found[0]);
    look(captures.sent, *fields, join(packet_id, ".REP"), number, found[1]);
    if ((!recorded.received || captures.received.position != 0) &&
        (!recorded.sent || captures.sent.position != 0)) {
      tell();
      return captures;
    }
  }
  tell();
  return std::nullopt;
}

// After a success, for each packet the call records: the Z lines older than
// the one it was found on that name it too, newest first. A line the cuts
// take apart names it in its remainder, as the search finds a name; a line
// they fail on (the search never examined it, or it would have failed there)
// names it anywhere. Lines of other code letters never count.
struct ReferenceRepeats {
  std::vector<std::size_t> received;
  std::vector<std::size_t> sent;
};
inline ReferenceRepeats reference_repeats(const std::vector<Text>& lines, RecordedPackets recorded,
                                          const Text& packet_id) {
  std::size_t found[2] = {0, 0};
  ReferenceRepeats repeats;
  if (!reference_search(lines, recorded, packet_id, &found[0], &found[1])) return repeats;
  const bool wanted[2] = {recorded.received, recorded.sent};
  const Text names[2] = {upper_case(join(packet_id, ".QWK")), upper_case(join(packet_id, ".REP"))};
  std::vector<std::size_t>* const kept[2] = {&repeats.received, &repeats.sent};
  for (int k = 0; k < 2; ++k) {
    if (!wanted[k]) continue;
    for (std::size_t number = found[k] - 1; number >= 1; --number) {
      const Text& line = lines[number - 1];
      if (line.size() < 2 || (line[0] != 'Z' && line[0] != 'z')) continue;
      Text where = line;
      error_of([&] { where = reference_dissect(line)->remainder; });
      if (find_text(upper_case(where), names[k]) != 0) kept[k]->push_back(number);
    }
  }
  return repeats;
}

}  // namespace telvix
