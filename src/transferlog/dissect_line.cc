#include "transferlog/dissect_line.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/byte_scan.h"
#include "common/number.h"
#include "common/run_error.h"
#include "common/text.h"

namespace telvix {
namespace {

// The working text of the cuts: what is left of the line, as a view into it.
// A cut moves the front of the view, so that no step copies the rest of the
// line. Each operation keeps the rule of the text operation it stands for,
// RunError 5 for a negative count included.
class Rest {
 public:
  explicit Rest(std::string_view line) : text_(line) {}

  std::string_view text() const { return text_; }
  std::int32_t length() const { return static_cast<std::int32_t>(text_.size()); }

  // find_text(rest, marker) for a marker that is not empty: the 1-based
  // position of its first occurrence, 0 when there is none.
  std::int32_t find(std::string_view marker) const {
    if (text_.size() < marker.size()) return 0;
    const char* const begin = text_.data();
    // One past the last place where the marker can begin.
    const char* const places_end = begin + (text_.size() - marker.size() + 1);
    for (const char* at = begin;; ++at) {
      at = find_byte(at, places_end, marker[0]);
      if (at == places_end) return 0;
      if (std::equal(marker.begin() + 1, marker.end(), at + 1)) {
        return static_cast<std::int32_t>(at - begin) + 1;
      }
    }
  }

  // left_part(rest, n).
  std::string_view left(std::int32_t n) const {
    if (n < 0) raise_error(error::kIllegalFunctionCall);
    return text_.substr(0, static_cast<std::size_t>(n));
  }

  // rest := right_part(rest, length(rest) - n): the first n characters
  // dropped; more than rest holds makes the count negative.
  void drop(std::int32_t n) {
    const std::int32_t keep = length() - n;
    if (keep < 0) raise_error(error::kIllegalFunctionCall);
    if (keep < length()) text_.remove_prefix(text_.size() - static_cast<std::size_t>(keep));
  }

  // rest := trim_leading_blanks(rest); only code 32 is a blank.
  void trim() {
    const char* const end = text_.data() + text_.size();
    text_ = std::string_view(skip_byte(text_.data(), end, ' '), end);
  }

  // rest := trim_leading_blanks(right_part(rest, length(rest) - length(cut))).
  void drop_and_trim(std::string_view cut) {
    drop(static_cast<std::int32_t>(cut.size()));
    trim();
  }

 private:
  std::string_view text_;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The byte count, trim_leading_blanks(number_text(text_to_number(token))). A
// token of plain digits without a leading zero, short enough to be a whole
// number that a real holds exactly, comes back from that as those very
// digits, so they are taken where they stand.
void set_byte_count(TransferFieldViews& fields, std::string_view token) {
  std::string_view digits = token;
  if (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  bool plain = !digits.empty() && digits.size() <= 15 && (digits[0] != '0' || digits.size() == 1);
  for (std::size_t i = 0; plain && i < digits.size(); ++i) plain = is_digit(digits[i]);
  if (plain) {
    fields.line_bytes = digits;
  } else {
    fields.made_bytes = trim_leading_blanks(number_text(text_to_number(Text(token))));
  }
}

}  // namespace

std::optional<TransferFieldViews> dissect_line_in_place(std::string_view line) {
  // Every line, whatever its code letter, has its first two characters
  // dropped: a line shorter than that fails here.
  const std::string_view code_letter = line.substr(0, 1);
  Rest rest(line);
  rest.drop(2);
  rest.trim();
  if (code_letter != "Z" && code_letter != "z") return std::nullopt;

  TransferFieldViews fields;

  // The byte count runs to the first blank, but what is dropped from rest is
  // as long as the count's digits, not as long as what was read.
  set_byte_count(fields, rest.left(rest.find(" ")));
  rest.drop_and_trim(fields.bytes());

  // Speed and throughput end with the "bps" and "cps" of the first "bps " and
  // "cps "; without such a marker they are the first two characters of rest.
  fields.bps = rest.left(rest.find("bps ") + 2);
  rest.drop_and_trim(fields.bps);
  fields.cps = rest.left(rest.find("cps ") + 2);
  rest.drop_and_trim(fields.cps);

  // The error count, up to and including "errors"; without it, five characters.
  rest.drop_and_trim(rest.left(rest.find("errors") + 5));

  // The field that ends in "0": up to and including the first "0" anywhere in
  // rest, or nothing when there is none.
  rest.drop_and_trim(rest.left(rest.find("0")));

  // The token before the next blank; a rest without one fails (RunError 5).
  rest.drop_and_trim(rest.left(rest.find(" ") - 1));

  // Two characters (the drive of the file's name), with no trimming after.
  rest.drop(2);

  fields.remainder = rest.text();
  return fields;
}

std::optional<TransferFields> dissect_line(const Text& line) {
  std::optional<TransferFieldViews> views = dissect_line_in_place(line);
  if (!views) return std::nullopt;
  return TransferFields{Text(views->bytes()), Text(views->bps), Text(views->cps),
                        Text(views->remainder)};
}

}  // namespace telvix
