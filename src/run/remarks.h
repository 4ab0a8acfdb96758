// What a run tells beside its screen, for standard error: the cause of a
// failure or an early stop and what to do about it, which is always told, and
// notes on a call that may have recorded what was not meant, which --quiet
// silences. Collected during the run and written once the screen is done,
// since the failure report clears the screen.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/run_error.h"

namespace telvix {

class Remarks {
 public:
  explicit Remarks(bool quiet = false) : quiet_(quiet) {}

  // The run is a dry run: what the files hold is what they would hold.
  bool dry_run = false;
  // The failure the run stopped with, as the trap caught it, with its facts;
  // none when it did not fail.
  std::optional<RunError> failure;

  void tell(std::string line) { causes_.push_back(std::move(line)); }
  void note(std::string line) {
    if (!quiet_) notes_.push_back("note: " + std::move(line));
  }

  // The causes, then the notes; without the lead.
  std::vector<std::string> lines() const;
  const std::vector<std::string>& causes() const { return causes_; }
  const std::vector<std::string>& notes() const { return notes_; }
  // Each line with "telvix: " before it and a line feed after it; empty when
  // there is nothing to tell.
  std::string text() const;

 private:
  bool quiet_;
  std::vector<std::string> causes_;
  std::vector<std::string> notes_;
};

}  // namespace telvix
