// The newest-first search of the transfer log for the network's packets:
// <packet id>.QWK (received) and <packet id>.REP (sent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
// The same name without the join's length limit, to pick out lines that name
// the packet and to tell it.
std::string packet_name(const Text& packet_id, bool received);

// What the search saw on the lines it examined, beside the captures: where
// each packet was found, and the lines that name a packet it looks for in a
// way the captures do not show. Line numbers count from 1, the oldest line.
struct SearchFacts {
  std::size_t received_line = 0;  // where the .QWK was found; 0: it was not
  std::size_t sent_line = 0;      // where the .REP was found; 0: it was not

  struct NamingLine {
    enum class Kind {
      // A line of another code letter than Z: after a success, one newer
      // than the recorded packet's line; after a failure, any.
      kOtherCode,
      // After a failure: a Z line that names a packet not found, where the
      // cuts drop it (no drive before it, or the name inside the two
      // characters they drop).
      kLostByCuts,
      // After a success: an older Z line that names a packet already found
      // (the first such line for each packet).
      kAgain,
    };
    Kind kind;
    std::size_t line;
    bool received;  // names the .QWK; false: the .REP
    char code;      // the line's code letter
  };
  // The first kKeptLines of them, newest first; `more` counts the rest.
  static constexpr std::size_t kKeptLines = 8;
  std::vector<NamingLine> lines;
  std::size_t more = 0;
};

// The two captures once every packet the call records has been found; nullopt
// when the log runs out first (the run then ends with the no-stats line).
// `facts`, when given, is told what the search saw.
std::optional<PacketCaptures> search_packets(const TransferLog& log, RecordedPackets recorded,
                                             const Text& packet_id, SearchFacts* facts = nullptr);

}  // namespace telvix
