// The advice on the transfer log: its name, and line ends that make several
// transfers one line to a call.
#include <string>

#include "check/check_steps.h"

namespace telvix {

void advise_on_transfer_log(FileSystem& file_system, const Text& dszlog, const TransferLog* log,
                            std::vector<Finding>& findings) {
  if (dszlog.empty()) return;
  const FileLook look = look_at(file_system, dszlog);
  if (!look.name) return;
  add_name_findings(look, false, findings);
  if (log == nullptr) return;
  // A line feed is part of a line: one in a line of the log means that its
  // lines end with LF alone, and every transfer after it stands in that line.
  for (std::size_t n = 0; n < log->lines.size(); ++n) {
    if (log->lines[n].find('\n') == std::string_view::npos) continue;
    findings.push_back(
        finding_about(look, FindingKind::kLogLineEnds, "first at line " + std::to_string(n + 1)));
    return;
  }
}

}  // namespace telvix
