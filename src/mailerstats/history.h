// The mailer's outbound-call history, OUTBOUND.HIS: 102-byte records, one
// appended per run.
#pragma once

#include <cstddef>

#include "common/direction.h"
#include "common/file_channel.h"
#include "common/text.h"
#include "config/network_table.h"
#include "platform/process.h"
#include "transferlog/packet_search.h"

namespace telvix {

inline constexpr char kHistoryFileName[] = "OUTBOUND.HIS";

// The layout of one record (102 bytes, integers little-endian). Every byte is
// written.
namespace history_layout {
inline constexpr std::size_t kRecordLength = 102;
inline constexpr std::size_t kYear = 0;   // 16-bit word
inline constexpr std::size_t kMonth = 2;  // each small field: value in the low byte, 0 high
inline constexpr std::size_t kDay = 4;
inline constexpr std::size_t kHour = 6;
inline constexpr std::size_t kMinute = 8;
inline constexpr std::size_t kSecond = 10;
inline constexpr std::size_t kZeroWords = 12;    // four words, 0
inline constexpr std::size_t kNetworkName = 20;  // CountedString of 30
inline constexpr std::size_t kNetworkNameCapacity = 30;
inline constexpr std::size_t kViaName = 51;  // CountedString of 38
inline constexpr std::size_t kViaNameCapacity = 38;
inline constexpr std::size_t kZeroWord1 = 90;
inline constexpr std::size_t kReceivedBytes = 92;  // signed 32-bit, the .QWK packet
inline constexpr std::size_t kSentBytes = 96;      // signed 32-bit, the .REP packet
inline constexpr std::size_t kZeroWord2 = 100;
}  // namespace history_layout

struct HistoryRecord {
  Text bytes = Text(history_layout::kRecordLength, '\0');
};

// Fills the record from the clock, the names and the captures. A packet kind
// that the Direction does not record gets a byte count of 0. Touches no file.
HistoryRecord build_history_record(Clock& clock, const Text& network_name,
                                   const FoundNetwork& network, Direction direction,
                                   const PacketCaptures& captures);

// The record number for a file of `length` bytes: round_to_integer(L / 102 + 1).
std::int16_t history_record_number(std::uint32_t length);

// Opens OUTBOUND.HIS, works out the record number, writes the record, closes.
void append_history_record(FileChannel& channel, const HistoryRecord& record);

}  // namespace telvix
