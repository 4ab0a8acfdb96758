// The run sequence: every step of a run in its fixed order, the single error
// trap and the exit path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/direction.h"
#include "common/file_channel.h"
#include "common/run_error.h"
#include "common/run_section.h"
#include "common/text.h"
#include "common/text_store.h"
#include "platform/console_output.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/signal_hold.h"
#include "run/folder_loading.h"
#include "run/mailer_file_set.h"
#include "run/options.h"
#include "run/remarks.h"
#include "transferlog/packet_search.h"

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
  // The mailer files the call updates (--only). A file left out is never
  // opened; what its step would store is worked out in memory where a later
  // step needs it, and its step's lines are written blank.
  MailerFileSet updates = {};
  // How the call was given, for the command that records the rest of it
  // after a stop part way; none: no command is told.
  const GivenCall* given = nullptr;
};

// Gives `host` the call that `given` asks for: its command tail, the mailer
// files it updates (--only), and `given` itself, for the command that records
// the rest after a stop part way. `given` must outlive the run.
void take_call(Host& host, const GivenCall& given);

// The sizes the run works with, kept apart from the host so that a test or a
// fuzz target can make them small.
struct RunLimits {
  std::size_t text_store_capacity = TextStore::kDefaultCapacity;
  std::size_t read_block = FileChannel::kDefaultReadBlock;
};

// Carries out one whole run and returns its exit status. `watcher`, when
// given, is told each section the run enters.
int run_sequence(Host& host, const RunLimits& limits = {}, SectionWatcher* watcher = nullptr);

// What one call came to, beside its screen and what it told: so that the
// check can tell each call it runs in its own terms.
struct CallReport {
  int status = kExitDone;
  // The command line's network name, and what the table gave for it.
  Text network_name;
  std::optional<FoundNetwork> network;
  RecordedPackets recorded = Direction::kBoth;
  // After the search: what it captured (once it succeeded) and saw.
  std::optional<PacketCaptures> captures;
  SearchFacts search;
  // The failure the trap caught, the section it stopped, and the name the
  // failure report shows for error 53.
  std::optional<RunError> failure;
  std::int16_t section = section::kSearch;
  Text failure_file_name;
};

// The same run, as one call of several that share `loading`: TELVIX.DAT and
// the transfer log are read by the first call that comes to them. Its
// limits' text store capacity is `loading`'s. `report`, when given, is told
// what the call came to.
int run_call(Host& host, FolderLoading& loading, const RunLimits& limits = {},
             SectionWatcher* watcher = nullptr, CallReport* report = nullptr);

// The loading alone, through the same trap: DSZLOG, TELVIX.DAT and the
// transfer log read as a call reads them, with no call. Its status is a
// call's for the stop it meets (kExitNoNetwork for the table-count error),
// kExitDone when both loaded; `report` tells the failure.
int load_folder(Host& host, FolderLoading& loading, CallReport* report = nullptr);

}  // namespace telvix
