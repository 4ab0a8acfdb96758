#include "mailerstats/records.h"

#include "common/encoding.h"

namespace telvix {
namespace {

void put_word(Text& record, std::size_t offset, int value) {
  put_bytes(record, offset, pack_word(static_cast<std::int16_t>(value)));
}

void put_zeros(Text& record, ByteRange range) {
  put_bytes(record, range.first, Text(range.last - range.first + 1, '\0'));
}

}  // namespace

std::uint16_t record_word(const Text& record, std::size_t offset) {
  return static_cast<std::uint16_t>(unpack_word(get_bytes(record, offset, 2)));
}

std::int32_t record_long(const Text& record, std::size_t offset) {
  return unpack_long(get_bytes(record, offset, 4));
}

LastCallCounts read_last_call_counts(const Text& record) {
  using namespace last_call_layout;
  LastCallCounts counts;
  counts.first_calls = record_word(record, kFirstCallCounter);
  counts.received_packets = record_word(record, kReceivedCounter);
  counts.sent_packets = record_word(record, kSentCounter);
  counts.second_calls = record_word(record, kSecondCallCounter);
  counts.received_total = record_long(record, kReceivedTotal);
  counts.sent_total = record_long(record, kSentTotal);
  return counts;
}

void write_last_call_counts(Text& record, const LastCallCounts& counts) {
  using namespace last_call_layout;
  put_word(record, kFirstCallCounter, counts.first_calls);
  put_word(record, kReceivedCounter, counts.received_packets);
  put_word(record, kSentCounter, counts.sent_packets);
  put_word(record, kSecondCallCounter, counts.second_calls);
  put_bytes(record, kReceivedTotal, pack_long(counts.received_total));
  put_bytes(record, kSentTotal, pack_long(counts.sent_total));
}

void clear_last_call_words(Text& record) {
  using namespace last_call_layout;
  put_zeros(record, {kClearedWords, kClearedWords + 2 * kClearedWordCount - 1});
}

Text pack_history_record(const HistoryFields& fields) {
  using namespace history_layout;
  Text record(kRecordLength, '\0');
  put_word(record, kYear, fields.time.year);
  put_word(record, kMonth, fields.time.month);
  put_word(record, kDay, fields.time.day);
  put_word(record, kHour, fields.time.hour);
  put_word(record, kMinute, fields.time.minute);
  put_word(record, kSecond, fields.time.second);
  store_counted(record, kNetworkName, kNetworkNameCapacity, fields.network_name);
  store_counted(record, kViaName, kViaNameCapacity, fields.via_name);
  put_bytes(record, kReceivedBytes, pack_long(fields.received_bytes));
  put_bytes(record, kSentBytes, pack_long(fields.sent_bytes));
  return record;
}

LocalTime read_history_time(const Text& record) {
  using namespace history_layout;
  return LocalTime{record_word(record, kYear),   record_word(record, kMonth),
                   record_word(record, kDay),    record_word(record, kHour),
                   record_word(record, kMinute), record_word(record, kSecond)};
}

}  // namespace telvix
