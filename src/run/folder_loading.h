// What every call in one folder reads alike: TELVIX.DAT and the transfer log.
// The first call that comes to each loads it, through its own channel and
// inside its own trap, as a call always has; a later call of the same loading
// takes what the first one left, or meets the same failure again, without
// reading the file again. A single call (run_sequence) loads for itself alone;
// the check loads once and runs a call for each network and Direction.
#pragma once

#include <cstddef>
#include <optional>
#include <variant>

#include "common/file_channel.h"
#include "common/run_error.h"
#include "common/text.h"
#include "common/text_store.h"
#include "config/network_table.h"
#include "transferlog/transfer_log.h"

namespace telvix {

class FolderLoading {
 public:
  // `keeps_log`: the transfer log's lines stay in memory for further calls;
  // otherwise they are freed once the call is done with them.
  explicit FolderLoading(std::size_t text_store_capacity = TextStore::kDefaultCapacity,
                         bool keeps_log = false)
      : store_(text_store_capacity), keeps_log_(keeps_log) {}

  // TELVIX.DAT, loaded through `channel` when no call has loaded it yet. A
  // loading that failed raises its RunError again.
  const std::variant<NetworkTable, ZeroNetworkCount>& network_table(FileChannel& channel);

  // The transfer log named `name` (every call of a loading names the same),
  // loaded through `channel` when no call has loaded it yet. The same for a
  // failure.
  const TransferLog& transfer_log(FileChannel& channel, const Text& name);
  // The call has searched the log: a loading for one call frees its lines
  // before the mailer files are touched.
  void done_with_log();

  // Told by the trap of every failure it catches: one raised while a file of
  // the loading was being loaded is that loading's outcome for every later
  // call.
  void failed(const RunError& failure);

  // What the calls so far have loaded, asked without loading anything: the
  // table (nullptr when it is not loaded, or held a zero count) and the log.
  const NetworkTable* loaded_table() const {
    return table_ ? std::get_if<NetworkTable>(&*table_) : nullptr;
  }
  const TransferLog* loaded_log() const { return log_ ? &*log_ : nullptr; }

  // The room the loaded texts take.
  const TextStore& store() const { return store_; }

 private:
  enum class Stage { kNone, kNetworkTable, kTransferLog };

  TextStore store_;
  bool keeps_log_;
  Stage loading_ = Stage::kNone;
  std::optional<std::variant<NetworkTable, ZeroNetworkCount>> table_;
  std::optional<RunError> table_failure_;
  std::optional<TransferLog> log_;
  std::optional<RunError> log_failure_;
};

}  // namespace telvix
