// The transfer log named by DSZLOG, taken into memory whole in one read (or
// one mapping) and cut into lines where they stand: each line is a view into
// the log's bytes, which the TransferLog keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/byte_scan.h"
#include "common/file_channel.h"
#include "common/run_error.h"
#include "common/text.h"
#include "common/text_store.h"

namespace telvix {

inline constexpr int kMaxTransferLogLines = 16383;

// The byte whose blocks the loading marks: the dot that every packet name
// holds, which the search for the names starts from.
inline constexpr char kPacketNameDot = '.';

struct TransferLog {
  TransferLog() = default;
  // A log of the given lines, oldest first, copied into bytes of its own.
  explicit TransferLog(const std::vector<Text>& texts);

  std::vector<std::string_view> lines;  // line n (1 = oldest, size() = newest) is lines[n - 1]
  HeldText bytes;                       // what the lines are views into
  BlockMarks dots;                      // where kPacketNameDot stands in them
  // The log's completed name, for the facts of a line that fails; none for
  // lines put together in memory.
  std::optional<DosName> file;
};

// The limit of the transfer log's lines, without raising: the RunError 9 a
// call raises for a log of `lines` lines, none where they fit.
std::optional<RunError> log_lines_failure(std::uint64_t lines);

TransferLog load_transfer_log(FileChannel& channel, TextStore& store,
                              const Text& transfer_log_name);

}  // namespace telvix
