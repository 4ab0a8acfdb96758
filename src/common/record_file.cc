// Record files: fixed-length records, read and written in place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/file_channel_detail.h"

namespace telvix {

using namespace file_channel_detail;

namespace {

constexpr std::int32_t kMaxRecordLength = 32767;

// The position of record `number`'s first byte, after the checks that reading
// and writing share; or the RunError number of a check that fails.
std::int16_t record_position_failure(const RecordFile& file, std::int32_t number, const Text& area,
                                     std::uint64_t* position) {
  if (!file.open) return error::kBadFileNameOrNumber;
  if (number < 1) return error::kBadRecordNumber;
  *position =
      static_cast<std::uint64_t>(number - 1) * static_cast<std::uint64_t>(file.record_length);
  if (*position > kMaxPosition) return error::kBadRecordNumber;
  if (area.size() > static_cast<std::size_t>(file.record_length)) return error::kBadRecordLength;
  return kNoFailure;
}

std::uint64_t record_position(const RecordFile& file, std::int32_t number, const Text& area) {
  std::uint64_t position = 0;
  const std::int16_t failure = record_position_failure(file, number, area, &position);
  if (failure != kNoFailure) raise_error(file_failure(failure, file.name));
  return position;
}

// Closes a record file, always releasing its handle; returns the first
// failure.
Failure finish(RecordFile& file) {
  if (!file.open) return std::nullopt;
  file.open = false;
  if (file.name.null_device) return std::nullopt;
  if (!file.update.changed) {
    release(file.channel->file_system(), file.handle, true);
    return std::nullopt;
  }
  return settle(*file.channel, file.handle, file.name, file.update);
}

}  // namespace

void file_channel_detail::abandon(RecordFile& file) {
  if (!file.open) return;
  file.open = false;
  if (file.name.null_device) return;
  put_back(*file.channel, file.handle, file.name, file.update);
  release(file.channel->file_system(), file.handle, true);
}

const DosName& name_of(const RecordFile& file) { return file.name; }

RecordFile& open_record_file(FileChannel& channel, const Text& name, std::int32_t record_length) {
  auto made = std::make_unique<RecordFile>();
  made->name = normalise_file_name(name, channel.file_system());
  if (record_length <= 0 || record_length > kMaxRecordLength) {
    raise_error(file_failure(error::kIllegalFunctionCall, made->name));
  }
  made->record_length = record_length;
  RecordFile& file = channel.add(std::move(made));
  if (!file.name.null_device) {
    file.handle = open_for_update(channel.file_system(), file.name, FileOperation::kOpenRecord,
                                  FileOperation::kCreateRecord, &file.update.created);
  }
  file.open = true;
  return file;
}

void lock_records(RecordFile& file, std::int32_t number, std::int32_t count) {
  const std::uint64_t position = record_position(file, number, Text());
  if (count < 0) raise_error(file_failure(error::kBadRecordNumber, file.name));
  if (file.name.null_device) return;
  const std::uint64_t length =
      static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(file.record_length);
  const HostError error = file.channel->file_system().lock(file.handle, position, length);
  if (error != HostError::kNone) {
    raise_host_failure(error, FileOperation::kWrite, FileCall::kLock, file.name);
  }
}

namespace {

// read_record's work: the failure it raises, with its facts, or none.
Failure read_checked(RecordFile& file, std::int32_t number, Text& area, std::size_t* held) {
  *held = 0;
  std::uint64_t position = 0;
  const std::int16_t failure = record_position_failure(file, number, area, &position);
  if (failure != kNoFailure) return file_failure(failure, file.name);
  if (!file.name.null_device && !area.empty()) {
    // A short read means the record runs past the end of the file.
    std::size_t have = 0;
    const HostError error =
        file.channel->file_system().read(file.handle, position, area.data(), area.size(), &have);
    if (error != HostError::kNone) {
      return host_failure(error, FileOperation::kRead, FileCall::kRead, file.name);
    }
    *held = std::min(have, area.size());
  }
  // What lies beyond the end of the file reads as zero bytes.
  std::fill(area.begin() + static_cast<std::ptrdiff_t>(*held), area.end(), '\0');
  return std::nullopt;
}

}  // namespace

std::int16_t read_record_failure(RecordFile& file, std::int32_t number, Text& area,
                                 std::size_t* held) {
  const Failure failure = read_checked(file, number, area, held);
  return failure ? failure->number : kNoFailure;
}

std::size_t read_record(RecordFile& file, std::int32_t number, Text& area) {
  std::size_t held = 0;
  if (Failure failure = read_checked(file, number, area, &held)) raise_error(std::move(*failure));
  return held;
}

void write_record(RecordFile& file, std::int32_t number, const Text& area) {
  const std::uint64_t position = record_position(file, number, area);
  if (file.name.null_device || area.empty()) return;
  FileChannel& channel = *file.channel;
  FileSystem& file_system = channel.file_system();
  Update& update = file.update;
  // A failure after an earlier write of this update puts that back too.
  const auto fail = [&](RunError failure) {
    put_back(channel, file.handle, file.name, update);
    file.length.reset();
    raise_error(std::move(failure));
  };
  const auto fail_on = [&](HostError error, FileOperation operation, FileCall call) {
    fail(*host_failure(error, operation, call, file.name));
  };
  if (!file.length) {
    std::uint64_t length = 0;
    const HostError error = file_system.length(file.handle, &length);
    if (error != HostError::kNone) fail_on(error, FileOperation::kRead, FileCall::kLength);
    file.length = length;
    update.old_length = length;
  }
  // The old bytes the record covers are kept, and room for what lies past the
  // end is made, before a byte goes out.
  const std::uint64_t end = position + area.size();
  const bool covers_old_bytes = position < *file.length;
  if (covers_old_bytes) {
    std::string old(static_cast<std::size_t>(std::min(end, *file.length) - position), '\0');
    std::size_t have = 0;
    const HostError error = file_system.read(file.handle, position, old.data(), old.size(), &have);
    if (error != HostError::kNone) fail_on(error, FileOperation::kRead, FileCall::kRead);
    old.resize(std::min(have, old.size()));
    update.kept.emplace_back(position, std::move(old));
  }
  if (end > *file.length) {
    const HostError error = file_system.reserve(file.handle, position, area.size());
    if (error != HostError::kNone) fail_on(error, FileOperation::kWrite, FileCall::kReserve);
    update.resized = true;
  }
  begin_change(channel, update);
  std::size_t written = 0;
  const HostError error =
      file_system.write(file.handle, position, area.data(), area.size(), &written);
  // Where the record reached past the old end, zeros go back over it, as far
  // as the write got: what the record read as before. The put-back then
  // writes no byte beyond what the file already holds.
  if (covers_old_bytes && written > update.kept.back().second.size()) {
    update.kept.back().second.resize(std::min(written, area.size()), '\0');
  }
  if (error != HostError::kNone) fail_on(error, FileOperation::kWrite, FileCall::kWrite);
  if (written < area.size()) fail(short_write_failure(error, file.name));
  file.length = std::max(*file.length, end);
}

std::uint32_t file_length(RecordFile& file) {
  require_open(file.open, file.name);
  if (file.name.null_device) return 0;
  std::uint64_t length = 0;
  const HostError error = file.channel->file_system().length(file.handle, &length);
  if (error != HostError::kNone) {
    raise_host_failure(error, FileOperation::kRead, FileCall::kLength, file.name);
  }
  if (length > kMaxPosition) {
    RunError failure =
        value_failure(error::kOverflow, ValueField::kFileLength, static_cast<double>(length),
                      static_cast<double>(kMaxPosition));
    failure.file = file.name;
    raise_error(std::move(failure));
  }
  return static_cast<std::uint32_t>(length);
}

void close_record_file(RecordFile& file) {
  if (Failure failure = finish(file)) raise_error(std::move(*failure));
}

}  // namespace telvix
