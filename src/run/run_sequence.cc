#include "run/run_sequence.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/direction.h"
#include "common/environment_value.h"
#include "common/file_words.h"
#include "common/run_error.h"
#include "config/network_table.h"
#include "console/console.h"
#include "console/messages.h"
#include "mailerstats/history.h"
#include "mailerstats/last_call.h"
#include "mailerstats/mailer_log.h"
#include "run/command_line.h"
#include "run/remark_texts.h"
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
  // The mailer files as TELVIX.DAT names them, in the order of their updates.
  std::vector<Text> mailer_files;
};

void enter_section(SectionWatcher* watcher, RunState& state, std::int16_t section) {
  state.current_section = section;
  if (watcher != nullptr) watcher->entering(section);
}

// The run from the command line to the mailer log. Returns kExitDone when the
// call is recorded, and the early stop's status after its message; a failure
// leaves as a RunError.
int run_steps(Host& host, SectionWatcher* watcher, Console& console, FileChannel& channel,
              TextStore& store, RunState& state, Remarks& remarks) {
  std::optional<CommandLine> command_line =
      split_command_line(command_line_text(host.command_tail));
  if (!command_line) {
    show_command_line_error(console, command_line_text(host.command_tail));
    tell_usage(remarks);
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
    tell_zero_count(remarks, zero->count_text);
    return kExitNoNetwork;
  }
  const NetworkTable& table = std::get<NetworkTable>(loaded);
  state.mailer_files = {last_call_file_name(table.last_call_suffix), kHistoryFileName,
                        table.mailer_log_name};
  std::optional<FoundNetwork> network = find_network(table, state.network_name);
  if (!network) {
    show_network_missing(console);
    tell_network_missing(remarks, state.network_name, table);
    return kExitNoNetwork;
  }

  show_search_line(console, state.network_name, network->via_name);

  state.failure_file_name = state.transfer_log_name;
  std::optional<PacketCaptures> captures;
  SearchFacts facts;
  std::optional<DosName> log_name;
  {
    // The log's lines are needed only for the search; they are freed before
    // the mailer files are touched.
    TransferLog log = load_transfer_log(channel, store, state.transfer_log_name);
    log_name = log.file;
    captures = search_packets(log, recorded, network->packet_id, &facts);
  }
  if (!captures) {
    show_no_stats_line(console, state.network_name, network->via_name);
    tell_no_stats(remarks, recorded, network->packet_id,
                  log_name ? file_words(channel.file_system(), *log_name)
                           : FileWords{state.transfer_log_name, ""},
                  facts);
    remark_flawed_names(remarks, table, network->row, true);
    return kExitNoStats;
  }
  remark_flawed_names(remarks, table, network->row, false);
  note_search(remarks, recorded, network->packet_id, facts);

  // The mailer files the call updates, each as its step opened it, for the
  // notes.
  const FileSystem& file_system = channel.file_system();
  std::vector<UpdatedFile> updated;
  const auto updated_file = [&updated, &channel](FileRole role) -> const DosName& {
    updated.push_back(UpdatedFile{role, *channel.newest_name()});
    return updated.back().name;
  };

  enter_section(watcher, state, section::kLastCall);
  state.failure_file_name = state.mailer_files[0];
  LastCallRecord last_call = update_last_call(channel, console, state.network_name, *network,
                                              table.last_call_suffix, recorded, *captures);
  note_short_last_call(remarks, file_system, updated_file(FileRole::kLastCall), last_call.held,
                       channel.outcomes());
  HistoryRecord history =
      build_history_record(host.clock, state.network_name, *network, recorded, *captures);
  show_updating_lines(console);

  enter_section(watcher, state, section::kHistory);
  state.failure_file_name = state.mailer_files[1];
  const HistoryPlacement placement = append_history_record(channel, history);
  note_history_placement(remarks, file_system, updated_file(FileRole::kHistory), placement);

  enter_section(watcher, state, section::kMailerLog);
  show_log_step_line(console);
  state.failure_file_name = state.mailer_files[2];
  const std::uint64_t dropped = append_log_entries(channel, host.clock, table.mailer_log_name,
                                                   last_call, *network, recorded, *captures);
  note_dropped_behind_mark(remarks, file_system, updated_file(FileRole::kMailerLog), dropped);
  note_created(remarks, file_system, channel.outcomes(), updated);
  return kExitDone;
}

}  // namespace

int run_sequence(Host& host, const RunLimits& limits, SectionWatcher* watcher) {
  Remarks dropped_remarks;
  Remarks& remarks = host.remarks != nullptr ? *host.remarks : dropped_remarks;
  Console console(host.console_output);
  FileChannel channel(host.file_system, limits.read_block);
  TextStore store(limits.text_store_capacity);
  RunState state;
  // Once a mailer file begins to change, no signal stops the run until the
  // updates (and any putting back) are over: a call is never left half
  // recorded by a hang-up or a Ctrl-C between two files.
  if (host.signal_hold != nullptr) {
    channel.set_change_watcher([&host] { host.signal_hold->hold(); });
  }

  console.clear_screen();
  show_banner_line(console);

  // The error trap: the one place a RunError is caught, with its facts.
  struct CaughtFailure {
    RunError failure;
    std::int16_t section;
  };
  std::optional<CaughtFailure> caught;
  int status = kExitDone;
  try {
    status = run_steps(host, watcher, console, channel, store, state, remarks);
  } catch (const RunError& failure) {
    caught = CaughtFailure{failure, state.current_section};
  } catch (const std::bad_alloc&) {
    // Memory running out anywhere (above all for the transfer log's table
    // and lines) is the run's out-of-memory failure.
    caught = CaughtFailure{RunError(error::kOutOfMemory), state.current_section};
  }

  // The exit path. A failure here is not caught again: it ends the run with
  // the fatal notice.
  if (caught) remarks.failure = caught->failure;
  std::optional<RunError> fatal;
  try {
    if (caught) {
      console.clear_screen();
      show_failure_report(console, caught->failure.number, caught->section,
                          state.failure_file_name);
    }
    channel.close_all();
  } catch (const RunError& failure) {
    show_fatal_notice(console, failure.number);
    fatal = failure;
  }
  // The call's files as the causes name them, once every file is closed:
  // naming them as the sysop knows them looks their names up again, which
  // the run's own steps never do.
  std::optional<CallFiles> files;
  if ((caught || fatal) && host.remarks != nullptr) {
    files = call_files(channel.file_system(), state.transfer_log_name, state.mailer_files);
  }
  // Every file is closed: the updates are over, and a signal held meanwhile
  // ends the run now, with the call's own status.
  const std::vector<std::string> held_signals =
      host.signal_hold != nullptr ? host.signal_hold->release() : std::vector<std::string>{};
  console.finish();
  if (caught || fatal) {
    // What reached the disk decides: an update synced and kept, or one whose
    // putting back failed, means part of the call is recorded.
    status = channel.outcomes().empty() ? kExitFailed : kExitPartly;
    // The causes, from the facts the failures carry.
    if (files) {
      const FileSystem& file_system = channel.file_system();
      if (caught) {
        tell_failure(remarks, FailureFacts{caught->failure, caught->section}, file_system, *files);
      }
      if (fatal) tell_fatal_notice(remarks, *fatal, file_system);
      tell_holdings(remarks, channel.outcomes(), *files);
    }
  }
  if (!held_signals.empty()) tell_signals_held(remarks, held_signals);
  return status;
}

}  // namespace telvix
