// The network table, TELVIX.DAT: the last-call suffix, the mailer log's name,
// the count of networks, then three lines per network (name, via name, packet id).
#pragma once

#include <optional>
#include <vector>

#include "common/file_channel.h"
#include "common/text.h"
#include "common/text_store.h"
#include "console/console.h"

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

// The matched row's via name and packet id, upper-cased.
struct FoundNetwork {
  Text via_name;
  Text packet_id;
};

// Reads TELVIX.DAT. Returns nullopt after showing the table-count error for a
// count that reads as zero; the file is then left open for the exit path.
std::optional<NetworkTable> load_network_table(FileChannel& channel, TextStore& store,
                                               Console& console);

// The first row whose name equals network_name, both upper-cased; nullopt when
// none does.
std::optional<FoundNetwork> find_network(const NetworkTable& table, const Text& network_name);

}  // namespace telvix
