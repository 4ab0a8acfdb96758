#include "run/dry_run.h"

#include "dryrun/dry_run_account.h"

namespace telvix {

DryRun dry_run(Host& host, const RunLimits& limits) {
  DryRunAccount account(host.file_system);
  // No signal is held: the dry run changes no file, so it may end anywhere.
  Host over{host.console_output, account.file_system(), host.environment, host.clock,
            host.command_tail,   host.remarks,          nullptr,          host.updates,
            host.given};
  if (host.remarks != nullptr) host.remarks->dry_run = true;
  DryRun result;
  result.status = run_sequence(over, limits, &account);
  result.changes = account.text();
  return result;
}

}  // namespace telvix
