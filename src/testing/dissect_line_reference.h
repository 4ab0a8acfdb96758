// For tests and fuzzing only: the cuts of a transfer-log line written out step
// by step with the text operations themselves. dissect_line works on views
// and bit masks for speed; it must agree with this, byte for byte and failure
// for failure.
#pragma once

#include <cstdint>
#include <optional>

#include "common/number.h"
#include "common/text.h"
#include "transferlog/dissect_line.h"

namespace telvix {

inline std::optional<TransferFields> reference_dissect(const Text& line) {
  const auto length = [](const Text& t) { return static_cast<std::int32_t>(t.size()); };
  // Drops as many characters from the front of rest as `cut` holds, then the
  // blanks that follow them.
  const auto drop_and_trim = [&](Text& rest, const Text& cut) {
    rest = trim_leading_blanks(right_part(rest, length(rest) - length(cut)));
  };
  const Text code_letter = left_part(line, 1);
  Text rest = trim_leading_blanks(right_part(line, length(line) - 2));
  if (code_letter != "Z" && code_letter != "z") return std::nullopt;
  TransferFields fields;
  const Text token = left_part(rest, find_text(rest, " "));
  fields.bytes = trim_leading_blanks(number_text(text_to_number(token)));
  drop_and_trim(rest, fields.bytes);
  fields.bps = left_part(rest, find_text(rest, "bps ") + 2);
  drop_and_trim(rest, fields.bps);
  fields.cps = left_part(rest, find_text(rest, "cps ") + 2);
  drop_and_trim(rest, fields.cps);
  drop_and_trim(rest, left_part(rest, find_text(rest, "errors") + 5));
  drop_and_trim(rest, left_part(rest, find_text(rest, "0")));
  drop_and_trim(rest, left_part(rest, find_text(rest, " ") - 1));
  fields.remainder = right_part(rest, length(rest) - 2);
  return fields;
}

}  // namespace telvix
