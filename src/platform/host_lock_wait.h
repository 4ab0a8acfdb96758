// Waiting for a lock that another program holds on a file: the host tries
// again, pausing between the tries, up to the lock wait (TELVIX_LOCK_WAIT).
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/file_system.h"

namespace telvix {

// Calls `attempt` again, pausing between the calls, for as long as it
// answers kLockViolation and `wait` has not passed; returns its last answer.
// The pauses start at a millisecond and double up to 32, so that a lock held
// for a moment costs a moment and one held for long costs few calls.
template <typename Attempt>
HostError waiting_out_locks(std::chrono::milliseconds wait, Attempt attempt) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kLongestPause{32};
  const Clock::time_point deadline = Clock::now() + wait;
  std::chrono::nanoseconds pause = std::chrono::milliseconds(1);
  for (;;) {
    const HostError result = attempt();
    if (result != HostError::kLockViolation) return result;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return result;
    const std::chrono::nanoseconds left = std::min<std::chrono::nanoseconds>(pause, deadline - now);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timespec span{};
    span.tv_sec = static_cast<time_t>(seconds.count());
    span.tv_nsec = static_cast<long>((left - seconds).count());
    ::nanosleep(&span, nullptr);  // woken early by a signal: the next try comes sooner
    pause = std::min<std::chrono::nanoseconds>(pause * 2, kLongestPause);
  }
}

// kLockViolation while another program holds a lock on the open file `fd`
// that stands in the way of `access`: a write lock in the way of reading,
// any lock in the way of reading and writing. kNone otherwise.
HostError lock_in_the_way(int fd, FileSystem::Access access);
// kLockViolation while another program holds any lock on the `length` bytes
// of `fd` from `offset` (length 0: to the end and beyond), one that an
// exclusive lock of them would wait for; kNone otherwise. Asked once: no
// lock is taken.
HostError lock_in_the_way(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace telvix
