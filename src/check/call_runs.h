// The calls telvix --check runs: for a network and a Direction, the call's
// own run sequence over a layer that keeps every change in memory, with a
// screen no one sees, and what it came to. TELVIX.DAT and the transfer log
// are loaded once, by the first call, and shared by the others.
#pragma once

#include <string>
#include <vector>

#include "common/message_rows.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "run/folder_loading.h"
#include "run/run_sequence.h"

namespace telvix {

struct CheckedCall {
  char direction = 'B';  // the command line's letter: D, U or B
  CallReport report;
  // What the call told, escaped: its causes, and its notes (each "note: ...").
  std::vector<MessageLine> causes;
  std::vector<MessageLine> notes;
  // For a call that stopped: the last words of its screen, as the call shows
  // them (the failure report, the no-stats line, "Network not found").
  std::string screen_words;
};

class CallRuns {
 public:
  // `below` is only read: nothing in it is written, created or locked.
  CallRuns(FileSystem& below, const Environment& environment, Clock& clock);

  // The loading alone, before any call: DSZLOG, TELVIX.DAT and the transfer
  // log, read as a call reads them. Its status is kExitDone when both loaded.
  CheckedCall load();
  // The call "NETWORK LETTER", as a command line gives it.
  CheckedCall run(const Text& network_name, char direction);

  FolderLoading& loading() { return loading_; }

 private:
  // Runs `run` (run_call or load_folder) as the check runs every call.
  template <typename Run>
  CheckedCall checked(const Text& command_tail, char direction, Run run);

  FileSystem& below_;
  const Environment& environment_;
  Clock& clock_;
  FolderLoading loading_;
};

}  // namespace telvix
