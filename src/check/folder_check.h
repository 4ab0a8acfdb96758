// telvix --check: for each network (or the one named) and each Direction, the
// call itself, run as a dry run over a layer that keeps every change in
// memory (call_runs.h), told in its own words: what it would record, that it
// would find no stats, or where it would stop, with its causes and notes.
// TELVIX.DAT and the transfer log are read once, as a call reads them. Beside
// the calls, the advice that no call computes (check_steps.h). Nothing is
// written, created or locked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "check/call_runs.h"
#include "check/findings.h"
#include "common/text.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace telvix {

// The calls of one network: D, U and B.
struct NetworkCalls {
  Text name;  // as a command line gives it
  std::vector<CheckedCall> calls;
};

struct FolderCheck {
  bool one_network = false;  // a network was named
  // Where the loading stops every call (TELVIX.DAT, or, without a network
  // named, the transfer log): that stop.
  std::optional<CheckedCall> loading_stop;
  // The networks shown in full: the one named, or those whose packets the
  // transfer log names.
  std::vector<NetworkCalls> networks;
  // The networks whose packets the log does not name, and the calls of the
  // first of them, which the others' calls meet alike.
  std::vector<Text> unnamed;
  std::optional<NetworkCalls> unnamed_example;
  std::vector<Finding> findings;
};

// `network_name`: the network to look at, as given; nullopt for every network.
FolderCheck check_folder(FileSystem& file_system, const Environment& environment, Clock& clock,
                         const std::optional<Text>& network_name);

// What makes the check's status 1: calls that would fail (status 1 or 5),
// the named network's calls finding no stats in every Direction or no such
// network, the loading's stop, and the advice's problems.
std::size_t problem_count(const FolderCheck& check);

// The check's report, one message a line; broken into rows of `width`
// columns at blanks (0: one line each, as for redirected output).
std::string check_report(const FolderCheck& check, std::size_t width);

}  // namespace telvix
