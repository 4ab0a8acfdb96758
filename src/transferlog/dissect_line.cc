#include "transferlog/dissect_line.h"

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
#include "transferlog/line_markers.h"

namespace telvix {
namespace {

using Mask = std::uint64_t MarkerMasks::*;

// Everything below is made for each way of classifying (line_markers.h): the
// one every machine has, and where the machine has them, wider vectors.

// The masks of the block of `line` that starts at `base`. Near the end of the
// line the block is classified from a copy padded with NULs, which are none
// of the bytes looked for: nothing is read past the line, and a search for
// what is not a blank or a digit stops at the line's end.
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

// The first position from `from` on where the mask chosen by `which` has its
// bit (with `inverted`, has none), or the end of the line: the search beyond
// the first block, classifying each block it comes to.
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

// The line as the cuts see it: the places of the bytes they look for. The
// first block is classified at once and kept, since the cuts of a usual line
// all end in it; a search that goes further classifies the blocks it comes to.
template <typename Markers>
class MarkedLine {
 public:
  [[gnu::always_inline]] explicit MarkedLine(std::string_view line)
      : line_(line), first_(masks_of_block<Markers>(line, 0)) {}

  // The first position from `from` on where the mask chosen by `which` has its
  // bit, or the end of the line when there is none.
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

  // The first position from `from` on where `marker` begins, whole before the
  // end of the line, or the end; `first` is the mask of its first byte.
  std::size_t find_marker(Mask first, std::string_view marker, std::size_t from) const {
    for (std::size_t at = find(first, from); at < line_.size(); at = find(first, at + 1)) {
      if (line_.size() - at >= marker.size() &&
          std::memcmp(line_.data() + at, marker.data(), marker.size()) == 0) {
        return at;
      }
    }
    return line_.size();
  }

  // Where a cut from the rest of the line ends that runs `tail` characters
  // into the first occurrence of `marker` from `from` on, or, without one,
  // `otherwise` characters into the rest, which begins at the first
  // character from `from` on that is not a blank. No marker begins with a
  // blank, so its first occurrence from `from` on is its first in the rest.
  std::size_t cut_end(Mask first, std::string_view marker, std::size_t from, std::size_t tail,
                      std::size_t otherwise) const {
    return end_of_cut(find_marker(first, marker, from), from, tail, otherwise);
  }
  // The same, given `first_in_line`, the marker's first occurrence in the
  // whole line: whenever it lies that far on, it is the one. The usual line
  // then needs no search here, and the cut need not wait for the cuts before.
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

// A byte count written otherwise than in plain digits: the text made from its
// value. Gives its length; a token that is no number a real can hold sets
// `*failure` (6 or 13).
[[gnu::noinline]] std::size_t make_byte_count(TransferFieldViews& fields, std::string_view token,
                                              std::int16_t* failure) {
  const double value = number_or_failure(Text(token), failure);
  if (*failure != 0) return 0;
  fields.made_bytes = trim_leading_blanks(number_text(value));
  return fields.made_bytes.size();
}

// The byte count, trim_leading_blanks(number_text(text_to_number(token))),
// for the token from `at` up to and including the blank at `blank` (the
// empty token when `blank` is the end). A token of plain digits without a
// leading zero, short enough to be a whole number that a real holds exactly,
// comes back from that as those very digits, so they are taken where they
// stand.
// Gives the length of the byte count's text.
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

// The dots among the first bytes of the remainder, which begins at
// `remainder_at`: from the first block where the line fits in it, else from
// the 64 bytes of the line that begin with the remainder or, near the line's
// end, end with the line. A usual remainder is then covered whole.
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

// The cuts of a Z line of at least two characters, for each way of
// classifying. Gives the RunError number of a line they cannot take apart, 0
// when they take it apart.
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

  // The byte count runs to the first blank, but what is dropped from rest is
  // as long as the count's digits, not as long as what was read.
  std::size_t at = marked.skip_blanks(2);
  std::int16_t failure = 0;
  const std::size_t count_length =
      set_byte_count(fields, line, marked, at, marked.find(&MarkerMasks::blank, at), &failure);
  if (failure != 0) return failure;
  if (count_length > size - at) return error::kIllegalFunctionCall;

  // Speed and throughput end with the "bps" and "cps" of the first "bps " and
  // "cps "; without such a marker they are the first two characters of rest.
  std::size_t cut_end = at + count_length;
  at = cut_end;
  cut_end = marked.cut_end(&MarkerMasks::b, "bps ", bps_in_line, cut_end, 3, 2);
  fields.bps_cut = piece(at, cut_end);
  at = cut_end;
  cut_end = marked.cut_end(&MarkerMasks::c, "cps ", cps_in_line, cut_end, 3, 2);
  fields.cps_cut = piece(at, cut_end);

  // The error count, up to and including "errors"; without it, five characters.
  cut_end = marked.cut_end(&MarkerMasks::e, "errors", errors_in_line, cut_end, 6, 5);
  // The field that ends in "0": up to and including the first "0" anywhere in
  // rest, or nothing when there is none.
  cut_end = marked.cut_end(&MarkerMasks::zero, "0", cut_end, 1, 0);

  // The token before the next blank; a rest without one fails (RunError 5).
  // Rest begins at the first character from the cut's end on that is not a
  // blank, and the token runs to the blank after it: the first blank that
  // ends a word and stands after the cut's end.
  const std::size_t token_end = marked.find(&MarkerMasks::word_end, cut_end + 1);
  if (token_end == size) return error::kIllegalFunctionCall;
  at = marked.skip_blanks(token_end);

  // Two characters (the drive of the file's name), with no trimming after.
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

std::optional<TransferFields> dissect_line(const Text& line) {
  TransferFieldViews views;
  if (!dissect_line_in_place(line, views)) return std::nullopt;
  return TransferFields{Text(views.bytes()), Text(views.bps()), Text(views.cps()),
                        Text(views.remainder)};
}

}  // namespace telvix
