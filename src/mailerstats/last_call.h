// Record 1 of the mailer's last-call statistics file, LASTCALL<suffix>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/direction.h"
#include "common/file_channel.h"
#include "common/run_error.h"
#include "common/text.h"
#include "config/network_table.h"
#include "console/console.h"
#include "mailerstats/records.h"
#include "transferlog/packet_search.h"

namespace telvix {

struct LastCallRecord {
  Text bytes = Text(last_call_layout::kRecordLength, '\0');
  // How many bytes of record 1 the file held when it was read: fewer than a
  // record for a file cut short (or just created), whose missing bytes read
  // as zeros.
  std::size_t held = 0;
};

// LASTCALL's total of bytes received or sent (`field`: kReceivedTotal or
// kSentTotal), `total`, grown by a packet's `added` bytes. The sum is formed
// as a real from the exact values; nullopt, with `*failure` the RunError 6 a
// call raises and the sum's facts, where it lies outside the 32-bit range.
std::optional<std::int32_t> grown_total(ValueField field, std::int32_t total, double added,
                                        RunError* failure);

// "LASTCALL" followed directly by the suffix from TELVIX.DAT.
Text last_call_file_name(const Text& last_call_suffix);

// Reads record 1, records the call in it, shows the adding-call line and the
// new totals, writes the record back whole and closes the file.
LastCallRecord update_last_call(FileChannel& channel, Console& console, const Text& network_name,
                                const FoundNetwork& network, const Text& last_call_suffix,
                                RecordedPackets recorded, const PacketCaptures& captures);

// The call recorded as update_last_call records it, in a record of zeros held
// in memory only, for a call that leaves LASTCALL out (never opening it) but
// whose mailer log takes the names as record 1 holds them. It shows what
// update_last_call shows, from that record: the totals are the packets' own
// byte counts. A byte count past the 32-bit range is RunError 6, with no file.
LastCallRecord last_call_in_memory(Console& console, const Text& network_name,
                                   const FoundNetwork& network, RecordedPackets recorded,
                                   const PacketCaptures& captures);

}  // namespace telvix
