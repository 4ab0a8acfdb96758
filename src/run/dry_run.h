// telvix --dry-run: the very run, over a file system that keeps every change
// in memory, so that the screen and the exit status are those of the real run
// as far as reading can tell, and no file is written, created or locked. What
// the run would have changed is then told in telvix-dump's terms
// (dryrun/dry_run_account.h).
#pragma once

#include <string>

#include "run/run_sequence.h"

namespace telvix {

struct DryRun {
  int status = kExitDone;
  std::string changes;  // for standard error
};

// `host.file_system` is only read.
DryRun dry_run(Host& host, const RunLimits& limits = {});

}  // namespace telvix
