// The advice on TELVIX.DAT: what its rows make of the calls that no call tells.
#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "check/check_steps.h"
#include "common/data_lines.h"
#include "common/shown_text.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

constexpr std::size_t kHeaderLines = 3;
constexpr std::size_t kLinesPerRow = 3;

std::string quoted(const Text& text) { return "\"" + shown(text) + "\""; }

// What the records keep of a name of `capacity` characters: the part cut.
std::string cut_part(const Text& name, std::size_t capacity) {
  return name.size() > capacity ? quoted(name.substr(capacity)) : std::string("nothing");
}

const char* field_words(RowField field) {
  switch (field) {
    case RowField::kName:
      return "name";
    case RowField::kViaName:
      return "via name";
    case RowField::kPacketId:
      return "packet id";
  }
  return "";
}

void advise_on_row(const FileLook& file, const NetworkTable& table, std::size_t index,
                   const std::vector<std::pair<std::size_t, std::size_t>>& packet_ids_inside,
                   bool calls_told, std::vector<Finding>& findings) {
  const NetworkEntry& row = table.entries[index];
  const std::string row_number = "row " + std::to_string(index + 1);
  const std::string where = row_number + ", " + quoted(row.name);
  if (row.name.empty() || row.name.front() == ' ') {
    findings.push_back(finding_about(file, FindingKind::kUnreachableName, where));
  }
  // The row the call's look-up finds for this name: an earlier one hides it.
  const std::optional<FoundNetwork> found = find_network(table, upper_case(row.name));
  if (found && found->row != index + 1) {
    findings.push_back(finding_about(file, FindingKind::kSameName,
                                     "rows " + std::to_string(found->row) + " and " +
                                         std::to_string(index + 1) + ", " +
                                         quoted(upper_case(row.name))));
  }
  for (const FlawedName& flawed :
       calls_told ? std::vector<FlawedName>() : flawed_names(table, index + 1)) {
    findings.push_back(finding_about(file, FindingKind::kNameFlaw,
                                     "line " + std::to_string(flawed.line) + ", the " +
                                         field_words(flawed.field) + " " +
                                         quoted(row_text(table, index + 1, flawed.field))));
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
  const auto inside = std::equal_range(
      packet_ids_inside.begin(), packet_ids_inside.end(), std::make_pair(index, std::size_t{0}),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto pair = inside.first; pair != inside.second; ++pair) {
    const NetworkEntry& them = table.entries[pair->second];
    findings.push_back(finding_about(file, FindingKind::kPacketIdInside,
                                     row_number + "'s " + upper_case(row.packet_id) +
                                         ".QWK is in row " + std::to_string(pair->second + 1) +
                                         "'s " + upper_case(them.packet_id) + ".QWK"));
  }
}

// Each pair (row, other row) of the rows in use, in order, where the row's
// received packet name stands in the other's. A name stands in another
// where it ends right at a ".QWK" of it: at its end, or inside it.
std::vector<std::pair<std::size_t, std::size_t>> packet_ids_inside_others(
    const NetworkTable& table) {
  const std::size_t rows = rows_in_use(table);
  std::unordered_map<Text, std::vector<std::size_t>> rows_by_id;
  std::vector<std::size_t> lengths;  // of the ids, each once
  for (std::size_t i = 0; i < rows; ++i) {
    const Text id = upper_case(table.entries[i].packet_id);
    if (id.empty()) continue;
    rows_by_id[id].push_back(i);
    if (std::find(lengths.begin(), lengths.end(), id.size()) == lengths.end()) {
      lengths.push_back(id.size());
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t other = 0; other < rows; ++other) {
    if (table.entries[other].packet_id.empty()) continue;
    const Text name = upper_case(table.entries[other].packet_id) + ".QWK";
    std::set<std::size_t> standing;
    for (std::size_t at = name.find(".QWK"); at != Text::npos; at = name.find(".QWK", at + 1)) {
      for (const std::size_t length : lengths) {
        if (length > at) continue;
        const auto found = rows_by_id.find(name.substr(at - length, length));
        if (found == rows_by_id.end()) continue;
        for (const std::size_t row : found->second) {
          if (row != other) standing.insert(row);
        }
      }
    }
    for (const std::size_t row : standing) pairs.emplace_back(row, other);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Rows after the last one the count lets the calls read: never read.
void advise_on_count(FileSystem& file_system, const FileLook& file, const NetworkTable& table,
                     std::vector<Finding>& findings) {
  if (!file.name) return;
  const std::optional<std::string> data = read_data(file_system, *file.name);
  if (!data) return;
  std::size_t odd_end = 0;
  std::optional<RunError> line_failure;
  const std::vector<std::string> lines = data_lines(*data, *file.name, &odd_end, &line_failure);
  if (lines.size() < kHeaderLines) return;
  const std::size_t rows = rows_in_use(table);
  const std::size_t following = (lines.size() - kHeaderLines) / kLinesPerRow;
  if (following > rows) {
    findings.push_back(
        finding_about(file, FindingKind::kCountBelowRows,
                      std::to_string(rows) + " for " + std::to_string(following) + " networks"));
  }
}

}  // namespace

void advise_on_table(FileSystem& file_system, const NetworkTable& table,
                     const std::vector<std::size_t>& looked_at,
                     const std::vector<std::size_t>& told, std::vector<Finding>& findings) {
  const FileLook file = look_at(file_system, kNetworkTableFileName);
  add_name_findings(file, false, findings);
  advise_on_count(file_system, file, table, findings);
  const std::vector<std::pair<std::size_t, std::size_t>> inside = packet_ids_inside_others(table);
  for (const std::size_t index : looked_at) {
    const bool calls_told = std::find(told.begin(), told.end(), index) != told.end();
    advise_on_row(file, table, index, inside, calls_told, findings);
  }
}

}  // namespace telvix
