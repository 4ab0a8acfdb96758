// Scans over bytes in memory that take many bytes at a time where they can.
// The loading of a log and the search of its lines make one or more of them
// on every line, mostly over a few dozen bytes: a byte loop of varying length
// then costs more than the bytes themselves, and a library call more than a
// word at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace telvix {

namespace byte_scan_detail {
inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080;

inline std::uint64_t word_at(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}
}  // namespace byte_scan_detail

// The first byte c in [from, end), or end.
inline const char* find_byte(const char* from, const char* end, char c) {
  using namespace byte_scan_detail;
  if constexpr (std::endian::native == std::endian::little) {
    if (end - from >= 8) {
      const std::uint64_t x = word_at(from) ^ (kOnes * static_cast<unsigned char>(c));
      // Bytes of x that are zero get their high bit set; the lowest such flag
      // is exact (flags above it may be false).
      const std::uint64_t flags = (x - kOnes) & ~x & kHighBits;
      if (flags != 0) return from + std::countr_zero(flags) / 8;
      from += 8;
    }
  }
  const void* const found = std::memchr(from, c, static_cast<std::size_t>(end - from));
  return found != nullptr ? static_cast<const char*>(found) : end;
}

// The first control character (a byte below 20h) in [from, end), or end: with
// the widest vector instructions the machine has, and never reading outside
// the range.
const char* find_control_byte(const char* from, const char* end);
// The same, eight bytes at a time on any machine: the form the vector ones
// are checked against.
const char* find_control_byte_by_words(const char* from, const char* end);

// The first control character in [from, end) for which `wanted` holds, or end.
template <typename Wanted>
const char* find_control_byte_if(const char* from, const char* end, Wanted wanted) {
  for (;; ++from) {
    from = find_control_byte(from, end);
    if (from == end || wanted(*from)) return from;
  }
}

}  // namespace telvix
