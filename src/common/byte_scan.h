// Searches of bytes in memory that look at many bytes at a time where they
// can. Loading a log and searching its lines run one or more of them on every
// line, mostly over a few dozen bytes. Over so few bytes, a loop that looks
// at one byte at a time costs more than reading the bytes, and a call of a
// library function more than looking at a word at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TELVIX_VECTOR_SCANS 1
#endif

namespace telvix {

// Whether the scans use the widest vectors they know: AVX2, with the bit
// operations of BMI1 and BMI2. It is set when the program starts, to whether
// the machine has them. It is a variable rather than a constant so that the
// tests can turn it off and check the narrower form on a machine that has
// both.
namespace byte_scan_detail {
extern bool use_avx2;
}  // namespace byte_scan_detail
inline bool machine_has_avx2() { return byte_scan_detail::use_avx2; }

#if defined(TELVIX_VECTOR_SCANS)
// A mask of the control characters (the bytes below 20h) among the kWidth
// bytes at `at`, one bit per byte. A byte is below 20h when its unsigned
// minimum with 1Fh is the byte itself. Sixteen bytes at a time on every
// x86-64, 32 where there is AVX2; only code compiled for AVX2 may call the
// latter.
struct Sse2ControlBytes {
  static constexpr std::size_t kWidth = 16;
  static std::uint32_t below_20h(const char* at) {
    __m128i bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const __m128i low = _mm_min_epu8(bytes, _mm_set1_epi8(0x1F));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, bytes)));
  }
  // Whether c stands among the 64 bytes at `at`.
  static bool holds_64(const char* at, char c) {
    const __m128i pattern = _mm_set1_epi8(c);
    const auto equal = [&](std::size_t part) {
      __m128i bytes;
      std::memcpy(&bytes, at + part, sizeof bytes);
      return _mm_cmpeq_epi8(bytes, pattern);
    };
    const __m128i found =
        _mm_or_si128(_mm_or_si128(equal(0), equal(16)), _mm_or_si128(equal(32), equal(48)));
    return _mm_movemask_epi8(found) != 0;
  }
};
struct Avx2ControlBytes {
  static constexpr std::size_t kWidth = 32;
  [[gnu::target("avx2")]] static std::uint32_t below_20h(const char* at) {
    __m256i bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const __m256i low = _mm256_min_epu8(bytes, _mm256_set1_epi8(0x1F));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, bytes)));
  }
  [[gnu::target("avx2")]] static bool holds_64(const char* at, char c) {
    __m256i low;
    __m256i high;
    std::memcpy(&low, at, sizeof low);
    std::memcpy(&high, at + 32, sizeof high);
    const __m256i pattern = _mm256_set1_epi8(c);
    const __m256i found =
        _mm256_or_si256(_mm256_cmpeq_epi8(low, pattern), _mm256_cmpeq_epi8(high, pattern));
    return _mm256_testz_si256(found, found) == 0;
  }
};

// The control characters among the 64 bytes at `at`, one bit each.
template <typename Lanes>
[[gnu::always_inline]] inline std::uint64_t control_bytes_of_64(const char* at) {
  std::uint64_t flags = 0;
  for (std::size_t part = 0; part < 64; part += Lanes::kWidth) {
    flags |= std::uint64_t{Lanes::below_20h(at + part)} << part;
  }
  return flags;
}
#endif

namespace byte_scan_detail {
inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080;

inline std::uint64_t word_at(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}
}  // namespace byte_scan_detail

// The first byte c in [from, end), or end: a word at a time, for the short
// ranges it is used on.
inline const char* find_byte(const char* from, const char* end, char c) {
  using namespace byte_scan_detail;
  if constexpr (std::endian::native == std::endian::little) {
    if (end - from >= 8) {
      const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
      // Each byte of x that is zero gets its high bit set. The lowest flag is
      // always right; flags above it may be set wrongly, but no zero byte
      // below it is missed.
      const auto flags_at = [&](const char* at) {
        const std::uint64_t x = word_at(at) ^ pattern;
        return (x - kOnes) & ~x & kHighBits;
      };
      for (; end - from >= 8; from += 8) {
        const std::uint64_t flags = flags_at(from);
        if (flags != 0) return from + std::countr_zero(flags) / 8;
      }
      if (from == end) return end;
      // The last few bytes are read as the word that ends with them. Its bytes
      // before `from` were looked at already and hold no c.
      const char* const last = end - 8;
      const std::uint64_t flags = flags_at(last) >> ((from - last) * 8);
      return flags != 0 ? from + std::countr_zero(flags) / 8 : end;
    }
  }
  while (from < end && *from != c) ++from;
  return from;
}

// The first control character (a byte below 20h) in [from, end), or end: with
// the widest vector instructions the machine has, and never reading outside
// the range.
const char* find_control_byte(const char* from, const char* end);
// The same, eight bytes at a time on any machine: the form the vector ones
// are checked against.
const char* find_control_byte_by_words(const char* from, const char* end);

// The first p in [from, end) where *p is `first` or `first_too` and
// p[distance] is `then`, or end: a pair of bytes at a fixed distance. Reads
// the bytes [from, end + distance), which must all be there.
const char* find_byte_pair(const char* from, const char* end, char first, char first_too,
                           std::size_t distance, char then);
// The same, inline, for a short range: it finds each byte `then` eight bytes
// at a time and checks the byte `distance` before it. A range of 32 bytes or
// more goes to find_byte_pair, which reads a vector at a time where the
// machine has vector instructions.
inline const char* find_byte_pair_near(const char* from, const char* end, char first,
                                       char first_too, std::size_t distance, char then) {
  if (end - from >= 32) return find_byte_pair(from, end, first, first_too, distance, then);
  const char* const thens_end = end + distance;
  for (const char* at = find_byte(from + distance, thens_end, then); at != thens_end;
       at = find_byte(at + 1, thens_end, then)) {
    const char* const pair = at - distance;
    if (*pair == first || *pair == first_too) return pair;
  }
  return end;
}
// The same, a byte at a time: the form the others are checked against.
const char* find_byte_pair_bytewise(const char* from, const char* end, char first, char first_too,
                                    std::size_t distance, char then);

// Which blocks of 64 bytes of a range in memory hold a chosen byte, one bit a
// block, so that a search for that byte over a long stretch passes over the
// blocks without it and reads only the others. The blocks are counted from
// the range's start. A clear bit says that the byte stands nowhere in the
// block; a set bit only that it may. Whoever changes the bytes marks the
// blocks where the byte then stands.
class BlockMarks {
 public:
  static constexpr std::size_t kBlock = 64;

  // Marks of no range at all.
  BlockMarks() = default;
  // Every block of the `size` bytes at `base` clear.
  BlockMarks(const char* base, std::size_t size, char marked);

  char marked() const { return marked_; }
  // Marks each block of [from, end) in which the byte stands; the range must
  // lie within the marked one.
  void mark(const char* from, const char* end);
  // Marks the block of the byte `offset` bytes from the start.
  void mark_block_of(std::size_t offset) {
    const std::size_t block = offset / kBlock;
    words_[block / 64] |= std::uint64_t{1} << (block % 64);
  }
  // Marks the blocks 64 * word + i for each bit i set in `bits`.
  void mark_blocks(std::size_t word, std::uint64_t bits) { words_[word] |= bits; }
  // The first stretch of [from, end), which must lie within the range, made
  // of marked blocks: returns where it begins and sets `*stretch_end` to
  // where it ends; returns end when no block there is marked. The marked
  // byte stands in [from, end) only within such stretches.
  const char* marked_stretch(const char* from, const char* end, const char** stretch_end) const;

 private:
  // The first block from `block` up to `last` whose bit is `set`, or last + 1.
  std::size_t next_block(std::size_t block, std::size_t last, bool set) const;

  const char* base_ = nullptr;
  char marked_ = 0;
  std::unique_ptr<std::uint64_t[]> words_;
};

// The first control character in [from, end) for which `wanted` holds, or end.
template <typename Wanted>
const char* find_control_byte_if(const char* from, const char* end, Wanted wanted) {
  for (;; ++from) {
    from = find_control_byte(from, end);
    if (from == end || wanted(*from)) return from;
  }
}

}  // namespace telvix
