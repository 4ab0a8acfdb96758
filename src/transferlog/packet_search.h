// The newest-first search of the transfer log for the network's packets:
// <packet id>.QWK (received) and <packet id>.REP (sent).
#pragma once

#include <cstdint>
#include <optional>

#include "common/direction.h"
#include "common/text.h"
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

// The packets' file names: upper_case of the packet id joined with ".QWK"
// (received) or ".REP" (sent). RunError 5 for a packet id too long to join.
Text received_packet_name(const Text& packet_id);
Text sent_packet_name(const Text& packet_id);

// The two captures once every packet the call records has been found; nullopt
// when the log runs out first (the run then ends with the no-stats line).
std::optional<PacketCaptures> search_packets(const TransferLog& log, RecordedPackets recorded,
                                             const Text& packet_id);

}  // namespace telvix
