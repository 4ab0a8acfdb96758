// telvix: records a QWK packet call in the FD mailer's statistics files.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/folder_check.h"
#include "platform/console_output.h"
#include "platform/host_file_system.h"
#include "platform/host_identity.h"
#include "platform/host_settings.h"
#include "platform/host_streams.h"
#include "platform/host_terminal.h"
#include "platform/process.h"
#include "platform/signal_hold.h"
#include "run/command_line.h"
#include "run/dry_run.h"
#include "run/options.h"
#include "run/remarks.h"
#include "run/run_sequence.h"
#include "run/usage.h"

namespace {

// How wide standard error's terminal is: 0 when it is none, so that every
// message stays one line for a script.
std::size_t error_width() {
  return telvix::terminal_width(telvix::StandardStream::kError, telvix::kDefaultTerminalWidth);
}

// One message of telvix's own on standard error, escaped and, on a terminal,
// broken into rows at blanks.
void tell(const std::string& line) {
  const std::string rows = telvix::standard_error_rows(line, error_width());
  std::fwrite(rows.data(), 1, rows.size(), stderr);
}

// --help and --version: the text whole on standard output, or status 1 with
// the reason on standard error.
int print(const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return telvix::kExitDone;
  }
  const int cause = errno;
  tell(std::string("cannot write to standard output") +
       (cause != 0 ? std::string(": ") + std::strerror(cause) : std::string()));
  return telvix::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of standard output or error that went away costs its text (the
  // write fails), never the call or its exit status.
  telvix::ignore_broken_pipes();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const telvix::Invocation invocation = telvix::read_invocation(arguments);
  using Action = telvix::Invocation::Action;
  switch (invocation.action) {
    case Action::kHelp:
      return print(telvix::usage_text());
    case Action::kVersion:
      return print(telvix::version_text());
    case Action::kBadOption:
      tell(invocation.problem);
      std::fputs("Try 'telvix --help' for more information.\n", stderr);
      return telvix::kExitUsage;
    case Action::kCall:
    case Action::kDryRun:
    case Action::kCheck:
      break;
  }

  // Before any file of the run is opened.
  std::string problem, identity;
  if (!telvix::open_closed_standard_streams(&problem) ||
      !telvix::act_as_folder_owner(&identity, &problem)) {
    tell(problem);
    return telvix::kExitFailed;
  }
  // What is told beside the screen waits until the screen is done: a drawn
  // screen begins by clearing the terminal, and the failure report clears it
  // again. First the ids a root run took.
  const std::size_t width = error_width();
  std::string messages;
  if (!identity.empty()) messages += telvix::standard_error_rows(identity, width);

  const telvix::HostSettings settings = telvix::read_host_settings();
  const std::optional<std::string> working_directory =
      telvix::HostFileSystem::process_working_directory(&problem);
  std::unique_ptr<telvix::HostFileSystem> file_system;
  if (working_directory) {
    file_system = telvix::HostFileSystem::create(settings.drives, *working_directory, &problem);
  }
  // A stop before the run: what waited, then why.
  const auto stop = [&messages](const std::string& reason) {
    std::fwrite(messages.data(), 1, messages.size(), stderr);
    tell(reason);
    return telvix::kExitFailed;
  };
  if (!file_system) return stop(problem);
  const std::optional<std::chrono::milliseconds> lock_wait =
      telvix::lock_wait_of(settings.lock_wait, &problem);
  if (!lock_wait) return stop(problem);
  // The check looks once at what another program holds, and never waits:
  // its calls meet a lock as a call meets it once its wait is over.
  file_system->set_lock_wait(invocation.action == Action::kCheck ? std::chrono::milliseconds(0)
                                                                 : *lock_wait);

  // Name clashes are told on standard error once the run has ended, so that
  // the failure report's clearing of the screen does not wipe them.
  file_system->set_message_sink([&messages, width](const std::string& line) {
    messages += telvix::standard_error_rows(line, width);
  });

  if (invocation.action == Action::kCheck) {
    // What each call would do, and the advice, on standard output; status 1
    // when any is a problem.
    telvix::ProcessEnvironment environment;
    telvix::SystemClock clock;
    std::optional<telvix::Text> network_name;
    if (!invocation.call.empty()) network_name = telvix::command_tail_of(invocation.call);
    const telvix::FolderCheck check =
        telvix::check_folder(*file_system, environment, clock, network_name);
    int status =
        print(telvix::check_report(check, telvix::terminal_width(telvix::StandardStream::kOutput,
                                                                 telvix::kDefaultTerminalWidth)));
    if (status == telvix::kExitDone && telvix::problem_count(check) > 0) {
      status = telvix::kExitFailed;
    }
    std::fwrite(messages.data(), 1, messages.size(), stderr);
    return status;
  }

  int status = 0;
  std::string changes;
  // The cause of a stop and the notes on the call, told once the screen is
  // done.
  telvix::Remarks remarks(invocation.quiet);
  {
    telvix::StdoutConsoleOutput console_output(settings.terminal);
    telvix::ProcessEnvironment environment;
    telvix::SystemClock clock;
    telvix::ProcessSignalHold signal_hold;
    // The call as it was given; and, for the command that records the rest
    // of a call that stops part way, the program as it was named and the
    // drive mapping its names need.
    telvix::GivenCall given;
    if (argc > 0 && argv[0][0] != '\0') given.program = argv[0];
    given.invocation = invocation;
    if (!settings.drives.empty()) {
      given.settings.emplace_back(telvix::kDrivesSettingName, settings.drives);
    }
    telvix::Host host{console_output, *file_system, environment, clock, "", &remarks, &signal_hold};
    telvix::take_call(host, given);
    if (invocation.action == Action::kDryRun) {
      // The screen first, then what would change, on standard error.
      telvix::DryRun dry = telvix::dry_run(host);
      changes = std::move(dry.changes);
      status = dry.status;
    } else {
      status = telvix::run_sequence(host);
    }
  }
  messages += remarks.text(width);
  std::fwrite(messages.data(), 1, messages.size(), stderr);
  std::fwrite(changes.data(), 1, changes.size(), stderr);
  return status;
}
