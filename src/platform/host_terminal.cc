// The terminal's width on a Linux host.
#include "platform/host_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace telvix {

std::size_t terminal_width(StandardStream stream, std::size_t fallback) {
  const int descriptor = stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  if (::isatty(descriptor) != 1) return 0;
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return fallback;
  return size.ws_col;
}

}  // namespace telvix
