#include "run/run_sequence.h"

#include <new>
#include <optional>
#include <variant>

#include "common/direction.h"
#include "common/environment_value.h"
#include "common/run_error.h"
#include "config/network_table.h"
#include "console/console.h"
#include "console/messages.h"
#include "mailerstats/history.h"
#include "mailerstats/last_call.h"
#include "mailerstats/mailer_log.h"
#include "run/command_line.h"
#include "transferlog/packet_search.h"
#include "transferlog/transfer_log.h"

namespace telvix {
namespace {

// What the run keeps from step to step.
struct RunState {
  Text network_name;
  Direction direction = Direction::kBoth;
  Text transfer_log_name;
  // The name the failure report shows for RunError 53: the file being opened.
  Text failure_file_name;
  std::int16_t current_section = section::kSearch;
};

void enter_section(SectionWatcher* watcher, RunState& state, std::int16_t section) {
  state.current_section = section;
  if (watcher != nullptr) watcher->entering(section);
}

// The run from the command line to the mailer log. Returns kExitDone when the
// call is recorded, and the early stop's status after its message; a failure
// leaves as a RunError.
int run_steps(Host& host, SectionWatcher* watcher, Console& console, FileChannel& channel,
              TextStore& store, RunState& state) {
  std::optional<CommandLine> command_line =
      split_command_line(command_line_text(host.command_tail));
  if (!command_line) {
    show_command_line_error(console, command_line_text(host.command_tail));
    return kExitUsage;
  }
  state.network_name = command_line->network_name;
  state.direction = command_line->direction;
  const RecordedPackets recorded = state.direction;

  state.transfer_log_name = environment_value(host.environment, "DSZLOG");

  state.failure_file_name = kNetworkTableFileName;
  std::variant<NetworkTable, ZeroNetworkCount> loaded = load_network_table(channel, store);
  if (const auto* zero = std::get_if<ZeroNetworkCount>(&loaded)) {
    show_table_count_error(console, zero->count_text);
    return kExitNoNetwork;
  }
  const NetworkTable& table = std::get<NetworkTable>(loaded);
  std::optional<FoundNetwork> network = find_network(table, state.network_name);
  if (!network) {
    show_network_missing(console);
    return kExitNoNetwork;
  }

  show_search_line(console, state.network_name, network->via_name);

  state.failure_file_name = state.transfer_log_name;
  std::optional<PacketCaptures> captures;
  {
    // The log's lines are needed only for the search; they are freed before
    // the mailer files are touched.
    TransferLog log = load_transfer_log(channel, store, state.transfer_log_name);
    captures = search_packets(log, recorded, network->packet_id);
  }
  if (!captures) {
    show_no_stats_line(console, state.network_name, network->via_name);
    return kExitNoStats;
  }

  enter_section(watcher, state, section::kLastCall);
  state.failure_file_name = last_call_file_name(table.last_call_suffix);
  LastCallRecord last_call = update_last_call(channel, console, state.network_name, *network,
                                              table.last_call_suffix, recorded, *captures);
  HistoryRecord history =
      build_history_record(host.clock, state.network_name, *network, recorded, *captures);
  show_updating_lines(console);

  enter_section(watcher, state, section::kHistory);
  state.failure_file_name = kHistoryFileName;
  append_history_record(channel, history);

  enter_section(watcher, state, section::kMailerLog);
  show_log_step_line(console);
  state.failure_file_name = table.mailer_log_name;
  append_log_entries(channel, host.clock, table.mailer_log_name, last_call, *network, recorded,
                     *captures);
  return kExitDone;
}

}  // namespace

int run_sequence(Host& host, const RunLimits& limits, SectionWatcher* watcher) {
  Console console(host.console_output);
  FileChannel channel(host.file_system, limits.read_block);
  TextStore store(limits.text_store_capacity);
  RunState state;

  console.clear_screen();
  show_banner_line(console);

  // The error trap: the one place a RunError is caught.
  struct CaughtFailure {
    std::int16_t number;
    std::int16_t section;
  };
  std::optional<CaughtFailure> caught;
  int status = kExitDone;
  try {
    status = run_steps(host, watcher, console, channel, store, state);
  } catch (const RunError& failure) {
    caught = CaughtFailure{failure.number, state.current_section};
  } catch (const std::bad_alloc&) {
    // Memory running out anywhere (above all for the transfer log's table
    // and lines) is the run's out-of-memory failure.
    caught = CaughtFailure{error::kOutOfMemory, state.current_section};
  }

  // The exit path. A failure here is not caught again: it ends the run with
  // the fatal notice.
  try {
    if (caught) {
      console.clear_screen();
      show_failure_report(console, caught->number, caught->section, state.failure_file_name);
    }
    channel.close_all();
  } catch (const RunError& failure) {
    show_fatal_notice(console, failure.number);
    console.finish();
    return kExitFailed;
  }
  console.finish();
  return caught ? kExitFailed : status;
}

}  // namespace telvix
