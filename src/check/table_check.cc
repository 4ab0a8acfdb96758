// The advice on TELVIX.DAT: what its rows make of the calls that no call tells.
#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "check/check_steps.h"
#include "check/packet_id_index.h"
#include "common/data_lines.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

constexpr std::size_t kHeaderLines = 3;
constexpr std::size_t kLinesPerRow = 3;

// What the records keep of a name of `capacity` characters: the part cut.
std::string cut_part(const Text& name, std::size_t capacity) {
  return name.size() > capacity ? in_quotes(name.substr(capacity)) : std::string("nothing");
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
  const std::string where = row_number + ", " + in_quotes(row.name);
  if (row.name.empty() || row.name.front() == ' ') {
    findings.push_back(finding_about(file, FindingKind::kUnreachableName, where));
  }
  // The row the call's look-up finds for this name: an earlier one hides it.
  const std::optional<FoundNetwork> found = find_network(table, upper_case(row.name));
  if (found && found->row != index + 1) {
    findings.push_back(finding_about(file, FindingKind::kSameName,
                                     "rows " + std::to_string(found->row) + " and " +
                                         std::to_string(index + 1) + ", " +
                                         in_quotes(upper_case(row.name))));
  }
  for (const FlawedName& flawed :
       calls_told ? std::vector<FlawedName>() : flawed_names(table, index + 1)) {
    findings.push_back(finding_about(file, FindingKind::kNameFlaw,
                                     "line " + std::to_string(flawed.line) + ", the " +
                                         field_words(flawed.field) + " " +
                                         in_quotes(row_text(table, index + 1, flawed.field))));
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
  std::vector<Text> packet_ids;
  for (std::size_t i = 0; i < rows; ++i) packet_ids.push_back(table.entries[i].packet_id);
  const PacketIdIndex index(packet_ids);
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t other = 0; other < rows; ++other) {
    if (packet_ids[other].empty()) continue;
    const Text name = upper_case(packet_ids[other]) + ".QWK";
    std::set<std::size_t> standing;
    for (std::size_t at = name.find(".QWK"); at != Text::npos; at = name.find(".QWK", at + 1)) {
      index.ids_ending_at(name, at, [&](std::size_t row) {
        if (row != other && !packet_ids[row].empty()) standing.insert(row);
      });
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
  const std::vector<std::string> lines = data_lines(*data, &odd_end);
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
