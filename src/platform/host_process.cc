// The process's standard output, environment and clock on a Linux host.
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console_output.h"
#include "platform/host_settings.h"
#include "platform/process.h"
#include "platform/system_call.h"

extern char** environ;

namespace telvix {

StdoutConsoleOutput::StdoutConsoleOutput(const std::string& terminal)
    : interactive_(isatty(STDOUT_FILENO) == 1),
      terminal_(interactive_ && terminal_can_be_drawn_on(terminal)) {}

StdoutConsoleOutput::~StdoutConsoleOutput() { flush(); }

void StdoutConsoleOutput::write(std::string_view bytes) {
  pending_.append(bytes);
  // A terminal shows each step as it happens; redirected output is written in
  // larger pieces.
  if (interactive_ || pending_.size() >= 4096) flush();
}

void StdoutConsoleOutput::flush() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = retry_on_interrupt(
        [&] { return ::write(STDOUT_FILENO, pending_.data() + done, pending_.size() - done); });
    if (n <= 0) break;  // a closed or failing output loses the console text, nothing else
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

std::vector<std::string> ProcessEnvironment::entries() const {
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    result.emplace_back(*entry);
  }
  return result;
}

std::int64_t SystemClock::local_microseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return (static_cast<std::int64_t>(now.tv_sec) + local.tm_gmtoff) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace telvix
