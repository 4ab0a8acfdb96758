// The process environment and the clock, set by a test.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace telvix {

class FakeEnvironment : public Environment {
 public:
  FakeEnvironment() = default;
  explicit FakeEnvironment(std::vector<std::string> entries) : entries_(std::move(entries)) {}
  std::vector<std::string> entries() const override { return entries_; }
  void add(std::string entry) { entries_.push_back(std::move(entry)); }

 private:
  std::vector<std::string> entries_;
};

class FakeClock : public Clock {
 public:
  explicit FakeClock(std::int64_t local_microseconds = 0) : now_(local_microseconds) {}
  std::int64_t local_microseconds() override { return now_; }
  void set(std::int64_t local_microseconds) { now_ = local_microseconds; }

 private:
  std::int64_t now_;
};

}  // namespace telvix
