// The network table, TELVIX.DAT: the last-call suffix, the mailer log's name,
// the count of networks, then three lines per network (name, via name, packet id).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "common/file_channel.h"
#include "common/run_error.h"
#include "common/text.h"
#include "common/text_store.h"

namespace telvix {

inline constexpr char kNetworkTableFileName[] = "TELVIX.DAT";
inline constexpr int kMaxNetworkRows = 5461;

struct NetworkEntry {
  Text name;
  Text via_name;
  Text packet_id;
};

struct NetworkTable {
  Text last_call_suffix;
  Text mailer_log_name;
  Text count_text;
  std::vector<NetworkEntry> entries;  // row r is entries[r - 1]
  float row_limit = 0;                // rows 1, 2, ... up to this limit are read and searched
};

// The matched row's via name and packet id, upper-cased, and its number.
struct FoundNetwork {
  Text via_name;
  Text packet_id;
  std::size_t row = 0;  // 1 for the first network
};

// What the count line, the third of TELVIX.DAT, makes of the table.
struct NetworkCount {
  double value = 0;           // the count as read; 0 is the zero-count stop
  std::int16_t rows = 0;      // the table's rows: the count rounded
  float row_limit = 0;        // rows 1, 2, ... up to this limit are read and searched
  std::size_t rows_read = 0;  // how many rows that is
};

// The count rule, without raising: nullopt, with `*failure` the RunError a
// call raises, for a count line that does not read as a number (6 or 13), a
// count past the 16-bit range (6), or one that makes fewer than 1 or more
// than 5,461 rows (9); the failure carries the count. A count of zero is no
// failure: the call stops there.
std::optional<NetworkCount> read_network_count(const Text& count_text, RunError* failure);

// A count line that reads as zero: the run ends with the table-count error,
// which shows the line as read.
struct ZeroNetworkCount {
  Text count_text;
};

// Reads TELVIX.DAT. For a count that reads as zero the file is left open, as
// it stands after its third line, for the exit path to close.
std::variant<NetworkTable, ZeroNetworkCount> load_network_table(FileChannel& channel,
                                                                TextStore& store);

// How many rows find_network looks at: the first ones, up to the count.
std::size_t rows_in_use(const NetworkTable& table);

// The first row whose name equals network_name, both upper-cased; nullopt when
// none does.
std::optional<FoundNetwork> find_network(const NetworkTable& table, const Text& network_name);

// What makes a name of a row unlike what its writer meant. A line is taken
// whole, so blanks at its end stay in the name (a network name then needs them
// on the command line, a packet id names no file), and so does a control
// character: a tab, or the line feed of a line that ended with LF alone.
enum class NameFlaw { kNone, kTrailingBlanks, kControlCharacter };
NameFlaw name_flaw(std::string_view name);
// Where the first control character (below 20h, or 7Fh) stands in a name;
// npos for none.
std::size_t control_character_at(std::string_view name);

// The three names of a row.
enum class RowField { kName, kViaName, kPacketId };
struct FlawedName {
  RowField field;
  std::size_t line;  // of TELVIX.DAT
  NameFlaw flaw;
};
// The names of row `row` (1 for the first) that have a flaw, in the file's order.
std::vector<FlawedName> flawed_names(const NetworkTable& table, std::size_t row);
// The text of a row's name.
const Text& row_text(const NetworkTable& table, std::size_t row, RowField field);

}  // namespace telvix
