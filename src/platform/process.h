// The process environment and the clock, as the core sees them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace telvix {

class Environment {
 public:
  virtual ~Environment() = default;
  // The entries "NAME=value" of the process environment, in their order.
  virtual std::vector<std::string> entries() const = 0;
};

// The real process environment (host_process.cc).
class ProcessEnvironment : public Environment {
 public:
  std::vector<std::string> entries() const override;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time of day as microseconds since 1970-01-01 00:00:00 of
  // the local calendar (the zone offset already applied).
  virtual std::int64_t local_microseconds() = 0;
};

// The system clock in the local time zone (host_process.cc).
class SystemClock : public Clock {
 public:
  std::int64_t local_microseconds() override;
};

}  // namespace telvix
