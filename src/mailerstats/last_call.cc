#include "mailerstats/last_call.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "common/encoding.h"
#include "common/number.h"
#include "console/messages.h"

namespace telvix {
namespace {

using namespace last_call_layout;

// grown_total, raising its failure on the file (none: a record in memory).
std::int32_t grown_total_or_raise(const RecordFile* file, ValueField field, std::int32_t total,
                                  double added) {
  RunError failure;
  const std::optional<std::int32_t> sum = grown_total(field, total, added, &failure);
  if (!sum) {
    if (file != nullptr) failure.file = name_of(*file);
    raise_error(std::move(failure));
  }
  return *sum;
}

// Records the call in the record as read (or made up of zeros): the names,
// each shown in the adding-call line as the record holds it, the cleared
// words, the counters and the totals, each new total shown. `file` is the
// record's own, for the failure of a total.
void record_call(LastCallRecord& record, const RecordFile* file, Console& console,
                 const Text& network_name, const FoundNetwork& network, RecordedPackets recorded,
                 const PacketCaptures& captures) {
  Text& bytes = record.bytes;
  // The adding-call line shows each name as the record holds it, so each part
  // of the line follows the storing of its name.
  store_counted(bytes, kNetworkName, kNetworkNameCapacity, network_name);
  show_row5_blanking(console);
  show_adding_call_start(console, counted_text(bytes, kNetworkName, kNetworkNameCapacity));
  store_counted(bytes, kViaName, kViaNameCapacity, network.via_name);
  show_adding_call_end(console, get_bytes(bytes, kViaName + 1, kViaNameCapacity));

  clear_last_call_words(bytes);

  // The mailer's counters simply wrap: 0xFFFF becomes 0 and 0x7FFF 0x8000.
  LastCallCounts counts = read_last_call_counts(bytes);
  ++counts.first_calls;
  ++counts.second_calls;
  if (recorded.received) {
    const double added = text_to_number(captures.received.bytes);
    ++counts.received_packets;
    counts.received_total =
        grown_total_or_raise(file, ValueField::kReceivedTotal, counts.received_total, added);
    show_received_total(console, added, counts.received_total);
  }
  if (recorded.sent) {
    const double added = text_to_number(captures.sent.bytes);
    ++counts.sent_packets;
    counts.sent_total =
        grown_total_or_raise(file, ValueField::kSentTotal, counts.sent_total, added);
    show_sent_total(console, added, counts.sent_total);
  }
  write_last_call_counts(bytes, counts);
}

}  // namespace

std::optional<std::int32_t> grown_total(ValueField field, std::int32_t total, double added,
                                        RunError* failure) {
  const double sum = static_cast<double>(total) + added;
  const std::optional<std::int32_t> rounded = nearest_long(sum);
  if (!rounded) {
    *failure = value_failure(error::kOverflow, field, sum, sum < 0 ? kSmallestLong : kLargestLong);
    failure->value.base = static_cast<double>(total);
    failure->value.added = added;
  }
  return rounded;
}

Text last_call_file_name(const Text& last_call_suffix) {
  return join(kLastCallBaseName, last_call_suffix);
}

LastCallRecord update_last_call(FileChannel& channel, Console& console, const Text& network_name,
                                const FoundNetwork& network, const Text& last_call_suffix,
                                RecordedPackets recorded, const PacketCaptures& captures) {
  RecordFile& file = open_record_file(channel, last_call_file_name(last_call_suffix),
                                      static_cast<std::int32_t>(kRecordLength));
  // The record is held from its read to its synced write, so that no other
  // program's update of it can fall between the two and be lost.
  lock_records(file, 1, 1);
  LastCallRecord record;
  record.held = read_record(file, 1, record.bytes);
  record_call(record, &file, console, network_name, network, recorded, captures);

  // Nothing reaches the file before this one write of the whole record, so a
  // failure above leaves the file as it was.
  write_record(file, 1, record.bytes);
  close_record_file(file);
  return record;
}

LastCallRecord last_call_in_memory(Console& console, const Text& network_name,
                                   const FoundNetwork& network, RecordedPackets recorded,
                                   const PacketCaptures& captures) {
  LastCallRecord record;
  record_call(record, nullptr, console, network_name, network, recorded, captures);
  return record;
}

}  // namespace telvix
