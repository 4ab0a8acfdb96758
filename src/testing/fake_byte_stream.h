// Byte sources and sinks in memory (platform/byte_stream.h), for tests: given
// bytes as a regular file or a stream, an endless stream, and output kept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/byte_stream.h"

namespace telvix {

class FakeSource : public ByteSource {
 public:
  enum class Kind { kRegular, kStream };

  explicit FakeSource(std::string bytes, Kind kind = Kind::kRegular)
      : bytes_(std::move(bytes)), kind_(kind), length_(bytes_.size()) {}

  // Each read gives at most `chunk` bytes, as a pipe does.
  void set_chunk(std::size_t chunk) { chunk_ = chunk; }
  // The read that would pass `offset` fails.
  void fail_at(std::size_t offset) { fail_at_ = offset; }
  // After a rewind the file holds only its first `length` bytes.
  void cut_at_rewind(std::size_t length) { cut_at_rewind_ = length; }

  bool read(char* into, std::size_t size, std::size_t* got) override {
    *got = 0;
    const std::size_t left = bytes_.size() - at_;
    const std::size_t count = std::min({size, chunk_, left});
    if (fail_at_ && at_ + count > *fail_at_) return false;
    std::memcpy(into, bytes_.data() + at_, count);
    at_ += count;
    given_ += count;
    *got = count;
    return true;
  }
  std::optional<std::uint64_t> length() const override {
    if (kind_ == Kind::kStream) return std::nullopt;
    return length_;
  }
  bool rewind() override {
    if (kind_ == Kind::kStream) return false;
    at_ = 0;
    ++rewinds_;
    if (cut_at_rewind_) bytes_.resize(*cut_at_rewind_);
    return true;
  }

  // How many bytes all reads gave, and how often it was rewound.
  std::uint64_t given() const { return given_; }
  int rewinds() const { return rewinds_; }

 private:
  std::string bytes_;
  Kind kind_;
  std::uint64_t length_;
  std::size_t at_ = 0;
  std::size_t chunk_ = std::numeric_limits<std::size_t>::max();
  std::optional<std::size_t> fail_at_;
  std::optional<std::size_t> cut_at_rewind_;
  std::uint64_t given_ = 0;
  int rewinds_ = 0;
};

// A stream that never ends: `pattern` over and over. So that a test of what
// must not read it all fails rather than hangs, a read past `limit` bytes
// fails.
class EndlessSource : public ByteSource {
 public:
  explicit EndlessSource(std::string pattern, std::uint64_t limit = std::uint64_t{1} << 30)
      : pattern_(std::move(pattern)), limit_(limit) {}

  bool read(char* into, std::size_t size, std::size_t* got) override {
    *got = 0;
    if (given_ + size > limit_) return false;
    for (std::size_t i = 0; i < size; ++i) into[i] = pattern_[(given_ + i) % pattern_.size()];
    given_ += size;
    *got = size;
    return true;
  }
  std::optional<std::uint64_t> length() const override { return std::nullopt; }
  bool rewind() override { return false; }

  std::uint64_t given() const { return given_; }

 private:
  std::string pattern_;
  std::uint64_t limit_;
  std::uint64_t given_ = 0;
};

// Output kept in memory. With room set, a write that would pass it fails
// (its bytes are dropped), and so does every later one.
class FakeSink : public ByteSink {
 public:
  void set_room(std::size_t room) { room_ = room; }

  bool write(std::string_view bytes) override {
    if (full_ || (room_ && bytes_.size() + bytes.size() > *room_)) {
      full_ = true;
      return false;
    }
    bytes_.append(bytes);
    return true;
  }
  bool flush() override {
    ++flushes_;
    return !full_;
  }

  const std::string& bytes() const { return bytes_; }
  int flushes() const { return flushes_; }

 private:
  std::string bytes_;
  std::optional<std::size_t> room_;
  bool full_ = false;
  int flushes_ = 0;
};

}  // namespace telvix
