// The check of TELVIX.DAT: its lines, its count and the networks a call reads.
#include <cstdint>
#include <optional>
#include <string>

#include "check/check_steps.h"
#include "common/error_texts.h"
#include "common/run_error.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

constexpr std::size_t kHeaderLines = 3;
constexpr std::size_t kLinesPerRow = 3;

std::string quoted(const Text& text) { return "\"" + text + "\""; }

// The rows a call reads for this count, or nullopt (with the finding) for a
// count that ends every call.
std::optional<std::size_t> rows_read(const FileLook& file, const Text& count_text,
                                     std::vector<Finding>& findings) {
  RunError failure;
  const std::optional<NetworkCount> count = read_network_count(count_text, &failure);
  if (count && count->value == 0) {
    findings.push_back(finding_about(file, FindingKind::kCountZero, quoted(count_text)));
    return std::nullopt;
  }
  if (!count) {
    findings.push_back(
        finding_about(file, FindingKind::kCountFails, quoted(count_text), failure.number));
    return std::nullopt;
  }
  return count->rows_read;
}

// What the records keep of a name of `capacity` characters: the part cut.
std::string cut_part(const Text& name, std::size_t capacity) {
  return name.size() > capacity ? quoted(name.substr(capacity)) : std::string("nothing");
}

void check_row(const FileLook& file, const CheckedTable& table, std::size_t index,
               std::vector<Finding>& findings) {
  const NetworkEntry& row = table.rows[index];
  const std::string row_number = "row " + std::to_string(index + 1);
  const std::string where = row_number + ", " + quoted(row.name);
  if (row.name.empty() || row.name.front() == ' ') {
    findings.push_back(finding_about(file, FindingKind::kUnreachableName, where));
  }
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (upper_case(table.rows[earlier].name) == upper_case(row.name)) {
      findings.push_back(finding_about(file, FindingKind::kSameName,
                                       "rows " + std::to_string(earlier + 1) + " and " +
                                           std::to_string(index + 1) + ", " +
                                           quoted(upper_case(row.name))));
      break;
    }
  }
  constexpr std::size_t kNameKept = history_layout::kNetworkNameCapacity;
  if (row.name.size() > kNameKept) {
    findings.push_back(finding_about(file, FindingKind::kNameTooLong,
                                     row_number + ": " + std::to_string(row.name.size()) +
                                         " characters, " + cut_part(row.name, kNameKept) +
                                         " is cut"));
  }
  constexpr std::size_t kViaKept = history_layout::kViaNameCapacity;
  if (row.via_name.size() > kViaKept) {
    findings.push_back(finding_about(
        file, FindingKind::kViaNameTooLong,
        row_number + ": " + std::to_string(row.via_name.size()) + " characters; LASTCALL drops " +
            cut_part(row.via_name, last_call_layout::kViaNameCapacity) + ", OUTBOUND.HIS " +
            cut_part(row.via_name, kViaKept)));
  }
  if (row.packet_id.empty()) {
    findings.push_back(finding_about(file, FindingKind::kEmptyPacketId, where));
    return;
  }
  const Text packet = upper_case(row.packet_id) + ".QWK";
  for (std::size_t other = 0; other < table.rows.size(); ++other) {
    const NetworkEntry& them = table.rows[other];
    if (other == index || them.packet_id.empty()) continue;
    const Text their_packet = upper_case(them.packet_id) + ".QWK";
    if (their_packet.find(packet) != Text::npos) {
      findings.push_back(finding_about(file, FindingKind::kPacketIdInside,
                                       row_number + "'s " + packet + " is in row " +
                                           std::to_string(other + 1) + "'s " + their_packet));
    }
  }
}

// The networks the check looks at: the one named (the first row of that name,
// as a call finds it), or every row that a call can find.
void choose_networks(const FileLook& file, const std::optional<Text>& network_name,
                     CheckedTable& table, std::vector<Finding>& findings) {
  if (network_name) {
    const Text wanted = upper_case(*network_name);
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      if (upper_case(table.rows[i].name) == wanted) {
        table.looked_at.push_back(i);
        return;
      }
    }
    std::string held;
    constexpr std::size_t kNamesShown = 5;
    for (std::size_t i = 0; i < table.rows.size() && i < kNamesShown; ++i) {
      held += (i > 0 ? ", " : "") + quoted(table.rows[i].name);
    }
    if (table.rows.size() > kNamesShown) {
      held += " and " + std::to_string(table.rows.size() - kNamesShown) + " more";
    }
    findings.push_back(finding_about(
        file, FindingKind::kNoSuchNetwork,
        quoted(wanted) + "; it holds " + (held.empty() ? std::string("none") : held)));
    return;
  }
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    bool shadowed = false;
    for (std::size_t earlier = 0; earlier < i && !shadowed; ++earlier) {
      shadowed = upper_case(table.rows[earlier].name) == upper_case(table.rows[i].name);
    }
    if (!shadowed) table.looked_at.push_back(i);
  }
}

}  // namespace

CheckedTable check_network_table(FileSystem& file_system, const std::optional<Text>& network_name,
                                 std::vector<Finding>& findings) {
  CheckedTable table;
  table.file = look_at(file_system, kNetworkTableFileName);
  const FileLook& file = *table.file;
  if (!file.name) {
    findings.push_back(finding_about(file, FindingKind::kBadName, error_text(file.refusal)->meaning,
                                     file.refusal));
    return table;
  }
  if (file.facts.found == HostError::kFileNotFound) {
    findings.push_back(finding_about(file, FindingKind::kTableMissing));
    return table;
  }
  std::optional<std::string> data;
  if (file.facts.found == HostError::kNone && file.facts.regular && file.facts.readable) {
    data = read_data(file_system, *file.name);
  }
  if (!data) {
    const char* why = file.facts.found != HostError::kNone ? host_error_name(file.facts.found)
                      : !file.facts.regular                ? "not a plain file"
                      : !file.facts.readable               ? "this user may not read it"
                                                           : "a read failed";
    findings.push_back(finding_about(file, FindingKind::kTableUnusable, why));
    return table;
  }
  add_name_findings(file, false, findings);

  std::size_t odd_end = 0;
  std::optional<RunError> line_failure;
  const std::vector<std::string> lines = data_lines(*data, *file.name, &odd_end, &line_failure);
  // A call reads the lines it needs, one by one: a line it cannot read fails
  // it where the lines before do not make it stop first.
  const auto report_line_failure = [&] {
    findings.push_back(finding_about(file, FindingKind::kTableLineFails,
                                     "line " + std::to_string(line_failure->line),
                                     line_failure->number));
  };
  if (odd_end != 0) {
    findings.push_back(finding_about(file, FindingKind::kTableLineEnds,
                                     "first at line " + std::to_string(odd_end)));
    return table;
  }
  if (lines.size() >= 2) {
    table.names_read = true;
    table.last_call_suffix = lines[0];
    table.mailer_log_name = lines[1];
  }
  if (lines.size() < kHeaderLines) {
    if (line_failure) {
      report_line_failure();
    } else {
      findings.push_back(finding_about(file, FindingKind::kTableTooShort,
                                       std::to_string(lines.size()) + " lines"));
    }
    return table;
  }
  const std::optional<std::size_t> rows = rows_read(file, lines[2], findings);
  if (!rows) return table;
  if (line_failure && line_failure->line <= kHeaderLines + *rows * kLinesPerRow) {
    report_line_failure();
    return table;
  }
  const std::size_t following = (lines.size() - kHeaderLines) / kLinesPerRow;
  const std::string counted =
      std::to_string(*rows) + " for " + std::to_string(following) + " networks";
  if (*rows > following) {
    findings.push_back(finding_about(file, FindingKind::kCountBeyondRows, counted));
    return table;
  }
  if (following > *rows) {
    findings.push_back(finding_about(file, FindingKind::kCountBelowRows, counted));
  }
  for (std::size_t row = 0; row < *rows; ++row) {
    const std::size_t first = kHeaderLines + row * kLinesPerRow;
    table.rows.push_back(NetworkEntry{lines[first], lines[first + 1], lines[first + 2]});
  }
  choose_networks(file, network_name, table, findings);
  // Without a name every row is looked at, also one that an earlier row of
  // the same name hides from the calls.
  if (network_name) {
    for (std::size_t index : table.looked_at) check_row(file, table, index, findings);
  } else {
    for (std::size_t index = 0; index < table.rows.size(); ++index) {
      check_row(file, table, index, findings);
    }
  }
  return table;
}

}  // namespace telvix
