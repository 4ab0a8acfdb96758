// The cuts of a Z line made over the masks of dissect_line_fast.h, and the
// choice of the widest form of them that the machine runs. What they must
// give, byte for byte and failure for failure, is the plain step-by-step
// form kept with the tests.
#include "transferlog/dissect_line_fast.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/byte_scan.h"
#include "common/number.h"
#include "common/run_error.h"
#include "common/text.h"
#include "transferlog/dissect_line.h"

namespace telvix {
namespace {

using Mask = std::uint64_t MarkerMasks::*;

// Everything below is a template over the form of classification
// (dissect_line_fast.h), compiled once for the form every machine has and
// once, where the machine may have it, for AVX2.

// The masks of the 64 bytes of `line` from `base` on. When fewer than 64
// bytes are left, they are copied into a block padded with NUL bytes, so
// nothing is read past the end of the line. A NUL is none of the kinds of
// byte looked for, so a search for the first byte that is not a blank or not
// a digit stops at the line's end.
template <typename Markers>
[[gnu::always_inline]] inline MarkerMasks masks_of_block(std::string_view line, std::size_t base) {
  const std::size_t left = line.size() - base;
  MarkerMasks masks;
  if (left >= kMarkerBlock) {
    masks = Markers::classify(line.data() + base);
  } else {
    char padded[kMarkerBlock] = {};
    std::memcpy(padded, line.data() + base, left);
    masks = Markers::classify(padded);
  }
  // Before the line there is taken to be a blank.
  const std::uint64_t blank_before = base == 0 || line[base - 1] == ' ' ? 1 : 0;
  masks.word_end = masks.blank & ~((masks.blank << 1) | blank_before);
  return masks;
}

// The first position from `from` on whose bit is set in the mask chosen by
// `which` (with `inverted`: is clear), or the end of the line. This is the
// search past the first block, which classifies each further block as it
// reaches it.
template <typename Markers, bool inverted>
[[gnu::noinline]] std::size_t find_further(std::string_view line, Mask which, std::size_t from) {
  for (std::size_t base = from - from % kMarkerBlock; base < line.size(); base += kMarkerBlock) {
    const MarkerMasks masks = masks_of_block<Markers>(line, base);
    const std::uint64_t bits = (inverted ? ~(masks.*which) : masks.*which) >> (from - base)
                                                                                  << (from - base);
    if (bits != 0) return base + static_cast<unsigned>(std::countr_zero(bits));
    from = base + kMarkerBlock;
  }
  return line.size();
}

// A line with the masks of its bytes. The first block is classified at once
// and kept, since on a usual line every cut ends within its first 64 bytes;
// only a search that goes further classifies the blocks after it.
template <typename Markers>
class MarkedLine {
 public:
  [[gnu::always_inline]] explicit MarkedLine(std::string_view line)
      : line_(line), first_(masks_of_block<Markers>(line, 0)) {}

  // The first position from `from` on whose bit is set in the mask chosen by
  // `which`, or the end of the line when there is none.
  std::size_t find(Mask which, std::size_t from) const { return find_bit<false>(which, from); }
  // The first position from `from` on that is not a blank, or the end.
  std::size_t skip_blanks(std::size_t from) const {
    return find_bit<true>(&MarkerMasks::blank, from);
  }
  // The masks of the first block.
  const MarkerMasks& first_block() const { return first_; }
  // The first position from `from` on that is not a digit, or the end.
  std::size_t skip_digits(std::size_t from) const {
    return find_bit<true>(&MarkerMasks::digit, from);
  }

  // The first position from `from` on where the whole of `marker` stands, or
  // the end of the line. `first` chooses the mask of the marker's first byte.
  std::size_t find_marker(Mask first, std::string_view marker, std::size_t from) const {
    for (std::size_t at = find(first, from); at < line_.size(); at = find(first, at + 1)) {
      if (line_.size() - at >= marker.size() &&
          std::memcmp(line_.data() + at, marker.data(), marker.size()) == 0) {
        return at;
      }
    }
    return line_.size();
  }

  // Where a cut that begins at `from` ends. When `marker` occurs from `from`
  // on, the cut takes `tail` characters of its first occurrence. When it does
  // not, the cut skips the blanks at `from` and takes the next `otherwise`
  // characters (fewer at the end of the line). Skipping the blanks first
  // cannot pass over a marker, since no marker begins with a blank.
  std::size_t cut_end(Mask first, std::string_view marker, std::size_t from, std::size_t tail,
                      std::size_t otherwise) const {
    return end_of_cut(find_marker(first, marker, from), from, tail, otherwise);
  }
  // The same, given `first_in_line`, where the marker first occurs in the
  // whole line. When that is at or after `from`, it is the occurrence wanted,
  // and no search is needed. On a usual line this is so, and the processor
  // need not wait for the cuts before this one to know where it ends.
  std::size_t cut_end(Mask first, std::string_view marker, std::size_t first_in_line,
                      std::size_t from, std::size_t tail, std::size_t otherwise) const {
    const std::size_t found =
        first_in_line >= from ? first_in_line : find_marker(first, marker, from);
    return end_of_cut(found, from, tail, otherwise);
  }

 private:
  std::size_t end_of_cut(std::size_t found, std::size_t from, std::size_t tail,
                         std::size_t otherwise) const {
    if (found < line_.size()) return found + tail;
    return std::min(skip_blanks(from) + otherwise, line_.size());
  }

  template <bool inverted>
  std::size_t find_bit(Mask which, std::size_t from) const {
    if (from < kMarkerBlock) {
      const std::uint64_t bits = (inverted ? ~(first_.*which) : first_.*which) >> from << from;
      if (bits != 0) return static_cast<unsigned>(std::countr_zero(bits));
      from = kMarkerBlock;
    }
    return find_further<Markers, inverted>(line_, which, from);
  }

  std::string_view line_;
  MarkerMasks first_;
};

// Sets the byte count for a count not written in plain digits: the text made
// from its value. Returns the length of that text; a token that is no number
// a real can hold sets `*failure` (6 or 13).
[[gnu::noinline]] std::size_t make_byte_count(TransferFieldViews& fields, std::string_view token,
                                              std::int16_t* failure) {
  const double value = number_or_failure(Text(token), failure);
  if (*failure != 0) return 0;
  fields.made_bytes = trim_leading_blanks(number_text(value));
  return fields.made_bytes.size();
}

// Sets the byte count to trim_leading_blanks(number_text(text_to_number(token))),
// where the token runs from `at` up to and including the blank at `blank`
// (the token is empty when `blank` is the end of the line). Returns the
// length of the byte count's text.
//
// For a token of at most 15 digits without a leading zero, that text is the
// digits themselves (a real holds such a number exactly), so they are used
// where they stand in the line and nothing is converted.
template <typename Markers>
std::size_t set_byte_count(TransferFieldViews& fields, std::string_view line,
                           const MarkedLine<Markers>& marked, std::size_t at, std::size_t blank,
                           std::int16_t* failure) {
  const std::size_t digits = blank - at;
  const bool plain = blank < line.size() && digits >= 1 && digits <= 15 &&
                     (line[at] != '0' || digits == 1) && marked.skip_digits(at) == blank;
  if (plain) {
    fields.line_bytes = std::string_view(line.data() + at, digits);
    if (!fields.made_bytes.empty()) fields.made_bytes.clear();
    return digits;
  }
  return make_byte_count(fields, line.substr(at, blank < line.size() ? digits + 1 : 0), failure);
}

// Records where the dots stand among the first bytes of the remainder, which
// begins at `remainder_at`. A line of at most 64 bytes has them in its first
// block already. A longer line has the 64 bytes from the remainder's start
// classified, or, when fewer are left, the last 64 bytes of the line. Either
// way a remainder of usual length is covered whole.
template <typename Markers>
[[gnu::always_inline]] inline void set_remainder_dots(TransferFieldViews& fields,
                                                      std::string_view line,
                                                      const MarkedLine<Markers>& marked,
                                                      std::size_t remainder_at) {
  const std::size_t size = line.size();
  if (remainder_at == size) {
    fields.remainder_dots = 0;
    fields.remainder_dots_span = 0;
  } else if (size <= kMarkerBlock) {
    fields.remainder_dots = marked.first_block().dot >> remainder_at;
    fields.remainder_dots_span = size - remainder_at;
  } else {
    const std::size_t window = std::min(remainder_at, size - kMarkerBlock);
    const std::size_t skipped = remainder_at - window;
    fields.remainder_dots = Markers::dots(line.data() + window) >> skipped;
    fields.remainder_dots_span = std::min(size - remainder_at, kMarkerBlock - skipped);
  }
}

// The cuts of a Z line of at least two characters. Returns the RunError
// number of a line they cannot take apart, 0 when they take it apart.
template <typename Markers>
[[gnu::always_inline]] inline std::int16_t cut_z_line(std::string_view line,
                                                      TransferFieldViews& fields) {
  const std::size_t size = line.size();
  const MarkedLine<Markers> marked(line);
  const std::size_t bps_in_line = marked.find_marker(&MarkerMasks::b, "bps ", 0);
  const std::size_t cps_in_line = marked.find_marker(&MarkerMasks::c, "cps ", 0);
  const std::size_t errors_in_line = marked.find_marker(&MarkerMasks::e, "errors", 0);
  const auto piece = [&](std::size_t from, std::size_t to) {
    return std::string_view(line.data() + from, to - from);
  };

  // The byte count is read up to the first blank, but the cut after it is as
  // long as the count's text, not as long as what was read.
  std::size_t at = marked.skip_blanks(2);
  std::int16_t failure = 0;
  const std::size_t count_length =
      set_byte_count(fields, line, marked, at, marked.find(&MarkerMasks::blank, at), &failure);
  if (failure != 0) return failure;
  if (count_length > size - at) return error::kIllegalFunctionCall;

  // Speed ends with the "bps" of the first "bps ", throughput with the "cps" of
  // the first "cps " after it. Without its marker, each is the two characters
  // after the blanks that follow the cut before.
  std::size_t cut_end = at + count_length;
  at = cut_end;
  cut_end = marked.cut_end(&MarkerMasks::b, "bps ", bps_in_line, cut_end, 3, 2);
  fields.bps_cut = piece(at, cut_end);
  at = cut_end;
  cut_end = marked.cut_end(&MarkerMasks::c, "cps ", cps_in_line, cut_end, 3, 2);
  fields.cps_cut = piece(at, cut_end);

  // The error count, up to and including "errors"; without that word, the
  // next five characters.
  cut_end = marked.cut_end(&MarkerMasks::e, "errors", errors_in_line, cut_end, 6, 5);
  // Then everything up to and including the next "0", or nothing when no "0"
  // is left.
  cut_end = marked.cut_end(&MarkerMasks::zero, "0", cut_end, 1, 0);

  // Then the next word and the blanks after it; a line with no blank after
  // that word fails (RunError 5). The word begins at the first character
  // after the cut that is not a blank and ends at the first blank after it,
  // which is the first blank past the cut's end that follows a non-blank.
  const std::size_t token_end = marked.find(&MarkerMasks::word_end, cut_end + 1);
  if (token_end == size) return error::kIllegalFunctionCall;
  at = marked.skip_blanks(token_end);

  // Then two characters (the drive of the file's name); the rest of the line,
  // blanks and all, is the remainder.
  if (size - at < 2) return error::kIllegalFunctionCall;
  const std::size_t remainder_at = at + 2;
  fields.remainder = piece(remainder_at, size);
  set_remainder_dots<Markers>(fields, line, marked, remainder_at);
  return 0;
}

std::int16_t cut_z_line_baseline(std::string_view line, TransferFieldViews& fields) {
  return cut_z_line<BaselineMarkers>(line, fields);
}

#if defined(TELVIX_VECTOR_SCANS)
[[gnu::target("avx2,bmi,bmi2")]] std::int16_t cut_z_line_avx2(std::string_view line,
                                                              TransferFieldViews& fields) {
  return cut_z_line<Avx2Markers>(line, fields);
}

#endif

}  // namespace

// The AVX2 form is compiled for AVX2, BMI1 and BMI2 whatever the build's
// target, and is chosen only on a machine that has all three.
std::int16_t cut_z_line_failure(std::string_view line, TransferFieldViews& fields) {
#if defined(TELVIX_VECTOR_SCANS)
  if (machine_has_avx2()) return cut_z_line_avx2(line, fields);
#endif
  return cut_z_line_baseline(line, fields);
}

void cut_z_line(std::string_view line, TransferFieldViews& fields) {
  const std::int16_t failure = cut_z_line_failure(line, fields);
  if (failure != 0) raise_error(failure);
}

}  // namespace telvix
