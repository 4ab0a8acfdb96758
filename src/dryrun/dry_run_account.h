// The dry run's side of a run: the file system the run goes over, which keeps
// every change in memory (copy_on_write_file_system.h), and the account of
// what the run would have changed, in telvix-dump's terms: the fields of
// record 1 that change, the history record and the log lines.
#pragma once

#include <cstdint>
#include <string>

#include "common/run_section.h"
#include "dryrun/copy_on_write_file_system.h"
#include "platform/file_system.h"

namespace telvix {

class DryRunAccount : public SectionWatcher {
 public:
  // `below` is only read.
  explicit DryRunAccount(FileSystem& below) : overlay_(below) {}

  // The file system the run goes over.
  FileSystem& file_system() { return overlay_; }

  // The section under way tags each file it changes.
  void entering(std::int16_t section) override { overlay_.set_tag(section); }

  // What the changes the run left would make of each mailer file, by the
  // section that changed it; for standard error.
  std::string text();

 private:
  CopyOnWriteFileSystem overlay_;
};

}  // namespace telvix
