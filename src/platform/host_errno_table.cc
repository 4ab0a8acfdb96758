#include "platform/host_errno_table.h"

#include <cerrno>

namespace telvix {
namespace {

constexpr std::size_t kHostCalls = static_cast<std::size_t>(HostCall::kSyncFolder) + 1;

struct ErrnoRow {
  int number;
  HostError::Kind by_call[kHostCalls];
  // What the errno tells of the file or the device, whichever call met it.
  HostDetail detail;
};

constexpr HostError::Kind kOk = HostError::kNone;
constexpr HostError::Kind kFile = HostError::kFileNotFound;
constexpr HostError::Kind kPath = HostError::kPathNotFound;
constexpr HostError::Kind kDeny = HostError::kAccessDenied;
constexpr HostError::Kind kHeld = HostError::kLockViolation;
constexpr HostError::Kind kFull = HostError::kDirectoryFull;
constexpr HostError::Kind kSpace = HostError::kNoSpace;
constexpr HostError::Kind kIo = HostError::kIoError;
using enum HostDetail;

// What each errno means to each call. The cells that may surprise:
// - create meets an existing file: someone else made it meanwhile, success;
// - ENOSPC on create is a full disk, or a full directory when no inode is
//   free (create() looks which);
// - kSpace on write is a full disk that took what it could: a short count;
// - truncate fails with EINVAL on a device or a file opened for reading only;
// - sync of a device or of a read-only mount has nothing to keep: success;
// - close releases the descriptor even when it is interrupted: success;
// - closing a new, empty file loses nothing unless the device fails;
// - EAGAIN on open is a lease that another program holds on the file; on
//   lock, like EACCES, it is a lock that another program holds;
// - reserve on a file system that cannot reserve room (or refuses the mode):
//   success, and the write itself finds out;
// - syncing a folder that cannot be read, or on a file system whose folders
//   cannot be synced: success, the entry is kept as well as it can be.
// clang-format off
constexpr ErrnoRow kErrnoTable[] = {
    // errno        open    list    create  created read    write   trunc   sync    close   lock    reserve folder   detail
    {ENOENT,       {kFile,  kPath,  kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}, kNone},
    {ENOTDIR,      {kPath,  kPath,  kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}, kNotAFolder},
    {ELOOP,        {kPath,  kIo,    kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}, kLinkLoop},
    {ENAMETOOLONG, {kPath,  kIo,    kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}, kNameTooLong},
    {EACCES,       {kDeny,  kDeny,  kDeny,  kOk,    kIo,    kDeny,  kDeny,  kIo,    kIo,    kHeld,  kDeny,  kOk}, kNoPermission},
    {EPERM,        {kDeny,  kIo,    kDeny,  kOk,    kIo,    kDeny,  kDeny,  kIo,    kIo,    kIo,    kDeny,  kOk}, kNoPermission},
    {EISDIR,       {kDeny,  kIo,    kDeny,  kOk,    kDeny,  kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}, kFolder},
    {EROFS,        {kDeny,  kIo,    kDeny,  kOk,    kIo,    kDeny,  kDeny,  kOk,    kIo,    kIo,    kDeny,  kOk}, kReadOnlyDisk},
    {ETXTBSY,      {kDeny,  kIo,    kDeny,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kDeny,  kIo}, kBusy},
    {ENXIO,        {kDeny,  kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}, kNotRegularFile},
    {ENODEV,       {kDeny,  kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kOk,    kIo}, kNotRegularFile},
    {EBADF,        {kIo,    kIo,    kIo,    kOk,    kDeny,  kDeny,  kDeny,  kIo,    kIo,    kDeny,  kDeny,  kIo}, kNone},
    {EINVAL,       {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kDeny,  kOk,    kIo,    kIo,    kOk,    kOk}, kNone},
    {ENOSPC,       {kSpace, kIo,    kSpace, kOk,    kIo,    kSpace, kIo,    kSpace, kSpace, kIo,    kSpace, kSpace}, kDiskFull},
    {EDQUOT,       {kSpace, kIo,    kSpace, kOk,    kIo,    kSpace, kIo,    kSpace, kSpace, kIo,    kSpace, kSpace}, kQuotaFull},
    {EFBIG,        {kIo,    kIo,    kIo,    kOk,    kIo,    kSpace, kSpace, kIo,    kIo,    kIo,    kSpace, kIo}, kFileTooLarge},
    {EMLINK,       {kIo,    kIo,    kFull,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}, kNone},
    {EEXIST,       {kIo,    kIo,    kOk,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}, kNone},
    {EINTR,        {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo}, kNone},
    {EAGAIN,       {kHeld,  kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kHeld,  kIo,    kIo}, kNone},
    {EOPNOTSUPP,   {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kOk,    kOk}, kNone},
    {ENOSYS,       {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kOk,    kIo}, kNone},
    {EIO,          {kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}, kDeviceError},
};
constexpr ErrnoRow kAnyOtherErrno =
    {0,            {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}, kNone};
// clang-format on

const ErrnoRow& row_of(int number) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.number == number) return row;
  }
  return kAnyOtherErrno;
}

// The detail, where the call tells more than the errno alone: a refused
// listing is a folder that cannot be listed, and a lock's EACCES or EAGAIN,
// like an open's EAGAIN, is another program's hold on the file.
HostDetail detail_of(HostCall call, int number, HostDetail by_errno) {
  if (call == HostCall::kListFolder && (number == EACCES || number == EPERM)) {
    return kUnlistableFolder;
  }
  if (call == HostCall::kLock && (number == EACCES || number == EAGAIN)) return kLockHeld;
  if (call == HostCall::kOpen && number == EAGAIN) return kLeaseHeld;
  return by_errno;
}

}  // namespace

HostError host_error(HostCall call, int number) {
  const ErrnoRow& row = row_of(number);
  const HostError::Kind kind = row.by_call[static_cast<std::size_t>(call)];
  // A cell that means success is plain success.
  if (kind == kOk) return HostError();
  return HostError(kind, number, detail_of(call, number, row.detail));
}

}  // namespace telvix
