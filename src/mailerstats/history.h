// The mailer's outbound-call history, OUTBOUND.HIS: 102-byte records, one
// appended per run.
#pragma once

#include <cstdint>
#include <optional>

#include "common/direction.h"
#include "common/file_channel.h"
#include "common/run_error.h"
#include "common/text.h"
#include "config/network_table.h"
#include "mailerstats/records.h"
#include "platform/process.h"
#include "transferlog/packet_search.h"

namespace telvix {

struct HistoryRecord {
  Text bytes = Text(history_layout::kRecordLength, '\0');
};

// Fills the record from the clock, the names and the captures. A packet kind
// that the Direction does not record gets a byte count of 0; one past the
// 32-bit range is RunError 6, with the count (kReceivedBytes, kSentBytes).
// Touches no file.
HistoryRecord build_history_record(Clock& clock, const Text& network_name,
                                   const FoundNetwork& network, RecordedPackets recorded,
                                   const PacketCaptures& captures);

// How far apart two records of the same call may be: a script that runs
// TELVIX again for a call it recorded does so within minutes.
inline constexpr std::int64_t kSameCallSeconds = 15 * 60;

// When the history's last record before this call's records the same call:
// its time, and the seconds from it to this call's record.
struct SameCall {
  LocalTime time;
  std::int64_t seconds = 0;
};
// Whether `earlier` and `record`, two whole records, record the same call:
// the same network and via names and byte counts, at most kSameCallSeconds
// apart (either way, as a clock set back makes the later one older).
std::optional<SameCall> same_call(const Text& earlier, const Text& record);

// Where a record goes: the file's length before, and the record's number.
struct HistoryPlacement {
  std::uint32_t old_length = 0;
  std::int16_t number = 0;
  // The last whole record before it, when it records the same call.
  std::optional<SameCall> same_call_before;
  // The bytes before the record that belonged to no whole record and that
  // it was written over (a length that is no multiple of 102), and those
  // between the old end and the record that nothing was written to.
  std::uint32_t stray_bytes_covered() const;
  std::uint32_t gap_bytes() const;
};

// The place of the record appended to a file of `length` bytes: record
// number round(L / 102 + 1), halves to even. nullopt, with `*failure` the
// RunError 6 a call raises (kHistoryRecord: the length and the number), where
// the number passes the 16-bit record numbers.
std::optional<HistoryPlacement> place_history_record(std::uint32_t length, RunError* failure);

// Opens OUTBOUND.HIS, works out the record number, writes the record, closes.
HistoryPlacement append_history_record(FileChannel& channel, const HistoryRecord& record);

}  // namespace telvix
