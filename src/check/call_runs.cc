#include "check/call_runs.h"

#include <string>
#include <vector>

#include "console/captured_output.h"
#include "console/console.h"
#include "console/messages.h"
#include "dryrun/copy_on_write_file_system.h"

namespace telvix {
namespace {

// The failure report, as the screen shows it, on one line: a long file name
// and " not found" stand on two rows of the screen.
std::string failure_report_words(const CallReport& report) {
  CapturedConsoleOutput output;
  {
    Console console(output);
    show_failure_report(console, report.failure->number, report.section, report.failure_file_name);
  }
  std::string words;
  for (const std::string& line : screen_lines(output.bytes())) words += line;
  return words;
}

}  // namespace

CallRuns::CallRuns(FileSystem& below, const Environment& environment, Clock& clock)
    : below_(below),
      environment_(environment),
      clock_(clock),
      loading_(TextStore::kDefaultCapacity, true) {}

template <typename Run>
CheckedCall CallRuns::checked(const Text& command_tail, char direction, Run run) {
  CheckedCall call;
  call.direction = direction;
  // A layer of its own for each call, so that no call sees another's changes.
  CopyOnWriteFileSystem layer(below_);
  CapturedConsoleOutput output;
  Remarks remarks;
  remarks.dry_run = true;
  Host host{output, layer, environment_, clock_, command_tail, &remarks};
  run(host, call.report);
  call.causes = remarks.causes();
  call.notes = remarks.notes();
  if (call.report.failure) {
    call.screen_words = failure_report_words(call.report);
  } else if (call.report.status != kExitDone) {
    const std::vector<std::string> lines = screen_lines(output.bytes());
    if (!lines.empty()) call.screen_words = lines.back();
  }
  return call;
}

CheckedCall CallRuns::load() {
  return checked("", 0,
                 [this](Host& host, CallReport& report) { load_folder(host, loading_, &report); });
}

CheckedCall CallRuns::run(const Text& network_name, char direction) {
  return checked(network_name + " " + direction, direction, [this](Host& host, CallReport& report) {
    run_call(host, loading_, RunLimits{}, nullptr, &report);
  });
}

}  // namespace telvix
