// The signals that would end a run half-way through its updates of the
// mailer files: a hang-up (the sysop's terminal gone), an interrupt (Ctrl-C)
// and a termination. While the files are being updated they are held, and
// the run ends once the updates are over, with the call whole in the files.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace telvix {

class SignalHold {
 public:
  virtual ~SignalHold() = default;
  // From now on a hang-up, an interrupt or a termination waits for release
  // instead of ending the process. Holding again changes nothing.
  virtual void hold() = 0;
  // Ends the holding. Returns the names of the signals that came meanwhile
  // ("SIGHUP", "SIGINT", "SIGTERM", in that order), which are spent: they end
  // nothing. Empty when none came, or nothing was held.
  virtual std::vector<std::string> release() = 0;
};

// The process's own signals (host_signals.cc): blocked while held, and those
// that came taken from the pending ones at release. A signal that the caller
// ignores or blocks is left to the caller's choice. One per process.
class ProcessSignalHold : public SignalHold {
 public:
  ProcessSignalHold();
  ~ProcessSignalHold() override;  // releases what is still held
  ProcessSignalHold(const ProcessSignalHold&) = delete;
  ProcessSignalHold& operator=(const ProcessSignalHold&) = delete;

  void hold() override;
  std::vector<std::string> release() override;

 private:
  struct Masks;
  std::unique_ptr<Masks> masks_;
};

// From now on a write to a pipe or socket whose reader has gone fails (EPIPE)
// instead of ending the process: a reader that went away costs what it would
// have read, never the call or its exit status.
void ignore_broken_pipes();

}  // namespace telvix
