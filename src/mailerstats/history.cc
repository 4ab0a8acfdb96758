#include "mailerstats/history.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/encoding.h"
#include "common/number.h"
#include "mailerstats/local_time.h"

namespace telvix {
namespace {

// The byte count of a captured packet; 0 for a packet kind that the call did
// not record, whose capture holds nothing that belongs to this call.
std::int32_t packet_bytes(bool recorded, const PacketCapture& capture, ValueField field) {
  if (!recorded) return 0;
  const double count = text_to_number(capture.bytes);
  const std::optional<std::int32_t> bytes = nearest_long(count);
  if (!bytes) {
    RunError failure =
        value_failure(error::kOverflow, field, count, count < 0 ? kSmallestLong : kLargestLong);
    failure.value.text = capture.bytes;
    raise_error(std::move(failure));
  }
  return *bytes;
}

}  // namespace

HistoryRecord build_history_record(Clock& clock, const Text& network_name,
                                   const FoundNetwork& network, RecordedPackets recorded,
                                   const PacketCaptures& captures) {
  HistoryFields fields;
  fields.time = read_local_time(clock);
  fields.network_name = network_name;
  fields.via_name = network.via_name;
  fields.received_bytes =
      packet_bytes(recorded.received, captures.received, ValueField::kReceivedBytes);
  fields.sent_bytes = packet_bytes(recorded.sent, captures.sent, ValueField::kSentBytes);
  return HistoryRecord{pack_history_record(fields)};
}

std::optional<HistoryPlacement> place_history_record(std::uint32_t length, RunError* failure) {
  // Formed in floating point and rounded halves to even: a damaged length that
  // is no multiple of 102 lands the record on a whole record position.
  const double place =
      static_cast<double>(length) / static_cast<double>(history_layout::kRecordLength) + 1.0;
  const std::optional<std::int16_t> number = nearest_integer(place);
  if (!number) {
    *failure = value_failure(error::kOverflow, ValueField::kHistoryRecord, std::nearbyint(place),
                             kLargestInteger);
    failure->value.base = static_cast<double>(length);
    return std::nullopt;
  }
  HistoryPlacement placement;
  placement.old_length = length;
  placement.number = *number;
  return placement;
}

namespace {

std::uint64_t record_start(std::int16_t number) {
  return static_cast<std::uint64_t>(number - 1) * history_layout::kRecordLength;
}

}  // namespace

std::uint32_t HistoryPlacement::stray_bytes_covered() const {
  const std::uint64_t start = record_start(number);
  return old_length > start ? static_cast<std::uint32_t>(old_length - start) : 0;
}

std::uint32_t HistoryPlacement::gap_bytes() const {
  const std::uint64_t start = record_start(number);
  return start > old_length ? static_cast<std::uint32_t>(start - old_length) : 0;
}

std::optional<SameCall> same_call(const Text& earlier, const Text& record) {
  using namespace history_layout;
  const auto names = [](const Text& bytes) {
    return std::pair(counted_text(bytes, kNetworkName, kNetworkNameCapacity),
                     counted_text(bytes, kViaName, kViaNameCapacity));
  };
  if (names(earlier) != names(record) ||
      record_long(earlier, kReceivedBytes) != record_long(record, kReceivedBytes) ||
      record_long(earlier, kSentBytes) != record_long(record, kSentBytes)) {
    return std::nullopt;
  }
  const LocalTime time = read_history_time(earlier);
  const std::optional<std::int64_t> then = seconds_of(time);
  const std::optional<std::int64_t> now = seconds_of(read_history_time(record));
  if (!then || !now || *now - *then > kSameCallSeconds || *then - *now > kSameCallSeconds) {
    return std::nullopt;
  }
  return SameCall{time, *now - *then};
}

namespace {

// The history's last whole record before `record` goes in, read while the
// file is locked, when it records the same call. It is read only for a note:
// a read that fails leaves the note out and the call goes on.
std::optional<SameCall> same_call_before(RecordFile& file, std::uint32_t old_length,
                                         const HistoryRecord& record) {
  const std::uint32_t whole_records = old_length / history_layout::kRecordLength;
  if (whole_records == 0) return std::nullopt;
  Text last(history_layout::kRecordLength, '\0');
  std::size_t held = 0;
  if (read_record_failure(file, static_cast<std::int32_t>(whole_records), last, &held) != 0 ||
      held < last.size()) {
    return std::nullopt;
  }
  return same_call(last, record.bytes);
}

}  // namespace

HistoryPlacement append_history_record(FileChannel& channel, const HistoryRecord& record) {
  RecordFile& file = open_record_file(channel, kHistoryFileName,
                                      static_cast<std::int32_t>(history_layout::kRecordLength));
  // The whole file, and past its end: the length that places the record must
  // stay the length until the record is in.
  lock_records(file, 1, 0);
  RunError failure;
  std::optional<HistoryPlacement> placement = place_history_record(file_length(file), &failure);
  if (!placement) {
    failure.file = name_of(file);
    raise_error(std::move(failure));
  }
  placement->same_call_before = same_call_before(file, placement->old_length, record);
  write_record(file, placement->number, record.bytes);
  close_record_file(file);
  return *placement;
}

}  // namespace telvix
