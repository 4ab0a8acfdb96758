#include "mailerstats/last_call.h"

#include <cstdint>

#include "common/encoding.h"
#include "common/number.h"
#include "console/messages.h"

namespace telvix {
namespace {

using namespace last_call_layout;

// A 16-bit counter of the record plus one. The mailer's counters simply wrap:
// 0xFFFF becomes 0 and 0x7FFF becomes 0x8000.
std::int16_t counted_once_more(const Text& record, std::size_t offset) {
  const auto value = static_cast<std::uint16_t>(unpack_word(get_bytes(record, offset, 2)));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value + 1U));
}

// The byte total of the record grown by a packet's byte count. The sum is
// formed as a real from the exact value read; one outside the 32-bit range is
// RunError 6.
std::int32_t grown_total(const Text& record, std::size_t offset, double added_bytes) {
  const std::int32_t read = unpack_long(get_bytes(record, offset, 4));
  return round_to_long(static_cast<double>(read) + added_bytes);
}

}  // namespace

Text last_call_file_name(const Text& last_call_suffix) {
  return join("LASTCALL", last_call_suffix);
}

LastCallRecord update_last_call(FileChannel& channel, Console& console, const Text& network_name,
                                const FoundNetwork& network, const Text& last_call_suffix,
                                Direction direction, const PacketCaptures& captures) {
  RecordFile& file = open_record_file(channel, last_call_file_name(last_call_suffix),
                                      static_cast<std::int32_t>(kRecordLength));
  LastCallRecord record;
  read_record(file, 1, record.bytes);
  Text& bytes = record.bytes;

  // The adding-call line shows each name as the record holds it, so each part
  // of the line follows the storing of its name.
  store_counted(bytes, kNetworkName, kNetworkNameCapacity, network_name);
  show_row5_blanking(console);
  show_adding_call_start(console, counted_text(bytes, kNetworkName, kNetworkNameCapacity));
  store_counted(bytes, kViaName, kViaNameCapacity, network.via_name);
  show_adding_call_end(console, get_bytes(bytes, kViaName + 1, kViaNameCapacity));

  for (std::size_t i = 0; i < kClearedWordCount; ++i) {
    put_bytes(bytes, kClearedWords + 2 * i, pack_word(0));
  }

  const std::int16_t first_calls = counted_once_more(bytes, kFirstCallCounter);
  const std::int16_t second_calls = counted_once_more(bytes, kSecondCallCounter);
  std::int16_t received_count = unpack_word(get_bytes(bytes, kReceivedCounter, 2));
  std::int16_t sent_count = unpack_word(get_bytes(bytes, kSentCounter, 2));
  std::int32_t received_total = unpack_long(get_bytes(bytes, kReceivedTotal, 4));
  std::int32_t sent_total = unpack_long(get_bytes(bytes, kSentTotal, 4));

  if (records_received(direction)) {
    const double added = text_to_number(captures.received.bytes);
    received_count = counted_once_more(bytes, kReceivedCounter);
    received_total = grown_total(bytes, kReceivedTotal, added);
    show_received_total(console, added, received_total);
  }
  if (records_sent(direction)) {
    const double added = text_to_number(captures.sent.bytes);
    sent_count = counted_once_more(bytes, kSentCounter);
    sent_total = grown_total(bytes, kSentTotal, added);
    show_sent_total(console, added, sent_total);
  }

  put_bytes(bytes, kFirstCallCounter, pack_word(first_calls));
  put_bytes(bytes, kReceivedCounter, pack_word(received_count));
  put_bytes(bytes, kSentCounter, pack_word(sent_count));
  put_bytes(bytes, kSecondCallCounter, pack_word(second_calls));
  put_bytes(bytes, kReceivedTotal, pack_long(received_total));
  put_bytes(bytes, kSentTotal, pack_long(sent_total));

  // Nothing reaches the file before this one write of the whole record, so a
  // failure above leaves the file as it was.
  write_record(file, 1, bytes);
  close_record_file(file);
  return record;
}

}  // namespace telvix
