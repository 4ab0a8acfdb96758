// The check of the transfer log: the file, its lines, and for each network
// looked at, the lines that name its packets.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_steps.h"
#include "common/error_texts.h"
#include "transferlog/dissect_line.h"
#include "transferlog/transfer_log.h"

namespace telvix {
namespace {

// A line as the search would see it.
struct CutLine {
  Text upper;  // the line upper-cased, for the name tests
  char letter = 0;
  bool z_line = false;
  std::int16_t failure = 0;      // what cutting it raises; 0 when it cuts
  std::size_t remainder_at = 0;  // where its remainder starts (a cut Z line)
};

CutLine cut(const std::string& line) {
  CutLine cut_line;
  cut_line.upper = upper_case(line);
  if (line.size() < 2) {
    cut_line.failure = error::kIllegalFunctionCall;
    return cut_line;
  }
  cut_line.letter = line[0];
  cut_line.z_line = line[0] == 'Z' || line[0] == 'z';
  if (!cut_line.z_line) return cut_line;
  TransferFieldViews fields;
  cut_line.failure = cut_z_line_failure(line, fields);
  if (cut_line.failure == 0) cut_line.remainder_at = line.size() - fields.remainder.size();
  return cut_line;
}

bool remainder_names(const CutLine& line, const Text& packet) {
  return line.z_line && line.failure == 0 &&
         line.upper.find(packet, line.remainder_at) != Text::npos;
}

std::string line_list(const std::vector<std::size_t>& numbers) {
  std::vector<std::string> texts;
  for (const std::size_t number : numbers) texts.push_back(std::to_string(number));
  return listed(texts);
}

// The findings of one packet name in the log; gives the number of the newest
// line that names it as a call finds it, 0 for none.
std::size_t check_packet(const FileLook& log, const std::vector<CutLine>& lines, const Text& packet,
                         std::vector<Finding>& findings) {
  std::vector<std::size_t> z_lines;
  for (std::size_t n = 1; n <= lines.size(); ++n) {
    const CutLine& line = lines[n - 1];
    if (remainder_names(line, packet)) {
      z_lines.push_back(n);
      continue;
    }
    const std::size_t at = line.upper.find(packet);
    if (!line.z_line || line.failure != 0 || at == Text::npos) continue;
    const bool drive_lost = at + 2 >= line.remainder_at && at < line.remainder_at;
    findings.push_back(finding_about(
        log, FindingKind::kPacketCutAway,
        "line " + std::to_string(n) + ": " + packet +
            (drive_lost ? ", without the drive TELVIX skips" : " stands in a field TELVIX skips")));
  }
  if (z_lines.size() > 1) {
    findings.push_back(finding_about(log, FindingKind::kPacketRepeated,
                                     packet + " on lines " + line_list(z_lines)));
  }
  if (z_lines.empty()) return 0;
  const std::size_t recorded = z_lines.back();
  for (std::size_t n = recorded + 1; n <= lines.size(); ++n) {
    const CutLine& line = lines[n - 1];
    if (line.z_line || line.letter == 0 || line.upper.find(packet) == Text::npos) continue;
    findings.push_back(finding_about(log, FindingKind::kNewerOtherLetter,
                                     "line " + std::to_string(n) + " (" + line.letter + ") names " +
                                         packet + " after line " + std::to_string(recorded)));
  }
  return recorded;
}

}  // namespace

std::string check_transfer_log(FileSystem& file_system, const Text& dszlog,
                               const CheckedTable& table, std::vector<Finding>& findings) {
  if (dszlog.empty()) {
    findings.push_back(Finding{FindingKind::kDszlogUnset, "DSZLOG", "", ""});
    return "";
  }
  const FileLook log = look_at(file_system, dszlog);
  if (!log.name) {
    findings.push_back(finding_about(log, FindingKind::kBadName,
                                     std::string("DSZLOG: ") + error_text(log.refusal)->meaning,
                                     log.refusal));
    return "";
  }
  add_name_findings(log, false, findings);
  switch (log.facts.found) {
    case HostError::kNone:
      break;
    case HostError::kFileNotFound:
      findings.push_back(finding_about(log, FindingKind::kLogMissing));
      return log.name->text;
    case HostError::kPathNotFound:
      findings.push_back(finding_about(log, FindingKind::kFolderMissing));
      return log.name->text;
    case HostError::kNameClash:  // told by the name's findings
      return log.name->text;
    default:
      findings.push_back(
          finding_about(log, FindingKind::kLogUnusable, host_error_name(log.facts.found)));
      return log.name->text;
  }
  std::optional<std::string> data;
  if (log.facts.regular && log.facts.readable) data = read_data(file_system, *log.name);
  if (!data) {
    findings.push_back(finding_about(log, FindingKind::kLogUnusable,
                                     !log.facts.regular    ? "not a plain file"
                                     : !log.facts.readable ? "this user may not read it"
                                                           : "a read failed"));
    return log.name->text;
  }
  if (data->empty()) {
    findings.push_back(finding_about(log, FindingKind::kLogEmpty));
    return log.name->text;
  }
  std::size_t odd_end = 0;
  std::optional<RunError> line_failure;
  const std::vector<std::string> texts = data_lines(*data, *log.name, &odd_end, &line_failure);
  if (odd_end != 0) {
    findings.push_back(
        finding_about(log, FindingKind::kLogLineEnds, "first at line " + std::to_string(odd_end)));
  }
  // A call takes every line of the log before it searches: a line it cannot
  // take, or one line too many, fails every call.
  if (line_failure) {
    findings.push_back(finding_about(log, FindingKind::kLogLinesFail,
                                     "line " + std::to_string(line_failure->line),
                                     line_failure->number));
    return log.name->text;
  }
  if (const std::optional<RunError> too_many = log_lines_failure(texts.size())) {
    findings.push_back(finding_about(log, FindingKind::kLogLinesFail,
                                     std::to_string(texts.size()) + " lines", too_many->number));
    return log.name->text;
  }
  std::vector<CutLine> lines;
  lines.reserve(texts.size());
  for (const std::string& text : texts) lines.push_back(cut(text));

  // The newest line that a call fails on, of those a B call examines (the
  // widest search): told once, whichever network's search reaches it.
  std::size_t failing_line = 0;
  for (std::size_t index : table.looked_at) {
    const NetworkEntry& row = table.rows[index];
    const Text packet_id = upper_case(row.packet_id);
    const std::size_t received = check_packet(log, lines, packet_id + ".QWK", findings);
    const std::size_t sent = check_packet(log, lines, packet_id + ".REP", findings);
    const std::size_t oldest_examined = received != 0 && sent != 0 ? std::min(received, sent) : 1;
    for (std::size_t n = lines.size(); n >= oldest_examined && n > failing_line; --n) {
      if (lines[n - 1].failure != 0) {
        failing_line = n;
        break;
      }
    }
  }
  if (failing_line != 0) {
    findings.push_back(finding_about(log, FindingKind::kLineCutsFail,
                                     "line " + std::to_string(failing_line),
                                     lines[failing_line - 1].failure));
  }
  return log.name->text;
}

}  // namespace telvix
