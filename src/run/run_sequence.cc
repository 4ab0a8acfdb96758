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
  // The mailer files whose update is complete.
  MailerFileSet updated = MailerFileSet::none();
};

// While it lives, the console writes the lines of a step the call leaves out:
// blank, in their places.
class LeftOutLines {
 public:
  LeftOutLines(Console& console, bool left_out) : console_(console) {
    console_.set_blank(left_out);
  }
  ~LeftOutLines() { console_.set_blank(false); }
  LeftOutLines(const LeftOutLines&) = delete;
  LeftOutLines& operator=(const LeftOutLines&) = delete;

 private:
  Console& console_;
};

void enter_section(SectionWatcher* watcher, RunState& state, std::int16_t section) {
  state.current_section = section;
  if (watcher != nullptr) watcher->entering(section);
}

// What a run's steps are handed.
struct Steps {
  Host& host;
  SectionWatcher* watcher;
  Console& console;
  FileChannel& channel;
  FolderLoading& loading;
  RunState& state;
  Remarks& remarks;
  CallReport& report;
};

// DSZLOG and TELVIX.DAT, the steps every run begins with. nullptr after the
// table-count error, which it shows.
const NetworkTable* table_steps(const Steps& steps) {
  RunState& state = steps.state;
  state.transfer_log_name = environment_value(steps.host.environment, "DSZLOG");

  state.failure_file_name = kNetworkTableFileName;
  const std::variant<NetworkTable, ZeroNetworkCount>& loaded =
      steps.loading.network_table(steps.channel);
  if (const auto* zero = std::get_if<ZeroNetworkCount>(&loaded)) {
    show_table_count_error(steps.console, zero->count_text);
    tell_zero_count(steps.remarks, zero->count_text);
    return nullptr;
  }
  const NetworkTable& table = std::get<NetworkTable>(loaded);
  state.mailer_files = {last_call_file_name(table.last_call_suffix), kHistoryFileName,
                        table.mailer_log_name};
  return &table;
}

// The loading alone, as the check runs it before its calls: TELVIX.DAT and
// the transfer log, read as a call reads them.
int loading_steps(const Steps& steps) {
  if (table_steps(steps) == nullptr) return kExitNoNetwork;
  steps.state.failure_file_name = steps.state.transfer_log_name;
  steps.loading.transfer_log(steps.channel, steps.state.transfer_log_name);
  return kExitDone;
}

// The run from the command line to the mailer log. Returns kExitDone when the
// call is recorded, and the early stop's status after its message; a failure
// leaves as a RunError.
int call_steps(const Steps& steps) {
  Host& host = steps.host;
  SectionWatcher* watcher = steps.watcher;
  Console& console = steps.console;
  FileChannel& channel = steps.channel;
  FolderLoading& loading = steps.loading;
  RunState& state = steps.state;
  Remarks& remarks = steps.remarks;
  CallReport& report = steps.report;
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
  report.network_name = state.network_name;
  report.recorded = recorded;

  const NetworkTable* loaded_table = table_steps(steps);
  if (loaded_table == nullptr) return kExitNoNetwork;
  const NetworkTable& table = *loaded_table;
  std::optional<FoundNetwork> network = find_network(table, state.network_name);
  report.network = network;
  if (!network) {
    show_network_missing(console);
    tell_network_missing(remarks, state.network_name, table);
    return kExitNoNetwork;
  }

  show_search_line(console, state.network_name, network->via_name);

  state.failure_file_name = state.transfer_log_name;
  SearchFacts& facts = report.search;
  const TransferLog& log = loading.transfer_log(channel, state.transfer_log_name);
  const std::optional<DosName> log_name = log.file;
  const std::optional<PacketCaptures> captures =
      search_packets(log, recorded, network->packet_id, &facts);
  // The log's lines are needed only for the search: a call of its own frees
  // them before the mailer files are touched.
  loading.done_with_log();
  report.captures = captures;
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

  // Each mailer step either updates its file or, left out by --only, never
  // opens it and shows its lines blank.
  const MailerFileSet& updates = host.updates;
  enter_section(watcher, state, section::kLastCall);
  LastCallRecord last_call;
  if (updates.last_call) {
    state.failure_file_name = state.mailer_files[0];
    last_call = update_last_call(channel, console, state.network_name, *network,
                                 table.last_call_suffix, recorded, *captures);
    state.updated.last_call = true;
    note_short_last_call(remarks, file_system, updated_file(FileRole::kLastCall), last_call.held,
                         channel.outcomes());
  } else {
    // The mailer log's names as record 1 would hold them.
    const LeftOutLines left_out(console, true);
    last_call = last_call_in_memory(console, state.network_name, *network, recorded, *captures);
  }
  HistoryRecord history =
      build_history_record(host.clock, state.network_name, *network, recorded, *captures);
  {
    const LeftOutLines left_out(console, !updates.history);
    show_updating_lines(console);
  }

  if (updates.history) {
    enter_section(watcher, state, section::kHistory);
    state.failure_file_name = state.mailer_files[1];
    const HistoryPlacement placement = append_history_record(channel, history);
    state.updated.history = true;
    note_history_placement(remarks, file_system, updated_file(FileRole::kHistory), placement);
  }

  if (updates.mailer_log) {
    enter_section(watcher, state, section::kMailerLog);
    show_log_step_line(console);
    state.failure_file_name = state.mailer_files[2];
    const std::uint64_t dropped = append_log_entries(channel, host.clock, table.mailer_log_name,
                                                     last_call, *network, recorded, *captures);
    state.updated.mailer_log = true;
    note_dropped_behind_mark(remarks, file_system, updated_file(FileRole::kMailerLog), dropped);
  } else {
    const LeftOutLines left_out(console, true);
    show_log_step_line(console);
  }
  note_created(remarks, file_system, channel.outcomes(), updated);
  return kExitDone;
}

// A run of `steps_of_run` inside the one error trap, and its exit path.
int trapped_run(Host& host, FolderLoading& loading, const RunLimits& limits,
                SectionWatcher* watcher, CallReport* report, int (*steps_of_run)(const Steps&)) {
  Remarks dropped_remarks;
  Remarks& remarks = host.remarks != nullptr ? *host.remarks : dropped_remarks;
  CallReport dropped_report;
  CallReport& told = report != nullptr ? *report : dropped_report;
  told = CallReport{};
  Console console(host.console_output);
  FileChannel channel(host.file_system, limits.read_block);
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
    status = steps_of_run(Steps{host, watcher, console, channel, loading, state, remarks, told});
  } catch (const RunError& failure) {
    caught = CaughtFailure{failure, state.current_section};
  } catch (const std::bad_alloc&) {
    // Memory running out anywhere (above all for the transfer log's table
    // and lines) is the run's out-of-memory failure.
    caught = CaughtFailure{RunError(error::kOutOfMemory), state.current_section};
  }

  // The exit path. A failure here is not caught again: it ends the run with
  // the fatal notice.
  if (caught) {
    // A failure while a file every call reads was loaded is that loading's
    // for every later call.
    loading.failed(caught->failure);
    remarks.failure = caught->failure;
    told.failure = caught->failure;
    told.section = caught->section;
    told.failure_file_name = state.failure_file_name;
  }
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
      tell_files_holding_call(remarks, host.updates, channel.outcomes(), *files);
      if (status == kExitPartly && host.given != nullptr && !remarks.dry_run) {
        tell_the_rest(remarks, *host.given, state.transfer_log_name, host.updates, state.updated,
                      channel.outcomes(), *files);
      }
    }
  }
  if (!held_signals.empty()) tell_signals_held(remarks, held_signals);
  told.status = status;
  return status;
}

}  // namespace

void take_call(Host& host, const GivenCall& given) {
  host.command_tail = command_tail_of(given.invocation.call);
  if (given.invocation.only) host.updates = *given.invocation.only;
  host.given = &given;
}

int run_sequence(Host& host, const RunLimits& limits, SectionWatcher* watcher) {
  FolderLoading loading(limits.text_store_capacity);
  return run_call(host, loading, limits, watcher);
}

int run_call(Host& host, FolderLoading& loading, const RunLimits& limits, SectionWatcher* watcher,
             CallReport* report) {
  return trapped_run(host, loading, limits, watcher, report, call_steps);
}

int load_folder(Host& host, FolderLoading& loading, CallReport* report) {
  return trapped_run(host, loading, RunLimits{}, nullptr, report, loading_steps);
}

}  // namespace telvix
