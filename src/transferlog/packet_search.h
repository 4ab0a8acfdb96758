// The newest-first search of the transfer log for the network's packets:
// <packet id>.QWK (received) and <packet id>.REP (sent).
#pragma once

#include <cstdint>
#include <optional>

#include "common/direction.h"
#include "common/text.h"
#include "console/console.h"
#include "transferlog/transfer_log.h"

namespace telvix {

struct PacketCapture {
  std::int16_t position = 0;  // place of the name in the remainder; 0 while not found
  Text bytes;
  Text cps;
};

struct PacketCaptures {
  PacketCapture received;  // .QWK
  PacketCapture sent;      // .REP
};

// The two captures once the Direction is satisfied; nullopt after showing the
// no-stats line.
std::optional<PacketCaptures> search_packets(const TransferLog& log, Direction direction,
                                             const Text& packet_id, const Text& network_name,
                                             const Text& via_name, Console& console);

}  // namespace telvix
