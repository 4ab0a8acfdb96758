// The mailer's outbound-call history, OUTBOUND.HIS: 102-byte records, one
// appended per run.
#pragma once

#include <cstdint>

#include "common/direction.h"
#include "common/file_channel.h"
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
// that the Direction does not record gets a byte count of 0. Touches no file.
HistoryRecord build_history_record(Clock& clock, const Text& network_name,
                                   const FoundNetwork& network, RecordedPackets recorded,
                                   const PacketCaptures& captures);

// The record number for a file of `length` bytes: round_to_integer(L / 102 + 1).
std::int16_t history_record_number(std::uint32_t length);

// Opens OUTBOUND.HIS, works out the record number, writes the record, closes.
void append_history_record(FileChannel& channel, const HistoryRecord& record);

}  // namespace telvix
