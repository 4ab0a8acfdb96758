// Holding signals on a Linux host: they are blocked, so that they stay
// pending, and taken with sigtimedwait at release, so that they end nothing.
// No handler is set, so no system call of the run is ever interrupted.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "platform/signal_hold.h"

namespace telvix {

namespace {

struct HeldSignal {
  int number;
  const char* name;
};

constexpr HeldSignal kHeldSignals[] = {
    {SIGHUP, "SIGHUP"},
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
};

// Whether the caller set the process to ignore `number`: such a signal ends
// nothing, so it is not held either (a blocked signal would be kept pending
// even though ignored).
bool ignored(int number) {
  struct sigaction action {};
  if (::sigaction(number, nullptr, &action) != 0) return false;
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

struct ProcessSignalHold::Masks {
  bool holding = false;
  sigset_t held{};    // the signals this hold blocked
  sigset_t before{};  // the mask it found
};

ProcessSignalHold::ProcessSignalHold() : masks_(std::make_unique<Masks>()) {}

ProcessSignalHold::~ProcessSignalHold() { release(); }

void ProcessSignalHold::hold() {
  if (masks_->holding) return;
  sigset_t blocked;
  if (::sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0) return;
  sigemptyset(&masks_->held);
  for (const HeldSignal& signal : kHeldSignals) {
    if (sigismember(&blocked, signal.number) == 1 || ignored(signal.number)) continue;
    sigaddset(&masks_->held, signal.number);
  }
  if (::sigprocmask(SIG_BLOCK, &masks_->held, &masks_->before) != 0) return;
  masks_->holding = true;
}

std::vector<std::string> ProcessSignalHold::release() {
  if (!masks_->holding) return {};
  masks_->holding = false;
  bool came[std::size(kHeldSignals)] = {};
  const timespec no_wait{0, 0};
  for (;;) {
    const int number = ::sigtimedwait(&masks_->held, nullptr, &no_wait);
    if (number < 0 && errno == EINTR) continue;
    if (number < 0) break;  // EAGAIN: none is pending any more
    for (std::size_t i = 0; i < std::size(kHeldSignals); ++i) {
      if (kHeldSignals[i].number == number) came[i] = true;
    }
  }
  ::sigprocmask(SIG_SETMASK, &masks_->before, nullptr);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(kHeldSignals); ++i) {
    if (came[i]) names.emplace_back(kHeldSignals[i].name);
  }
  return names;
}

void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace telvix
