// The advice of the check: what no call computes, looked at beside the calls
// that the check runs (call_runs.h). Each part reads what a call has loaded
// or asks the file system's inspect, never waiting for a lock.
#pragma once

#include <cstddef>
#include <vector>

#include "check/file_look.h"
#include "check/findings.h"
#include "common/text.h"
#include "config/network_table.h"
#include "platform/file_system.h"
#include "transferlog/transfer_log.h"

namespace telvix {

// TELVIX.DAT as the calls loaded it: the rows `looked_at` (indexes of its
// rows in use), each beside every row in use. The rows `told` are those
// whose calls the check shows: their calls tell a flawed name themselves.
void advise_on_table(FileSystem& file_system, const NetworkTable& table,
                     const std::vector<std::size_t>& looked_at,
                     const std::vector<std::size_t>& told, std::vector<Finding>& findings);

// The transfer log named by `dszlog`, as the calls loaded it (nullptr where
// it was not loaded).
void advise_on_transfer_log(FileSystem& file_system, const Text& dszlog, const TransferLog* log,
                            std::vector<Finding>& findings);

// The three mailer files. `calls_reached_them`: a call of the check got as
// far as them, so that its own notes and stops tell what it met there.
void advise_on_mailer_files(FileSystem& file_system, const NetworkTable& table,
                            bool calls_reached_them, std::vector<Finding>& findings);

}  // namespace telvix
