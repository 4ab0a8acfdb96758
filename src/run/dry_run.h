// telvix --dry-run: the very run, over a file system that keeps every change
// in memory (copy_on_write_file_system.h), so that the screen and the exit
// status are those of the real run as far as reading can tell, and no file is
// written, created or locked. What the run would have changed is then told in
// telvix-dump's terms: the fields of record 1 that change, the history record
// and the log lines.
#pragma once

#include <string>

#include "run/copy_on_write_file_system.h"
#include "run/run_sequence.h"

namespace telvix {

struct DryRun {
  int status = kExitDone;
  std::string changes;  // for standard error
};

// `host.file_system` is only read.
DryRun dry_run(Host& host);

// What the changes that a run left in `overlay` would make of each mailer
// file, by the section that changed it.
std::string describe_changes(CopyOnWriteFileSystem& overlay);

}  // namespace telvix
