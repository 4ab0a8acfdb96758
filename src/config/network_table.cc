#include "config/network_table.h"

#include <cstdint>

#include "common/number.h"
#include "common/run_error.h"

namespace telvix {
namespace {

// A line the table keeps for the rest of the run: its room comes from the
// text store, so a table too large for it fails with RunError 14.
Text read_kept_line(TextFile& file, TextStore& store) {
  Text line = read_line(file);
  store.take(line.size());
  return line;
}

// Rows 1, 2, ... are read and searched while the row number does not pass the
// limit, and never beyond the table's last row.
bool row_in_use(const NetworkTable& table, std::size_t row) {
  return row <= table.entries.size() && static_cast<float>(row) <= table.row_limit;
}

}  // namespace

std::variant<NetworkTable, ZeroNetworkCount> load_network_table(FileChannel& channel,
                                                                TextStore& store) {
  TextFile& file = open_input(channel, kNetworkTableFileName);
  NetworkTable table;
  table.last_call_suffix = read_kept_line(file, store);
  table.mailer_log_name = read_kept_line(file, store);
  table.count_text = read_kept_line(file, store);

  const double count = text_to_number(table.count_text);
  if (count == 0) {
    // Not a failure: the message ends the run, and the exit path closes the
    // file that is still open.
    return ZeroNetworkCount{table.count_text};
  }

  // The table has round(count) rows, while the rows read and searched are
  // those up to the count itself: 3.5 makes four rows and reads three.
  const std::int16_t rows = round_to_integer(count);
  if (rows < 1 || rows > kMaxNetworkRows) raise_error(error::kSubscriptOutOfRange);
  table.entries.resize(static_cast<std::size_t>(rows));  // no memory: RunError 7 at the trap
  table.row_limit = to_single(count);

  for (std::size_t row = 1; row_in_use(table, row); ++row) {
    NetworkEntry& entry = table.entries[row - 1];
    entry.name = read_kept_line(file, store);
    entry.via_name = read_kept_line(file, store);
    entry.packet_id = read_kept_line(file, store);
  }
  close_file(file);
  return table;
}

std::size_t rows_in_use(const NetworkTable& table) {
  std::size_t rows = 0;
  while (row_in_use(table, rows + 1)) ++rows;
  return rows;
}

std::optional<FoundNetwork> find_network(const NetworkTable& table, const Text& network_name) {
  const Text wanted = upper_case(network_name);
  for (std::size_t row = 1; row_in_use(table, row); ++row) {
    const NetworkEntry& entry = table.entries[row - 1];
    // Only a..z are folded: any other difference, blanks included, is a
    // different name. The first matching row wins.
    if (upper_case(entry.name) == wanted) {
      return FoundNetwork{upper_case(entry.via_name), upper_case(entry.packet_id), row};
    }
  }
  return std::nullopt;
}

std::size_t control_character_at(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (static_cast<unsigned char>(name[at]) < 0x20 || name[at] == '\x7F') return at;
  }
  return std::string_view::npos;
}

NameFlaw name_flaw(std::string_view name) {
  if (control_character_at(name) != std::string_view::npos) return NameFlaw::kControlCharacter;
  if (!name.empty() && name.back() == ' ') return NameFlaw::kTrailingBlanks;
  return NameFlaw::kNone;
}

const Text& row_text(const NetworkTable& table, std::size_t row, RowField field) {
  const NetworkEntry& entry = table.entries[row - 1];
  switch (field) {
    case RowField::kName:
      return entry.name;
    case RowField::kViaName:
      return entry.via_name;
    case RowField::kPacketId:
      break;
  }
  return entry.packet_id;
}

std::vector<FlawedName> flawed_names(const NetworkTable& table, std::size_t row) {
  // Three header lines, then three lines a row.
  const std::size_t first_line = 3 * row + 1;
  std::vector<FlawedName> flawed;
  std::size_t line = first_line;
  for (const RowField field : {RowField::kName, RowField::kViaName, RowField::kPacketId}) {
    const NameFlaw flaw = name_flaw(row_text(table, row, field));
    if (flaw != NameFlaw::kNone) flawed.push_back(FlawedName{field, line, flaw});
    ++line;
  }
  return flawed;
}

}  // namespace telvix
