// How the host layer makes its system calls.
#pragma once

#include <cerrno>

namespace telvix {

// Runs `call`, a system call that answers -1 and sets errno when it fails,
// again for as long as a signal interrupts it; gives its last answer.
template <typename Call>
auto retry_on_interrupt(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace telvix
