// Cutting one transfer-log line into its byte count, speed, throughput and the
// remainder that holds the file's name. The cuts are positional, on marker
// texts; lines they take apart wrongly come out wrong in exactly their way.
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

// nullopt for a line that is not a Z line (code letter other than "Z"/"z").
// RunError 5, 6 or 13 for the lines the cuts cannot take apart.
std::optional<TransferFields> dissect_line(const Text& line);

// The same cuts with the texts left where they stand: bps, cps and remainder
// are views into `line`, valid while its bytes are. The search cuts every line
// it examines this way, into the same fields each time, so that no line is
// copied and nothing is made anew for a line.
struct TransferFieldViews {
  // The byte count: its digits where they stand in the line, or for a count
  // written otherwise the text made from its value.
  std::string_view bytes() const {
    return made_bytes.empty() ? line_bytes : std::string_view(made_bytes);
  }
  // Speed and throughput, from the cuts that took them, which begin with the
  // blanks the cut before left: they are passed over only when the text is
  // asked for, which the search does on few lines.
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
  // Where the remainder's dots stand among its first `remainder_dots_span`
  // bytes (bit i: its byte i), as the cuts found them: the search for the
  // packet names starts from them.
  std::uint64_t remainder_dots = 0;
  std::size_t remainder_dots_span = 0;
};
// The cuts of a Z line of at least two characters, made with the widest
// vectors the scans use.
void cut_z_line(std::string_view line, TransferFieldViews& fields);
// The same cuts for a line that is only looked at: the RunError number (5, 6
// or 13) that cut_z_line would raise, 0 when the cuts take the line apart.
std::int16_t cut_z_line_failure(std::string_view line, TransferFieldViews& fields);

// False for a line that is not a Z line (`fields` are then left as they were).
// Every line, whatever its code letter, has its first two characters dropped:
// a line shorter than that fails (RunError 5). Inline, for the search calls it
// on every line it examines.
inline bool dissect_line_in_place(std::string_view line, TransferFieldViews& fields) {
  if (line.size() < 2) raise_error(error::kIllegalFunctionCall);
  if (line[0] != 'Z' && line[0] != 'z') return false;
  cut_z_line(line, fields);
  return true;
}
bool dissect_line_in_place(Text&& line, TransferFieldViews& fields) = delete;

}  // namespace telvix
