// The update that is made whole or not at all, and its putting back; and the
// table that turns the host's errors into RunErrors, operation by operation.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "common/file_channel_detail.h"

namespace telvix::file_channel_detail {

namespace {

constexpr std::size_t kFileOperations = static_cast<std::size_t>(FileOperation::kCreateRecord) + 1;

struct FailureRow {
  HostError error;
  std::int16_t by_operation[kFileOperations];
};

constexpr std::int16_t kOk = kNoFailure;
constexpr std::int16_t kMissing = error::kFileNotFound;        // 53
constexpr std::int16_t kNoRoom = error::kDiskFull;             // 61
constexpr std::int16_t kTooMany = error::kTooManyFiles;        // 67
constexpr std::int16_t kDenied = error::kPermissionDenied;     // 70
constexpr std::int16_t kAccess = error::kPathFileAccessError;  // 75
constexpr std::int16_t kNoPath = error::kPathNotFound;         // 76

// The RunError that each host error raises in each operation; one row per
// HostError, in the order of its values.
using Host = HostError;
// clang-format off
constexpr FailureRow kFailureTable[] = {
    //                      read      write     open      open      create    open      create
    //                                          input     append    append    record    record
    {Host::kNone,          {kOk,      kOk,      kOk,      kOk,      kOk,      kOk,      kOk}},
    {Host::kFileNotFound,  {kAccess,  kAccess,  kMissing, kMissing, kMissing, kAccess,  kAccess}},
    {Host::kPathNotFound,  {kAccess,  kAccess,  kNoPath,  kNoPath,  kNoPath,  kNoPath,  kNoPath}},
    {Host::kAccessDenied,  {kAccess,  kAccess,  kAccess,  kAccess,  kAccess,  kAccess,  kAccess}},
    {Host::kLockViolation, {kDenied,  kDenied,  kDenied,  kDenied,  kAccess,  kDenied,  kAccess}},
    {Host::kDirectoryFull, {kAccess,  kAccess,  kMissing, kAccess,  kTooMany, kAccess,  kTooMany}},
    {Host::kNoSpace,       {kAccess,  kNoRoom,  kMissing, kAccess,  kAccess,  kAccess,  kAccess}},
    {Host::kNameClash,     {kAccess,  kAccess,  kAccess,  kAccess,  kAccess,  kAccess,  kAccess}},
    {Host::kIoError,       {kAccess,  kAccess,  kMissing, kAccess,  kAccess,  kAccess,  kAccess}},
};
// clang-format on

constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < std::size(kFailureTable); ++i) {
    if (static_cast<std::size_t>(kFailureTable[i].error.kind) != i) return false;
  }
  return std::size(kFailureTable) == static_cast<std::size_t>(HostError::kIoError) + 1;
}
static_assert(rows_in_order(), "one row per HostError, in order");

}  // namespace

std::int16_t failure_of(HostError error, FileOperation operation) {
  return kFailureTable[static_cast<std::size_t>(error.kind)]
      .by_operation[static_cast<std::size_t>(operation)];
}

RunError file_failure(std::int16_t number, const DosName& name) {
  RunError failure{number};
  failure.file = name;
  return failure;
}

Failure host_failure(HostError error, FileOperation operation, FileCall call, const DosName& name) {
  if (error == HostError::kNone) return std::nullopt;
  RunError failure = file_failure(failure_of(error, operation), name);
  failure.host = error;
  failure.call = call;
  return failure;
}

void raise_host_failure(HostError error, FileOperation operation, FileCall call,
                        const DosName& name) {
  raise_error(*host_failure(error, operation, call, name));
}

RunError short_write_failure(HostError write, const DosName& name) {
  RunError failure = file_failure(error::kDiskFull, name);
  failure.host = write;
  failure.call = FileCall::kWrite;
  return failure;
}

FileHandle open_for_update(FileSystem& file_system, const DosName& name, FileOperation open,
                           FileOperation create, bool* created) {
  FileHandle handle = -1;
  *created = false;
  HostError error = file_system.open(name, FileSystem::Access::kReadWrite, &handle);
  if (error == HostError::kFileNotFound) {
    const HostError made = file_system.create(name);
    if (made != HostError::kNone) raise_host_failure(made, create, FileCall::kCreate, name);
    *created = true;
    error = file_system.open(name, FileSystem::Access::kReadWrite, &handle);
  }
  if (error != HostError::kNone) raise_host_failure(error, open, FileCall::kOpen, name);
  return handle;
}

void release(FileSystem& file_system, FileHandle handle, bool read_write) {
  if (file_system.close(handle) != HostError::kNone && read_write) file_system.close(handle);
}

// Writes the old bytes back first, the latest write's first, each in one
// write, and only then cuts the file to its old length (the update locked
// every byte it may have changed); then syncs the file. So a kill between the
// two leaves the old data followed by bytes that no reader takes: those
// behind a restored end-of-data mark, or zeros past a record file's old end,
// where its last record read as zeros before.
void put_back(FileChannel& channel, FileHandle handle, const DosName& name, Update& update) {
  if (!update.changed) return;
  FileSystem& file_system = channel.file_system();
  Failure failure;
  for (auto kept = update.kept.rbegin(); kept != update.kept.rend() && !failure; ++kept) {
    std::size_t written = 0;
    const HostError error =
        file_system.write(handle, kept->first, kept->second.data(), kept->second.size(), &written);
    failure = host_failure(error, FileOperation::kWrite, FileCall::kWrite, name);
    if (!failure && written < kept->second.size()) {
      // A full disk, told as the write's own refusal would be.
      failure = host_failure(HostError(HostError::kNoSpace, error.errno_value, error.detail),
                             FileOperation::kWrite, FileCall::kWrite, name);
    }
  }
  if (!failure && update.resized) {
    failure = host_failure(file_system.truncate(handle, update.old_length), FileOperation::kWrite,
                           FileCall::kTruncate, name);
  }
  if (!failure) {
    failure = host_failure(file_system.sync(handle), FileOperation::kWrite, FileCall::kSync, name);
  }
  const bool created = update.created;
  update = Update{};
  update.created = created;
  if (failure) channel.remember_put_back_failure(name, std::move(*failure));
}

RunError give_up(FileChannel& channel, FileHandle handle, const DosName& name, Update& update,
                 RunError failure) {
  put_back(channel, handle, name, update);
  release(channel.file_system(), handle, true);
  return failure;
}

Failure settle(FileChannel& channel, FileHandle handle, const DosName& name, Update& update) {
  FileSystem& file_system = channel.file_system();
  Failure failure =
      host_failure(file_system.sync(handle), FileOperation::kWrite, FileCall::kSync, name);
  if (!failure && update.created) {
    failure = host_failure(file_system.sync_folder(name), FileOperation::kWrite,
                           FileCall::kSyncFolder, name);
  }
  if (!failure) {
    failure =
        host_failure(file_system.close(handle), FileOperation::kWrite, FileCall::kClose, name);
  }
  if (!failure) {
    channel.remember_kept(name, update.created);
    update = Update{};
    return std::nullopt;
  }
  return give_up(channel, handle, name, update, std::move(*failure));
}

}  // namespace telvix::file_channel_detail
