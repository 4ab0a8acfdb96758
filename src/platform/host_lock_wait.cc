#include "platform/host_lock_wait.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/host_errno_table.h"

namespace telvix {
namespace {

// Whether another program holds a lock that a lock of `type` on the bytes
// would meet: the open file's own locks never stand in its way.
HostError lock_met(int fd, short type, std::uint64_t offset, std::uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return host_error(HostCall::kLock, errno);
  if (lock.l_type != F_UNLCK) return HostError(HostError::kLockViolation, 0, HostDetail::kLockHeld);
  return HostError();
}

}  // namespace

HostError lock_in_the_way(int fd, FileSystem::Access access) {
  const HostError met = lock_met(
      fd, static_cast<short>(access == FileSystem::Access::kRead ? F_RDLCK : F_WRLCK), 0, 0);
  // A file whose locks cannot be asked about is opened all the same: only a
  // lock that is there stands in the way.
  return met == HostError::kLockViolation ? met : HostError();
}

HostError lock_in_the_way(int fd, std::uint64_t offset, std::uint64_t length) {
  return lock_met(fd, F_WRLCK, offset, length);
}

}  // namespace telvix
