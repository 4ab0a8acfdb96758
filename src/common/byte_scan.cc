/*
 * Searches memory for bytes below 20h and for two bytes a fixed distance apart, and keeps one bit
 * per 64-byte block so that a search for one chosen byte can skip the blocks without it. With
 * vector scans compiled in, the public searches choose the AVX2 or SSE2 form at each call;
 * otherwise they use the word and byte loops. The vector forms hand a range shorter than one
 * vector to those same loops. For the block bits, mark has to run over the bytes before
 * marked_stretch can be relied on, and nothing here clears a bit again.
 */
#include "common/byte_scan.h"

#include <algorithm>

#include "platform/host_cpu.h"

namespace telvix {

// Set when the program starts; until then the scans use the narrower vectors.
bool byte_scan_detail::use_avx2 = host_has_avx2();

namespace {

// Where char is signed, the bytes from 80h up would be negative and pass for control characters
// without the cast.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20; }

const char* control_byte_one_by_one(const char* from, const char* end) {
  while (from < end && !is_control(*from)) ++from;
  return from;
}

// Flags the bytes below 20h among the eight bytes at `at`. The lowest flag
// marks the first such byte; flags above it may be set wrongly. Without such
// a byte no flag is set.
std::uint64_t words_below_20h(const char* at) {
  using namespace byte_scan_detail;
  const std::uint64_t word = word_at(at);
  // Taking 20h from 1Fh borrows and gives FFh, so its high bit is set; 41h gives 21h and stays
  // clear. FFh gives DFh, which ~word drops because the byte's own high bit was set. The borrow
  // from a 0Ah also turns a 20h just above it into FFh, which is how a wrong flag arises.
  return (word - 0x20 * kOnes) & ~word & kHighBits;
}

}  // namespace

const char* find_control_byte_by_words(const char* from, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - from >= 8) {
      const std::uint64_t flags = words_below_20h(from);
      // A flag is the top bit of its byte, so byte 3 gives bit 31, and 31 / 8 is 3. This needs the
      // first byte in memory to be the lowest of the word, hence the little-endian test.
      if (flags != 0) return from + std::countr_zero(flags) / 8;
      from += 8;
    }
  }
  return control_byte_one_by_one(from, end);
}

const char* find_byte_pair_bytewise(const char* from, const char* end, char first, char first_too,
                                    std::size_t distance, char then) {
  for (; from < end; ++from) {
    if ((*from == first || *from == first_too) && from[distance] == then) return from;
  }
  return end;
}

// make_unique zeroes the words, so all blocks start clear. The added word covers a partly used
// one: 5000 bytes reach block 78, which needs two words. Even a size of 0 gets a word, so words_
// is null only without a range.
BlockMarks::BlockMarks(const char* base, std::size_t size, char marked)
    : base_(base),
      marked_(marked),
      words_(std::make_unique<std::uint64_t[]>(size / kBlock / 64 + 1)) {}

void BlockMarks::mark(const char* from, const char* end) {
  for (from = find_byte(from, end, marked_); from != end;) {
    const auto offset = static_cast<std::size_t>(from - base_);
    mark_block_of(offset);
    // The rest of this block is marked already.
    const std::size_t next_block = offset - offset % kBlock + kBlock;
    // Returning here keeps the next search from starting past end. From offset 70, for example,
    // the search resumes at 128, or stops if the range ends by then.
    if (next_block >= static_cast<std::size_t>(end - base_)) return;
    from = find_byte(base_ + next_block, end, marked_);
  }
}

std::size_t BlockMarks::next_block(std::size_t block, std::size_t last, bool set) const {
  // Inverting the words turns the search for a clear bit into one for a set bit, so one loop
  // serves both.
  const std::uint64_t flip = set ? 0 : ~std::uint64_t{0};
  std::size_t word = block / 64;
  std::uint64_t bits = (words_[word] ^ flip) >> (block % 64) << (block % 64);
  while (bits == 0) {
    if (++word > last / 64) return last + 1;
    bits = words_[word] ^ flip;
  }
  // The bit found may lie past last in the same word: with last 80 and bit 84 found, the result is
  // cut to 81.
  return std::min(word * 64 + static_cast<unsigned>(std::countr_zero(bits)), last + 1);
}

const char* BlockMarks::marked_stretch(const char* from, const char* end,
                                       const char** stretch_end) const {
  if (from >= end) return end;
  // Without marks every byte may be the one.
  if (words_ == nullptr) {
    *stretch_end = end;
    return from;
  }
  const auto offset = static_cast<std::size_t>(from - base_);
  const auto stop = static_cast<std::size_t>(end - base_);
  // end is exclusive, so a stop of 128 makes block 1 the last, not block 2. The early return for
  // an empty range keeps stop - 1 from wrapping.
  const std::size_t last = (stop - 1) / kBlock;
  const std::size_t first_marked = next_block(offset / kBlock, last, true);
  if (first_marked > last) return end;
  const std::size_t first_clear = next_block(first_marked, last, false);
  *stretch_end = base_ + std::min(stop, first_clear * kBlock);
  // With blocks 2 and 3 marked, the range 100 to 300 gives the stretch 128 to 256. If block 1 were
  // marked too, it would begin at 100, not at the block's start.
  return base_ + std::max(offset, first_marked * kBlock);
}

#if defined(TELVIX_VECTOR_SCANS)

namespace {

// Reads the range a vector at a time. What is left at the end, shorter than a
// vector, is read as the vector that ends with the range; the bytes of it that
// were looked at already are shifted out of the result.
template <typename Lanes>
[[gnu::always_inline]] inline const char* control_byte_by_vectors(const char* from,
                                                                  const char* end) {
  constexpr auto kWidth = static_cast<std::ptrdiff_t>(Lanes::kWidth);
  if (end - from < kWidth) return find_control_byte_by_words(from, end);
  for (; end - from >= kWidth; from += kWidth) {
    const std::uint32_t flags = Lanes::below_20h(from);
    if (flags != 0) return from + std::countr_zero(flags);
  }
  // Without this return the shift below would be by the full width, which for 32 lanes is
  // undefined on a 32-bit value.
  if (from == end) return end;
  const char* const last = end - kWidth;
  // For 20 bytes and a width of 16, from stands at 16 and last at 4, so 12 flags are shifted out
  // and bit 0 is the byte at from.
  const std::uint32_t flags = Lanes::below_20h(last) >> (from - last);
  return flags != 0 ? from + std::countr_zero(flags) : end;
}

const char* control_byte_sse2(const char* from, const char* end) {
  return control_byte_by_vectors<Sse2ControlBytes>(from, end);
}

// The target attribute allows AVX2 instructions in this function alone, so it may be called only
// after machine_has_avx2 has said yes.
[[gnu::target("avx2")]] const char* control_byte_avx2(const char* from, const char* end) {
  return control_byte_by_vectors<Avx2ControlBytes>(from, end);
}

// A mask of the 16 (or 32) positions from `at` where the pair begins.
std::uint32_t pairs_16(const char* at, char first, char first_too, std::size_t distance,
                       char then) {
  __m128i firsts;
  __m128i thens;
  std::memcpy(&firsts, at, sizeof firsts);
  std::memcpy(&thens, at + distance, sizeof thens);
  const __m128i first_matches = _mm_or_si128(_mm_cmpeq_epi8(firsts, _mm_set1_epi8(first)),
                                             _mm_cmpeq_epi8(firsts, _mm_set1_epi8(first_too)));
  const __m128i pairs = _mm_and_si128(first_matches, _mm_cmpeq_epi8(thens, _mm_set1_epi8(then)));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(pairs));
}

[[gnu::target("avx2")]] std::uint32_t pairs_32(const char* at, char first, char first_too,
                                               std::size_t distance, char then) {
  __m256i firsts;
  __m256i thens;
  std::memcpy(&firsts, at, sizeof firsts);
  std::memcpy(&thens, at + distance, sizeof thens);
  const __m256i first_matches =
      _mm256_or_si256(_mm256_cmpeq_epi8(firsts, _mm256_set1_epi8(first)),
                      _mm256_cmpeq_epi8(firsts, _mm256_set1_epi8(first_too)));
  const __m256i pairs =
      _mm256_and_si256(first_matches, _mm256_cmpeq_epi8(thens, _mm256_set1_epi8(then)));
  // The cast to unsigned makes the later right shift bring in zeros; a signed value with bit 31
  // set would bring in ones.
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(pairs));
}

// Reads the range as control_byte_by_vectors does, looking for the pair.
template <std::ptrdiff_t kWidth, std::uint32_t (*pairs)(const char*, char, char, std::size_t, char)>
[[gnu::always_inline]] inline const char* byte_pair_by_vectors(const char* from, const char* end,
                                                               char first, char first_too,
                                                               std::size_t distance, char then) {
  if (end - from < kWidth) {
    return find_byte_pair_bytewise(from, end, first, first_too, distance, then);
  }
  for (; end - from >= kWidth; from += kWidth) {
    const std::uint32_t found = pairs(from, first, first_too, distance, then);
    if (found != 0) return from + std::countr_zero(found);
  }
  if (from == end) return end;
  const char* const last = end - kWidth;
  const std::uint32_t found = pairs(last, first, first_too, distance, then) >> (from - last);
  return found != 0 ? from + std::countr_zero(found) : end;
}

const char* byte_pair_sse2(const char* from, const char* end, char first, char first_too,
                           std::size_t distance, char then) {
  // The width must equal the number of positions the mask function tests, or the loop would step
  // over some untested.
  return byte_pair_by_vectors<16, pairs_16>(from, end, first, first_too, distance, then);
}

[[gnu::target("avx2")]] const char* byte_pair_avx2(const char* from, const char* end, char first,
                                                   char first_too, std::size_t distance,
                                                   char then) {
  return byte_pair_by_vectors<32, pairs_32>(from, end, first, first_too, distance, then);
}

}  // namespace

const char* find_control_byte(const char* from, const char* end) {
  // The flag is read at every call, so a change to it takes effect with the next search.
  return machine_has_avx2() ? control_byte_avx2(from, end) : control_byte_sse2(from, end);
}

const char* find_byte_pair(const char* from, const char* end, char first, char first_too,
                           std::size_t distance, char then) {
  return machine_has_avx2() ? byte_pair_avx2(from, end, first, first_too, distance, then)
                            : byte_pair_sse2(from, end, first, first_too, distance, then);
}

#else

const char* find_control_byte(const char* from, const char* end) {
  return find_control_byte_by_words(from, end);
}

const char* find_byte_pair(const char* from, const char* end, char first, char first_too,
                           std::size_t distance, char then) {
  return find_byte_pair_bytewise(from, end, first, first_too, distance, then);
}

#endif

}  // namespace telvix
