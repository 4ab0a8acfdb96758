#include "platform/host_errno_table.h"

#include <cerrno>

namespace telvix {
namespace {

constexpr std::size_t kHostCalls = static_cast<std::size_t>(HostCall::kSyncFolder) + 1;

struct ErrnoRow {
  int number;
  HostError by_call[kHostCalls];
};

constexpr HostError kOk = HostError::kNone;
constexpr HostError kFile = HostError::kFileNotFound;
constexpr HostError kPath = HostError::kPathNotFound;
constexpr HostError kDeny = HostError::kAccessDenied;
constexpr HostError kHeld = HostError::kLockViolation;
constexpr HostError kFull = HostError::kDirectoryFull;
constexpr HostError kSpace = HostError::kNoSpace;
constexpr HostError kIo = HostError::kIoError;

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
    // errno        open    list    create  created read    write   trunc   sync    close   lock    reserve folder
    {ENOENT,       {kFile,  kPath,  kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {ENOTDIR,      {kPath,  kPath,  kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {ELOOP,        {kPath,  kIo,    kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {ENAMETOOLONG, {kPath,  kIo,    kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EACCES,       {kDeny,  kDeny,  kDeny,  kOk,    kIo,    kDeny,  kDeny,  kIo,    kIo,    kHeld,  kDeny,  kOk}},
    {EPERM,        {kDeny,  kIo,    kDeny,  kOk,    kIo,    kDeny,  kDeny,  kIo,    kIo,    kIo,    kDeny,  kOk}},
    {EISDIR,       {kDeny,  kIo,    kDeny,  kOk,    kDeny,  kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EROFS,        {kDeny,  kIo,    kDeny,  kOk,    kIo,    kDeny,  kDeny,  kOk,    kIo,    kIo,    kDeny,  kOk}},
    {ETXTBSY,      {kDeny,  kIo,    kDeny,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kDeny,  kIo}},
    {ENXIO,        {kDeny,  kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {ENODEV,       {kDeny,  kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kOk,    kIo}},
    {EBADF,        {kIo,    kIo,    kIo,    kOk,    kDeny,  kDeny,  kDeny,  kIo,    kIo,    kDeny,  kDeny,  kIo}},
    {EINVAL,       {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kDeny,  kOk,    kIo,    kIo,    kOk,    kOk}},
    {ENOSPC,       {kSpace, kIo,    kSpace, kOk,    kIo,    kSpace, kIo,    kSpace, kSpace, kIo,    kSpace, kSpace}},
    {EDQUOT,       {kSpace, kIo,    kSpace, kOk,    kIo,    kSpace, kIo,    kSpace, kSpace, kIo,    kSpace, kSpace}},
    {EFBIG,        {kIo,    kIo,    kIo,    kOk,    kIo,    kSpace, kSpace, kIo,    kIo,    kIo,    kSpace, kIo}},
    {EMLINK,       {kIo,    kIo,    kFull,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EEXIST,       {kIo,    kIo,    kOk,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EINTR,        {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo}},
    {EAGAIN,       {kHeld,  kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kHeld,  kIo,    kIo}},
    {EOPNOTSUPP,   {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kOk,    kOk}},
    {ENOSYS,       {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kOk,    kIo}},
    {EIO,          {kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
};
constexpr ErrnoRow kAnyOtherErrno =
    {0,            {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}};
// clang-format on

}  // namespace

HostError host_error(HostCall call, int number) {
  const auto column = static_cast<std::size_t>(call);
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.number == number) return row.by_call[column];
  }
  return kAnyOtherErrno.by_call[column];
}

}  // namespace telvix
