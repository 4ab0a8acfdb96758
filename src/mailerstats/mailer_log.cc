#include "mailerstats/mailer_log.h"

#include <initializer_list>

#include "common/encoding.h"
#include "mailerstats/local_time.h"

namespace telvix {
namespace {

// The parts one after another, each join checked against the longest text.
Text joined(std::initializer_list<Text> parts) {
  Text line;
  for (const Text& part : parts) line = join(line, part);
  return line;
}

Text packet_line(const char* lead, const Text& packet_name, const PacketCapture& capture) {
  return joined({lead, packet_name, " : ", capture.bytes, " bytes, ", capture.cps});
}

}  // namespace

std::uint64_t append_log_entries(FileChannel& channel, Clock& clock, const Text& mailer_log_name,
                                 const LastCallRecord& last_call, const FoundNetwork& network,
                                 RecordedPackets recorded, const PacketCaptures& captures) {
  using namespace last_call_layout;
  TextFile& log = open_append(channel, mailer_log_name);
  const std::uint64_t dropped = bytes_behind_mark(log);

  const Text time = time_text(read_local_time(clock));
  write_line(log, joined({"Q ", time, "  ",
                          counted_text(last_call.bytes, kNetworkName, kNetworkNameCapacity),
                          " via ", counted_text(last_call.bytes, kViaName, kViaNameCapacity)}));
  if (recorded.sent) {
    write_line(log, packet_line("Qu          Sent ... ", sent_packet_name(network.packet_id),
                                captures.sent));
  }
  if (recorded.received) {
    write_line(log, packet_line("Qd          Received ", received_packet_name(network.packet_id),
                                captures.received));
  }
  close_file(log);
  return dropped;
}

}  // namespace telvix
