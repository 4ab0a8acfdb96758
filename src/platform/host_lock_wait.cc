#include "platform/host_lock_wait.h"

#include <fcntl.h>

namespace telvix {

HostError lock_in_the_way(int fd, FileSystem::Access access) {
  struct flock lock {};
  lock.l_type = static_cast<short>(access == FileSystem::Access::kRead ? F_RDLCK : F_WRLCK);
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
    return HostError::kLockViolation;
  }
  return HostError::kNone;
}

}  // namespace telvix
