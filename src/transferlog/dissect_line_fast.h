// The fast form of cutting a Z line: instead of searching the line again for
// each field, it first notes, for a block of 64 bytes, where each kind of
// byte that the cuts look for stands (one bit per byte of the block). Each
// cut then finds its next marker by looking for the lowest set bit.
//
// This header holds the classification of a block in three forms: byte by
// byte, with the SSE2 instructions every x86-64 has, and with AVX2. The cuts
// themselves, and the choice of the AVX2 form on machines that have it, are
// in dissect_line_fast.cc, behind cut_z_line (dissect_line.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether the vector forms are built (TELVIX_VECTOR_SCANS), and their
// intrinsics.
#include "common/byte_scan.h"

namespace telvix {

// How many bytes of a line one classification covers.
inline constexpr std::size_t kMarkerBlock = 64;

// Bit i of each mask is set when byte i of the classified block is of that
// kind.
struct MarkerMasks {
  std::uint64_t blank;  // ' ' (code 32 only)
  std::uint64_t zero;   // '0'
  std::uint64_t digit;  // '0' to '9'
  // The first letters of "bps ", "cps " and "errors".
  std::uint64_t b;
  std::uint64_t c;
  std::uint64_t e;
  std::uint64_t dot;  // '.'
  // The blanks that end a word, that is, that follow a byte other than a
  // blank. The classifications leave it 0; the cuts fill it in from `blank`
  // and the byte before the block.
  std::uint64_t word_end;
};

// The masks made one byte at a time: used where there are no vector
// instructions, and the form the vector ones are tested against.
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

// Each form of the classification offers the same two functions for the
// kMarkerBlock bytes at `at`: `classify` makes all the masks, `dots` only the
// mask of the dots.
struct BytewiseMarkers {
  static MarkerMasks classify(const char* at) { return classify_markers_bytewise(at); }
  static std::uint64_t dots(const char* at) { return classify_markers_bytewise(at).dot; }
};

#if defined(TELVIX_VECTOR_SCANS)

namespace line_markers_detail {

// The results of comparing sixteen bytes, one bit per byte, moved up by
// `shift` bits to where those bytes stand in the block.
inline std::uint64_t bits_of(__m128i flags, int shift) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(flags))} << shift;
}

}  // namespace line_markers_detail

// Sixteen bytes at a time, with the SSE2 instructions every x86-64 has.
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
      // A byte is a digit when, after subtracting '0' without a sign, it is
      // at most 9: every other byte wraps round to a larger value.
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

// 32 bytes at a time, with AVX2. Only code compiled for AVX2 may call it, and
// only on a machine that has it.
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
      // The digits found as in Sse2Markers.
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

// The form that every machine of this kind can run.
#if defined(TELVIX_VECTOR_SCANS)
using BaselineMarkers = Sse2Markers;
#else
using BaselineMarkers = BytewiseMarkers;
#endif

}  // namespace telvix
