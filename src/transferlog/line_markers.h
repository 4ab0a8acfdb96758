// Where the bytes that the cuts of a transfer line look for stand, in one
// stretch of the line at a time: a bit for each of its bytes, for each kind of
// byte. The cuts then go from marker to marker by counting bits instead of
// making a scan of their own for each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether vector forms are built (TELVIX_VECTOR_SCANS), and their intrinsics.
#include "common/byte_scan.h"

namespace telvix {

// The bytes of a line that one classification covers.
inline constexpr std::size_t kMarkerBlock = 64;

// Bit i stands for the byte at `at + i` of the block classified.
struct MarkerMasks {
  std::uint64_t blank;  // ' ' (code 32 only)
  std::uint64_t zero;   // '0'
  std::uint64_t digit;  // '0' to '9'
  // The first letters of "bps ", "cps " and "errors".
  std::uint64_t b;
  std::uint64_t c;
  std::uint64_t e;
  std::uint64_t dot;  // '.'
  // The blanks that end a word: that follow a character other than a blank.
  // Made from `blank` and the byte before the block by the cuts, not by the
  // classifications, which leave it 0.
  std::uint64_t word_end;
};

// The masks made byte by byte: where there are no vector instructions, and
// to check the vector form against.
inline MarkerMasks classify_markers_bytewise(const char* at) {
  MarkerMasks masks{};
  for (std::size_t i = 0; i < kMarkerBlock; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const char byte = at[i];
    if (byte == ' ') masks.blank |= bit;
    if (byte == '0') masks.zero |= bit;
    if (byte >= '0' && byte <= '9') masks.digit |= bit;
    if (byte == 'b') masks.b |= bit;
    if (byte == 'c') masks.c |= bit;
    if (byte == 'e') masks.e |= bit;
    if (byte == '.') masks.dot |= bit;
  }
  return masks;
}

// The ways of classifying: each has `classify`, the masks of the
// kMarkerBlock bytes from `at`, and `dots`, the mask of their dots alone.
struct BytewiseMarkers {
  static MarkerMasks classify(const char* at) { return classify_markers_bytewise(at); }
  static std::uint64_t dots(const char* at) { return classify_markers_bytewise(at).dot; }
};

#if defined(TELVIX_VECTOR_SCANS)

namespace line_markers_detail {

// The flags of sixteen (or 32) compared bytes, as bits from `shift` on.
inline std::uint64_t bits_of(__m128i flags, int shift) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(flags))} << shift;
}

}  // namespace line_markers_detail

// Sixteen bytes at a time, with the vector instructions every x86-64 has.
struct Sse2Markers {
  static MarkerMasks classify(const char* at) {
    using line_markers_detail::bits_of;
    MarkerMasks masks{};
    for (int part = 0; part < static_cast<int>(kMarkerBlock); part += 16) {
      __m128i bytes;
      std::memcpy(&bytes, at + part, sizeof bytes);
      const auto equal = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
      masks.blank |= bits_of(equal(' '), part);
      masks.zero |= bits_of(equal('0'), part);
      // '0' to '9': the bytes at most 9 above '0', counted without a sign.
      const __m128i above_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
      masks.digit |=
          bits_of(_mm_cmpeq_epi8(_mm_min_epu8(above_zero, _mm_set1_epi8(9)), above_zero), part);
      masks.b |= bits_of(equal('b'), part);
      masks.c |= bits_of(equal('c'), part);
      masks.e |= bits_of(equal('e'), part);
      masks.dot |= bits_of(equal('.'), part);
    }
    return masks;
  }
  static std::uint64_t dots(const char* at) {
    using line_markers_detail::bits_of;
    std::uint64_t dots = 0;
    for (int part = 0; part < static_cast<int>(kMarkerBlock); part += 16) {
      __m128i bytes;
      std::memcpy(&bytes, at + part, sizeof bytes);
      dots |= bits_of(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')), part);
    }
    return dots;
  }
};

// 32 bytes at a time, on the machines that have AVX2; to be called only from
// code compiled for them.
struct Avx2Markers {
  [[gnu::target("avx2")]] static std::uint64_t bits_of(__m256i flags, int shift) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(flags))} << shift;
  }
  [[gnu::target("avx2")]] static __m256i equal(__m256i bytes, char c) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
  }
  [[gnu::target("avx2")]] static MarkerMasks classify(const char* at) {
    MarkerMasks masks{};
    for (int part = 0; part < static_cast<int>(kMarkerBlock); part += 32) {
      __m256i bytes;
      std::memcpy(&bytes, at + part, sizeof bytes);
      masks.blank |= bits_of(equal(bytes, ' '), part);
      masks.zero |= bits_of(equal(bytes, '0'), part);
      const __m256i above_zero = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
      masks.digit |= bits_of(
          _mm256_cmpeq_epi8(_mm256_min_epu8(above_zero, _mm256_set1_epi8(9)), above_zero), part);
      masks.b |= bits_of(equal(bytes, 'b'), part);
      masks.c |= bits_of(equal(bytes, 'c'), part);
      masks.e |= bits_of(equal(bytes, 'e'), part);
      masks.dot |= bits_of(equal(bytes, '.'), part);
    }
    return masks;
  }
  [[gnu::target("avx2")]] static std::uint64_t dots(const char* at) {
    std::uint64_t dots = 0;
    for (int part = 0; part < static_cast<int>(kMarkerBlock); part += 32) {
      __m256i bytes;
      std::memcpy(&bytes, at + part, sizeof bytes);
      dots |= bits_of(equal(bytes, '.'), part);
    }
    return dots;
  }
};

#endif

// The way every machine of this kind has.
#if defined(TELVIX_VECTOR_SCANS)
using BaselineMarkers = Sse2Markers;
#else
using BaselineMarkers = BytewiseMarkers;
#endif

}  // namespace telvix
