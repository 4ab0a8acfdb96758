#include "config/network_table.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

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
bool row_within(std::size_t row, std::size_t rows, float row_limit) {
  return row <= rows && static_cast<float>(row) <= row_limit;
}

bool row_in_use(const NetworkTable& table, std::size_t row) {
  return row_within(row, table.entries.size(), table.row_limit);
}

RunError count_failure(std::int16_t number, const Text& count_text, double value, double limit) {
  RunError failure = value_failure(number, ValueField::kNetworkCount, value, limit);
  failure.value.text = count_text;
  return failure;
}

}  // namespace

std::optional<NetworkCount> read_network_count(const Text& count_text, RunError* failure) {
  std::int16_t unread = 0;
  NetworkCount count;
  count.value = number_or_failure(count_text, &unread);
  if (unread == error::kOverflow) {
    *failure = count_failure(unread, count_text, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::max());
    return std::nullopt;
  }
  if (unread != 0) {
    // The text shows the type letter that the value does not fit.
    *failure = count_failure(unread, count_text, count.value, 0);
    return std::nullopt;
  }
  if (count.value == 0) return count;

  // The table has round(count) rows, while the rows read and searched are
  // those up to the count itself: 3.5 makes four rows and reads three.
  const std::optional<std::int16_t> rows = nearest_integer(count.value);
  if (!rows) {
    *failure = count_failure(error::kOverflow, count_text, count.value,
                             count.value > 0 ? kLargestInteger : kSmallestInteger);
    return std::nullopt;
  }
  if (*rows < 1 || *rows > kMaxNetworkRows) {
    *failure = count_failure(error::kSubscriptOutOfRange, count_text, *rows,
                             *rows < 1 ? 1 : kMaxNetworkRows);
    return std::nullopt;
  }
  count.rows = *rows;
  count.row_limit = to_single(count.value);
  while (row_within(count.rows_read + 1, static_cast<std::size_t>(count.rows), count.row_limit)) {
    ++count.rows_read;
  }
  return count;
}

std::variant<NetworkTable, ZeroNetworkCount> load_network_table(FileChannel& channel,
                                                                TextStore& store) {
  TextFile& file = open_input(channel, kNetworkTableFileName);
  NetworkTable table;
  table.last_call_suffix = read_kept_line(file, store);
  table.mailer_log_name = read_kept_line(file, store);
  table.count_text = read_kept_line(file, store);

  RunError failure;
  const std::optional<NetworkCount> count = read_network_count(table.count_text, &failure);
  if (!count) {
    failure.file = name_of(file);
    raise_error(std::move(failure));
  }
  if (count->value == 0) {
    // Not a failure: the message ends the run, and the exit path closes the
    // file that is still open.
    return ZeroNetworkCount{table.count_text};
  }
  // No memory: RunError 7 at the trap.
  table.entries.resize(static_cast<std::size_t>(count->rows));
  table.row_limit = count->row_limit;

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
