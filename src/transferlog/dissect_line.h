// Cutting one transfer-log line into its byte count, speed, throughput and the
// remainder that holds the file's name. The cuts go by position and by marker
// texts such as "bps ", not by what the fields mean: a line laid out in
// another way is cut where these rules cut it, even when that is wrong, and
// always in the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/run_error.h"
#include "common/text.h"

namespace telvix {

struct TransferFields {
  Text bytes;      // e.g. "46080"
  Text bps;        // e.g. "19200 bps"
  Text cps;        // e.g. "1750 cps"
  Text remainder;  // e.g. "\PKT\HUB42.QWK 1234"
};

// nullopt for a line that is not a Z line (its code letter is not "Z" or
// "z"). Raises RunError 5, 6 or 13 for a line that cannot be cut.
std::optional<TransferFields> dissect_line(const Text& line);

// The same cuts, with the fields left where they stand in the line: bps, cps
// and remainder are views into `line`, valid as long as its bytes are. The
// search cuts every line it examines this way, into the same object each
// time, so that it copies no line and allocates nothing per line.
struct TransferFieldViews {
  // The byte count: its digits where they stand in the line, or, for a count
  // not written in plain digits, the text made from its value.
  std::string_view bytes() const {
    return made_bytes.empty() ? line_bytes : std::string_view(made_bytes);
  }
  // Speed and throughput. Each cut still begins with the blanks left after
  // the field before it; they are skipped only when the text is asked for,
  // which the search does on few lines.
  std::string_view bps() const { return without_leading_blanks(bps_cut); }
  std::string_view cps() const { return without_leading_blanks(cps_cut); }

  static std::string_view without_leading_blanks(std::string_view cut) {
    while (!cut.empty() && cut.front() == ' ') cut.remove_prefix(1);
    return cut;
  }

  std::string_view line_bytes;
  Text made_bytes;
  std::string_view bps_cut;
  std::string_view cps_cut;
  std::string_view remainder;
  // Where the dots stand among the first `remainder_dots_span` bytes of the
  // remainder (bit i for its byte i), noted while cutting. The search for
  // the packet names starts from these dots.
  std::uint64_t remainder_dots = 0;
  std::size_t remainder_dots_span = 0;
};
// The cuts of a Z line of at least two characters, made with the widest
// vector instructions the scans use (dissect_line_fast.cc).
void cut_z_line(std::string_view line, TransferFieldViews& fields);
// The same cuts for a line that is only looked at: the RunError number (5, 6
// or 13) that cut_z_line would raise, 0 when the cuts take the line apart.
std::int16_t cut_z_line_failure(std::string_view line, TransferFieldViews& fields);

// The cuts of any line, without raising: the RunError number (5, 6 or 13)
// of a line they cannot take apart, 0 otherwise; `*z_line` tells whether it
// is a Z line (for one that is not, `fields` are left as they were). Every
// line, whatever its code letter, must have the two characters that are
// dropped before the byte count: a shorter one fails (RunError 5). Inline,
// since the search calls it on every line it examines.
inline std::int16_t dissect_line_failure(std::string_view line, TransferFieldViews& fields,
                                         bool* z_line) {
  *z_line = false;
  if (line.size() < 2) return error::kIllegalFunctionCall;
  if (line[0] != 'Z' && line[0] != 'z') return 0;
  *z_line = true;
  return cut_z_line_failure(line, fields);
}

// The same, raising: false for a line that is not a Z line.
inline bool dissect_line_in_place(std::string_view line, TransferFieldViews& fields) {
  bool z_line = false;
  const std::int16_t failure = dissect_line_failure(line, fields, &z_line);
  if (failure != 0) raise_error(failure);
  return z_line;
}
bool dissect_line_in_place(Text&& line, TransferFieldViews& fields) = delete;

}  // namespace telvix
