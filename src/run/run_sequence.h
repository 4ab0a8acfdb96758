// The run sequence: every step of a run in its fixed order, the single error
// trap and the exit path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/file_channel.h"
#include "common/text.h"
#include "common/text_store.h"
#include "platform/console_output.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace telvix {

// The sections that the failure report names.
namespace section {
inline constexpr std::int16_t kSearch = 0;
inline constexpr std::int16_t kLastCall = 100;
inline constexpr std::int16_t kHistory = 200;
inline constexpr std::int16_t kMailerLog = 300;
}  // namespace section

// Exit statuses: each outcome of a run has its own, so that a script can tell
// a recorded call from every way of recording nothing.
inline constexpr int kExitDone = 0;       // the call was recorded
inline constexpr int kExitFailed = 1;     // the failure report or the fatal notice was written
inline constexpr int kExitUsage = 2;      // a bad command line (or, in main, a bad option)
inline constexpr int kExitNoNetwork = 3;  // no such network, or a bad count in TELVIX.DAT
inline constexpr int kExitNoStats = 4;    // the transfer log holds no stats of the call

// Told as the run enters each section that changes a mailer file (100, 200,
// 300), before the file is named: the dry run notes which file each changes.
class SectionWatcher {
 public:
  virtual ~SectionWatcher() = default;
  virtual void entering(std::int16_t section) = 0;
};

// What the run is given by its host.
struct Host {
  ConsoleOutput& console_output;
  FileSystem& file_system;
  const Environment& environment;
  Clock& clock;
  Text command_tail;
  std::size_t text_store_capacity = TextStore::kDefaultCapacity;
  std::size_t read_block = FileChannel::kDefaultReadBlock;
  SectionWatcher* section_watcher = nullptr;
};

// Carries out one whole run and returns its exit status.
int run_sequence(Host& host);

}  // namespace telvix
