// The transfer log named by DSZLOG, read whole into memory in two passes: one
// counts the lines, the other fills a table made once at that size.
#pragma once

#include <vector>

#include "common/file_channel.h"
#include "common/text.h"
#include "common/text_store.h"

namespace telvix {

inline constexpr int kMaxTransferLogLines = 16383;

struct TransferLog {
  std::vector<Text> lines;  // line n (1 = oldest, size() = newest) is lines[n - 1]
};

TransferLog load_transfer_log(FileChannel& channel, TextStore& store,
                              const Text& transfer_log_name);

}  // namespace telvix
