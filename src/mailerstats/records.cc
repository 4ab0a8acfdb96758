#include "mailerstats/records.h"

#include "common/encoding.h"

namespace telvix {
namespace {

std::uint16_t word_at(const Text& record, std::size_t offset) {
  return static_cast<std::uint16_t>(unpack_word(get_bytes(record, offset, 2)));
}

std::int32_t long_at(const Text& record, std::size_t offset) {
  return unpack_long(get_bytes(record, offset, 4));
}

void put_word(Text& record, std::size_t offset, int value) {
  put_bytes(record, offset, pack_word(static_cast<std::int16_t>(value)));
}

void put_zeros(Text& record, ByteRange range) {
  put_bytes(record, range.first, Text(range.last - range.first + 1, '\0'));
}

}  // namespace

LastCallCounts read_last_call_counts(const Text& record) {
  using namespace last_call_layout;
  LastCallCounts counts;
  counts.first_calls = word_at(record, kFirstCallCounter);
  counts.received_packets = word_at(record, kReceivedCounter);
  counts.sent_packets = word_at(record, kSentCounter);
  counts.second_calls = word_at(record, kSecondCallCounter);
  counts.received_total = long_at(record, kReceivedTotal);
  counts.sent_total = long_at(record, kSentTotal);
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
  put_word(record, kYear, fields.year);
  put_word(record, kMonth, fields.month);
  put_word(record, kDay, fields.day);
  put_word(record, kHour, fields.hour);
  put_word(record, kMinute, fields.minute);
  put_word(record, kSecond, fields.second);
  store_counted(record, kNetworkName, kNetworkNameCapacity, fields.network_name);
  store_counted(record, kViaName, kViaNameCapacity, fields.via_name);
  put_bytes(record, kReceivedBytes, pack_long(fields.received_bytes));
  put_bytes(record, kSentBytes, pack_long(fields.sent_bytes));
  return record;
}

}  // namespace telvix
