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

// What the search saw, beside the captures: where each packet was found, the
// lines that name a packet it looks for in a way the captures do not show,
// and, after a success, the signs that the call may have taken what was not
// meant. Line numbers count from 1, the oldest line.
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

  // After a success, for each packet the call records: the Z lines older
  // than the one it is recorded from that name it too, a sign that the log
  // holds earlier calls. Those the search examined name it where the search
  // looks, in the remainder. The lines older than the one it stopped on are
  // looked over afterwards, and none of them can fail the call: one the cuts
  // take apart names it in its remainder, one they cannot take apart
  // anywhere in it. Lines of other code letters do not count: a transfer
  // that failed and was tried again within the call leaves one.
  struct Repeats {
    std::size_t count = 0;
    std::vector<std::size_t> lines;  // the newest kKeptLines of them, newest first
  };
  Repeats received_again;
  Repeats sent_again;

  // After a success, for each packet the call records: the file that the
  // line it is recorded from names, when the packet's name stands there
  // inside a longer name (XHARB.QWK for the packet id HARB); empty when the
  // name stands after a path separator, a blank or the remainder's start.
  std::string received_longer_file;
  std::string sent_longer_file;
};

// The two captures once every packet the call records has been found; nullopt
// when the log runs out first (the run then ends with the no-stats line).
// `facts`, when given, is told what the search saw.
std::optional<PacketCaptures> search_packets(const TransferLog& log, RecordedPackets recorded,
                                             const Text& packet_id, SearchFacts* facts = nullptr);

}  // namespace telvix
