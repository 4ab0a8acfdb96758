// telvix-dump: shows the FD mailer's statistics files that TELVIX writes, record
// 1 of a LASTCALL file and every OUTBOUND.HIS record, in readable form.
#include <memory>
#include <string>
#include <vector>

#include "dump/dump_options.h"
#include "dump/dump_run.h"
#include "dump/summary_chart.h"
#include "platform/console_output.h"
#include "platform/host_byte_stream.h"
#include "platform/host_settings.h"
#include "platform/process.h"

#ifndef TELVIX_VERSION
#error "TELVIX_VERSION must be defined by the build"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const telvix::ParsedOptions parsed = telvix::parse_dump_options(arguments);
  const std::unique_ptr<telvix::ByteSink> out = telvix::standard_output_sink();
  const std::unique_ptr<telvix::ByteSink> err = telvix::standard_error_sink();
  if (parsed.usage_problem) return telvix::dump_usage_error(*err, *parsed.usage_problem);

  const telvix::HostSettings settings = telvix::read_host_settings();
  const telvix::DumpPlace place{settings.drives, *out, *err};
  const telvix::DumpOptions& options = parsed.options;
  switch (options.action) {
    case telvix::DumpAction::kHelp:
      return telvix::show_text(place, telvix::kDumpUsage);
    case telvix::DumpAction::kVersion:
      return telvix::show_text(place, std::string("telvix-dump ") + TELVIX_VERSION + "\n");
    case telvix::DumpAction::kSummary: {
      const bool drawable = telvix::StdoutConsoleOutput(settings.terminal).is_terminal();
      return telvix::sum_files(
          options, telvix::chart_glyphs_for(drawable, telvix::ProcessEnvironment()), place);
    }
    case telvix::DumpAction::kList:
      break;
  }
  return telvix::list_files(options, place);
}
