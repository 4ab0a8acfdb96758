// Scans over bytes in memory that take eight bytes at a time where they can.
// The line cuts, the dissection and the search make several of them on every
// line, mostly over a few bytes: a byte loop of varying length then costs
// more than the bytes themselves, and a library call more than the loop.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace telvix {

namespace byte_scan_detail {
inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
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

// The first byte in [from, end) that is not c, or end.
inline const char* skip_byte(const char* from, const char* end, char c) {
  using namespace byte_scan_detail;
  if constexpr (std::endian::native == std::endian::little) {
    while (end - from >= 8) {
      const std::uint64_t x = word_at(from) ^ (kOnes * static_cast<unsigned char>(c));
      // Bytes of x that are not zero get their high bit set, exactly.
      const std::uint64_t flags = (((x & kLow7) + kLow7) | x) & kHighBits;
      if (flags != 0) return from + std::countr_zero(flags) / 8;
      from += 8;
    }
  }
  while (from < end && *from == c) ++from;
  return from;
}

}  // namespace telvix
