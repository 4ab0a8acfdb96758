// The call's lines in the mailer's own text log.
#pragma once

#include <cstdint>

#include "common/direction.h"
#include "common/file_channel.h"
#include "common/text.h"
#include "config/network_table.h"
#include "mailerstats/last_call.h"
#include "platform/process.h"
#include "transferlog/packet_search.h"

namespace telvix {

// Appends the call line, then the sent line (U, B), then the received line (D, B).
// Returns how many bytes behind the log's end-of-data mark the lines replaced.
std::uint64_t append_log_entries(FileChannel& channel, Clock& clock, const Text& mailer_log_name,
                                 const LastCallRecord& last_call, const FoundNetwork& network,
                                 RecordedPackets recorded, const PacketCaptures& captures);

}  // namespace telvix
