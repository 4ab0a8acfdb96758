#include "platform/host_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testing/in_child_process.h"

namespace telvix {
namespace {

// The identity of what a descriptor is open on, "closed" when it is not open.
std::string what_is_open(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return "closed";
  const int flags = ::fcntl(descriptor, F_GETFL);
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" +
         std::to_string(status.st_rdev) + ":" + std::to_string(flags & O_ACCMODE);
}

// Each set of closed standard streams, the empty set included: the closed ones
// are on the null device afterwards, for reading (0) or writing (1 and 2),
// the open ones as they were, and the next file opened gets none of them.
TEST(HostStreamsTest, EachClosedStreamIsOpenedOnTheNullDevice) {
  for (int closed = 0; closed < 8; ++closed) {
    SCOPED_TRACE("closed set " + std::to_string(closed));
    const std::string found = in_child_process([closed]() -> std::string {
      // Each stream on a file of its own first, so that an open one that is
      // replaced is seen.
      for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        char name[] = "/tmp/tvsXXXXXX";
        const int file = ::mkstemp(name);
        ::unlink(name);
        ::dup2(file, descriptor);
        ::close(file);
      }
      const std::string null_reading = what_is_open(::open("/dev/null", O_RDONLY));
      const std::string null_writing = what_is_open(::open("/dev/null", O_WRONLY));
      std::string before[3];
      for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        before[descriptor] = what_is_open(descriptor);
        if ((closed & (1 << descriptor)) != 0) ::close(descriptor);
      }
      std::string problem;
      if (!open_closed_standard_streams(&problem)) return "refused: " + problem;
      std::string wrong;
      for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        const bool was_closed = (closed & (1 << descriptor)) != 0;
        const std::string& expected = !was_closed       ? before[descriptor]
                                      : descriptor == 0 ? null_reading
                                                        : null_writing;
        if (what_is_open(descriptor) != expected) {
          wrong += "descriptor " + std::to_string(descriptor) + " is " + what_is_open(descriptor) +
                   ", expected " + expected + "; ";
        }
      }
      if (::open("/dev/null", O_RDONLY) <= 2) wrong += "a standard descriptor is still free";
      return wrong;
    });
    EXPECT_EQ(found, "");
  }
}

}  // namespace
}  // namespace telvix
