/*
 * Each getter sets loading_ while its loader runs; a raised error skips the reset, so the mark
 * left behind tells failed() which file's outcome to record.
 */
#include "run/folder_loading.h"

#include <utility>

namespace telvix {

const std::variant<NetworkTable, ZeroNetworkCount>& FolderLoading::network_table(
    FileChannel& channel) {
  if (table_failure_) raise_error(*table_failure_);
  if (!table_) {
    loading_ = Stage::kNetworkTable;
    table_ = load_network_table(channel, store_);
    loading_ = Stage::kNone;
  }
  return *table_;
}

const TransferLog& FolderLoading::transfer_log(FileChannel& channel, const Text& name) {
  if (log_failure_) raise_error(*log_failure_);
  if (!log_) {
    loading_ = Stage::kTransferLog;
    log_ = load_transfer_log(channel, store_, name);
    loading_ = Stage::kNone;
  }
  return *log_;
}

void FolderLoading::done_with_log() {
  // With log_ empty and no failure stored, a later transfer_log() would read the file again.
  if (!keeps_log_) log_.reset();
}

void FolderLoading::failed(const RunError& failure) {
  if (loading_ == Stage::kNetworkTable) table_failure_ = failure;
  if (loading_ == Stage::kTransferLog) log_failure_ = failure;
  // Without this reset, a later failure from outside any loading would be recorded against this
  // file.
  loading_ = Stage::kNone;
}

}  // namespace telvix
