// Where the bytes that the cuts of a transfer line look for stand, in one
// stretch of the line at a time: a bit for each of its bytes, for each kind of
// byte. The cuts then go from marker to marker by counting bits instead of
// making a scan of their own for each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  }
  return masks;
}

#if defined(__SSE2__)

namespace line_markers_detail {

// The flags of sixteen compared bytes, as bits from `shift` on.
inline std::uint64_t bits_of(__m128i flags, int shift) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(flags))} << shift;
}

}  // namespace line_markers_detail

// The masks of the kMarkerBlock bytes from `at`, sixteen bytes at a time.
inline MarkerMasks classify_markers(const char* at) {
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
  }
  return masks;
}

#else

inline MarkerMasks classify_markers(const char* at) { return classify_markers_bytewise(at); }

#endif

}  // namespace telvix
