// The run sequence: every step of a run in its fixed order, the single error
// trap and the exit path.
#pragma once

#include <cstddef>

#include "common/file_channel.h"
#include "common/text.h"
#include "common/text_store.h"
#include "dryrun/section.h"
#include "platform/console_output.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/signal_hold.h"
#include "run/remarks.h"

namespace telvix {

// Exit statuses: each outcome of a run has its own, so that a script can tell
// a recorded call from every way of recording nothing.
inline constexpr int kExitDone = 0;       // the call was recorded
inline constexpr int kExitFailed = 1;     // a failure, and no mailer file holds any of the call
inline constexpr int kExitUsage = 2;      // a bad command line (or, in main, a bad option)
inline constexpr int kExitNoNetwork = 3;  // no such network, or a bad count in TELVIX.DAT
inline constexpr int kExitNoStats = 4;    // the transfer log holds no stats of the call
inline constexpr int kExitPartly = 5;     // a failure, with part of the call in a mailer file

// What the run is given by its host.
struct Host {
  ConsoleOutput& console_output;
  FileSystem& file_system;
  const Environment& environment;
  Clock& clock;
  Text command_tail;
  // Told the cause of a stop and the notes on the call, for standard error;
  // none: they are dropped.
  Remarks* remarks = nullptr;
  // Holds the signals that would end the run from the first change of a
  // mailer file until the updates are over; none: they are not held.
  SignalHold* signal_hold = nullptr;
};

// The sizes the run works with, kept apart from the host so that a test or a
// fuzz target can make them small.
struct RunLimits {
  std::size_t text_store_capacity = TextStore::kDefaultCapacity;
  std::size_t read_block = FileChannel::kDefaultReadBlock;
};

// Carries out one whole run and returns its exit status. `watcher`, when
// given, is told each section the run enters.
int run_sequence(Host& host, const RunLimits& limits = {}, SectionWatcher* watcher = nullptr);

}  // namespace telvix
