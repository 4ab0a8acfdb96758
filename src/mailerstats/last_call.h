// Record 1 of the mailer's last-call statistics file, LASTCALL<suffix>.
#pragma once

#include <cstddef>

#include "common/direction.h"
#include "common/file_channel.h"
#include "common/text.h"
#include "config/network_table.h"
#include "console/console.h"
#include "transferlog/packet_search.h"

namespace telvix {

// The layout of record 1 (224 bytes, integers little-endian). Only these fields
// are known; every other byte (0-83, 164-197, 200-201, 208-215) belongs to the
// mailer and is written back as read.
namespace last_call_layout {
inline constexpr std::size_t kRecordLength = 224;
inline constexpr std::size_t kNetworkName = 84;  // CountedString of 30
inline constexpr std::size_t kNetworkNameCapacity = 30;
inline constexpr std::size_t kViaName = 115;  // CountedString of 40
inline constexpr std::size_t kViaNameCapacity = 40;
inline constexpr std::size_t kClearedWords = 156;  // four 16-bit words, set to 0
inline constexpr std::size_t kClearedWordCount = 4;
inline constexpr std::size_t kFirstCallCounter = 198;   // 16-bit, +1 every run
inline constexpr std::size_t kReceivedCounter = 202;    // 16-bit, +1 when .QWK recorded
inline constexpr std::size_t kSentCounter = 204;        // 16-bit, +1 when .REP recorded
inline constexpr std::size_t kSecondCallCounter = 206;  // 16-bit, +1 every run
inline constexpr std::size_t kReceivedTotal = 216;      // signed 32-bit byte total
inline constexpr std::size_t kSentTotal = 220;          // signed 32-bit byte total
}  // namespace last_call_layout

struct LastCallRecord {
  Text bytes = Text(last_call_layout::kRecordLength, '\0');
};

// "LASTCALL" followed directly by the suffix from TELVIX.DAT.
Text last_call_file_name(const Text& last_call_suffix);

// Reads record 1, records the call in it, shows the adding-call line and the
// new totals, writes the record back whole and closes the file.
LastCallRecord update_last_call(FileChannel& channel, Console& console, const Text& network_name,
                                const FoundNetwork& network, const Text& last_call_suffix,
                                Direction direction, const PacketCaptures& captures);

}  // namespace telvix
