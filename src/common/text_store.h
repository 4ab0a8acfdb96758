// The text store: the bounded room in which the run keeps the texts it holds
// for long (the network table and, above all, the transfer log's lines). Its
// capacity bounds the largest transfer log that can be processed.
#pragma once

#include <cstddef>

namespace telvix {

class TextStore {
 public:
  // 64 MiB: room for the largest log of 16,383 lines of 4,096 bytes each.
  static constexpr std::size_t kDefaultCapacity = std::size_t{64} << 20;

  explicit TextStore(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // Takes room for a text of `bytes` characters; RunError 14, with the room it
  // would take and the capacity, when it does not fit.
  void take(std::size_t bytes);

  std::size_t used() const { return used_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace telvix
