#include "transferlog/dissect_line.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/number.h"
#include "common/run_error.h"
#include "common/text.h"
#include "transferlog/line_markers.h"

namespace telvix {
namespace {

using Mask = std::uint64_t MarkerMasks::*;

// The masks of the block of `line` that starts at `base`. Near the end of the
// line the block is classified from a copy padded with NULs, which are none
// of the bytes looked for: nothing is read past the line, and a search for
// what is not a blank or a digit stops at the line's end.
MarkerMasks masks_of_block(std::string_view line, std::size_t base) {
  const std::size_t left = line.size() - base;
  if (left >= kMarkerBlock) return classify_markers(line.data() + base);
  char padded[kMarkerBlock] = {};
  std::memcpy(padded, line.data() + base, left);
  return classify_markers(padded);
}

// The first position from `from` on where the mask chosen by `which` has its
// bit (with `inverted`, has none), or the end of the line: the search beyond
// the first block, classifying each block it comes to.
template <bool inverted>
[[gnu::noinline]] std::size_t find_further(std::string_view line, Mask which, std::size_t from) {
  for (std::size_t base = from - from % kMarkerBlock; base < line.size(); base += kMarkerBlock) {
    const MarkerMasks masks = masks_of_block(line, base);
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
class MarkedLine {
 public:
  explicit MarkedLine(std::string_view line) : line_(line), first_(masks_of_block(line, 0)) {}

  // The first position from `from` on where the mask chosen by `which` has its
  // bit, or the end of the line when there is none.
  std::size_t find(Mask which, std::size_t from) const { return find_bit<false>(which, from); }
  // The first position from `from` on that is not a blank, or the end.
  std::size_t skip_blanks(std::size_t from) const {
    return find_bit<true>(&MarkerMasks::blank, from);
  }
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
    return find_further<inverted>(line_, which, from);
  }

  std::string_view line_;
  MarkerMasks first_;
};

// The byte count, trim_leading_blanks(number_text(text_to_number(token))),
// for the token from `at` up to and including the blank at `blank` (the
// empty token when `blank` is the end). A token of plain digits without a
// leading zero, short enough to be a whole number that a real holds exactly,
// comes back from that as those very digits, so they are taken where they
// stand.
// Gives the length of the byte count's text.
std::size_t set_byte_count(TransferFieldViews& fields, std::string_view line,
                           const MarkedLine& marked, std::size_t at, std::size_t blank) {
  const std::size_t digits = blank - at;
  const bool plain = blank < line.size() && digits >= 1 && digits <= 15 &&
                     (line[at] != '0' || digits == 1) && marked.skip_digits(at) == blank;
  if (plain) {
    fields.line_bytes = std::string_view(line.data() + at, digits);
    fields.made_bytes.clear();
    return digits;
  }
  const std::size_t token = blank < line.size() ? digits + 1 : 0;
  fields.made_bytes =
      trim_leading_blanks(number_text(text_to_number(Text(line.substr(at, token)))));
  return fields.made_bytes.size();
}

}  // namespace

bool dissect_line_in_place(std::string_view line, TransferFieldViews& fields) {
  // Every line, whatever its code letter, has its first two characters
  // dropped: a line shorter than that fails here.
  const std::size_t size = line.size();
  if (size < 2) raise_error(error::kIllegalFunctionCall);
  if (line[0] != 'Z' && line[0] != 'z') return false;
  const MarkedLine marked(line);
  const std::size_t bps_in_line = marked.find_marker(&MarkerMasks::b, "bps ", 0);
  const std::size_t cps_in_line = marked.find_marker(&MarkerMasks::c, "cps ", 0);
  const std::size_t errors_in_line = marked.find_marker(&MarkerMasks::e, "errors", 0);
  const auto piece = [&](std::size_t from, std::size_t to) {
    return std::string_view(line.data() + from, to - from);
  };

  // The byte count runs to the first blank, but what is dropped from rest is
  // as long as the count's digits, not as long as what was read.
  std::size_t at = marked.skip_blanks(2);
  const std::size_t count_length =
      set_byte_count(fields, line, marked, at, marked.find(&MarkerMasks::blank, at));
  if (count_length > size - at) raise_error(error::kIllegalFunctionCall);

  // Speed and throughput end with the "bps" and "cps" of the first "bps " and
  // "cps "; without such a marker they are the first two characters of rest.
  std::size_t cut_end = at + count_length;
  at = marked.skip_blanks(cut_end);
  cut_end = marked.cut_end(&MarkerMasks::b, "bps ", bps_in_line, cut_end, 3, 2);
  fields.bps = piece(at, cut_end);
  at = marked.skip_blanks(cut_end);
  cut_end = marked.cut_end(&MarkerMasks::c, "cps ", cps_in_line, cut_end, 3, 2);
  fields.cps = piece(at, cut_end);

  // The error count, up to and including "errors"; without it, five characters.
  cut_end = marked.cut_end(&MarkerMasks::e, "errors", errors_in_line, cut_end, 6, 5);
  // The field that ends in "0": up to and including the first "0" anywhere in
  // rest, or nothing when there is none.
  cut_end = marked.cut_end(&MarkerMasks::zero, "0", cut_end, 1, 0);

  // The token before the next blank; a rest without one fails (RunError 5).
  const std::size_t token_end = marked.find(&MarkerMasks::blank, marked.skip_blanks(cut_end));
  if (token_end == size) raise_error(error::kIllegalFunctionCall);
  at = marked.skip_blanks(token_end);

  // Two characters (the drive of the file's name), with no trimming after.
  if (size - at < 2) raise_error(error::kIllegalFunctionCall);
  fields.remainder = piece(at + 2, size);
  return true;
}

std::optional<TransferFields> dissect_line(const Text& line) {
  TransferFieldViews views;
  if (!dissect_line_in_place(line, views)) return std::nullopt;
  return TransferFields{Text(views.bytes()), Text(views.bps), Text(views.cps),
                        Text(views.remainder)};
}

}  // namespace telvix
