#include "mailerstats/history.h"

#include <cstdint>

#include "common/encoding.h"
#include "common/number.h"
#include "mailerstats/local_time.h"

namespace telvix {
namespace {

using namespace history_layout;

// The number that `count` characters of a date or time text from 1-based
// position `start` spell.
std::int16_t field_value(const Text& text, std::int32_t start, std::int32_t count) {
  return round_to_integer(text_to_number(middle_part(text, start, count)));
}

// The byte count of a captured packet; 0 for a packet kind that the call did
// not record, whose capture holds nothing that belongs to this call.
std::int32_t packet_bytes(bool recorded, const PacketCapture& capture) {
  return recorded ? round_to_long(text_to_number(capture.bytes)) : 0;
}

}  // namespace

HistoryRecord build_history_record(Clock& clock, const Text& network_name,
                                   const FoundNetwork& network, Direction direction,
                                   const PacketCaptures& captures) {
  const LocalTime now = read_local_time(clock);
  const Text date = date_text(now);  // MM-DD-YYYY
  const Text time = time_text(now);  // HH:MM:SS

  HistoryRecord record;
  Text& bytes = record.bytes;
  // Each small field is a word whose value is below 256: the value in the low
  // byte and 0 in the high byte.
  put_bytes(bytes, kYear, pack_word(round_to_integer(text_to_number(right_part(date, 4)))));
  put_bytes(bytes, kMonth, pack_word(field_value(date, 1, 2)));
  put_bytes(bytes, kDay, pack_word(field_value(date, 4, 2)));
  put_bytes(bytes, kHour, pack_word(field_value(time, 1, 2)));
  put_bytes(bytes, kMinute, pack_word(field_value(time, 4, 2)));
  put_bytes(bytes, kSecond, pack_word(field_value(time, 7, 2)));
  for (std::size_t i = 0; i < 4; ++i) put_bytes(bytes, kZeroWords + 2 * i, pack_word(0));

  store_counted(bytes, kNetworkName, kNetworkNameCapacity, network_name);
  store_counted(bytes, kViaName, kViaNameCapacity, network.via_name);

  put_bytes(bytes, kZeroWord1, pack_word(0));
  put_bytes(bytes, kZeroWord2, pack_word(0));
  put_bytes(bytes, kReceivedBytes,
            pack_long(packet_bytes(records_received(direction), captures.received)));
  put_bytes(bytes, kSentBytes, pack_long(packet_bytes(records_sent(direction), captures.sent)));
  return record;
}

std::int16_t history_record_number(std::uint32_t length) {
  // Formed in floating point and rounded halves to even: a damaged length that
  // is no multiple of 102 lands the record on a whole record position.
  return round_to_integer(static_cast<double>(length) / static_cast<double>(kRecordLength) + 1.0);
}

void append_history_record(FileChannel& channel, const HistoryRecord& record) {
  RecordFile& file =
      open_record_file(channel, kHistoryFileName, static_cast<std::int32_t>(kRecordLength));
  const std::int16_t number = history_record_number(file_length(file));
  write_record(file, number, record.bytes);
  close_record_file(file);
}

}  // namespace telvix
