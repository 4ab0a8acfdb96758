// telvix: records a QWK packet call in the FD mailer's statistics files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_output.h"
#include "platform/host_file_system.h"
#include "platform/process.h"
#include "run/command_line.h"
#include "run/run_sequence.h"
#include "run/usage.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  // --help and --version print their text and change nothing.
  if (std::optional<std::string> text = telvix::informational_text(arguments)) {
    std::fwrite(text->data(), 1, text->size(), stdout);
    return telvix::kExitDone;
  }

  const char* drives = std::getenv(telvix::kDrivesSettingName);
  std::string problem;
  auto file_system = telvix::HostFileSystem::create(
      drives ? drives : "", telvix::HostFileSystem::process_working_directory(), &problem);
  if (!file_system) {
    std::fprintf(stderr, "telvix: %s\n", problem.c_str());
    return telvix::kExitFailed;
  }
  const char* lock_wait_setting = std::getenv(telvix::kLockWaitSettingName);
  const std::optional<std::chrono::milliseconds> lock_wait =
      telvix::HostFileSystem::lock_wait_of(lock_wait_setting ? lock_wait_setting : "", &problem);
  if (!lock_wait) {
    std::fprintf(stderr, "telvix: %s\n", problem.c_str());
    return telvix::kExitFailed;
  }
  file_system->set_lock_wait(*lock_wait);

  telvix::StdoutConsoleOutput console_output;
  telvix::ProcessEnvironment environment;
  telvix::SystemClock clock;
  telvix::Host host{console_output, *file_system, environment, clock,
                    telvix::command_tail_of(arguments)};
  return telvix::run_sequence(host);
}
