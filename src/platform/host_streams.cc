// The standard streams on a Linux host.
#include "platform/host_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system_call.h"

namespace telvix {

namespace {

constexpr char kNullDevice[] = "/dev/null";

const char* stream_name(int descriptor) {
  switch (descriptor) {
    case STDIN_FILENO:
      return "standard input";
    case STDOUT_FILENO:
      return "standard output";
    default:
      return "standard error";
  }
}

}  // namespace

bool open_closed_standard_streams(std::string* problem) {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    const int flags = descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    // The lowest free descriptor is this one, for the lower ones are open by
    // now; dup2 covers a host that hands out another.
    int opened = retry_on_interrupt([&] { return ::open(kNullDevice, flags | O_NOCTTY); });
    if (opened >= 0 && opened != descriptor) {
      const int moved = ::dup2(opened, descriptor);
      const int cause = errno;
      ::close(opened);
      errno = cause;
      opened = moved;
    }
    if (opened < 0) {
      *problem = std::string("cannot open ") + kNullDevice + " in place of the closed " +
                 stream_name(descriptor) + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace telvix
