#include "check/folder_check.h"

#include <set>
#include <utility>

#include "check/check_steps.h"
#include "check/log_names.h"
#include "common/environment_value.h"
#include "common/message_rows.h"
#include "common/run_section.h"
#include "common/shown_text.h"
#include "run/command_line.h"

namespace telvix {
namespace {

constexpr char kDirections[] = {'D', 'U', 'B'};

// The network a command line of this row's name reaches: the row's own
// name, upper-cased, or none where the command line takes it otherwise (a
// leading blank, a CR or NUL in it, an empty name).
std::optional<Text> reached_name(const Text& row_name) {
  const std::optional<CommandLine> line = split_command_line(command_line_text(row_name + " D"));
  if (!line || line->network_name != upper_case(row_name)) return std::nullopt;
  return line->network_name;
}

// The rows a check without a name looks at: every row in use that a command
// line of its name reaches, as the call's look-up finds it (not a row that
// an earlier row of the same name hides).
std::vector<std::size_t> rows_to_look_at(const NetworkTable& table) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < rows_in_use(table); ++i) {
    const std::optional<Text> name = reached_name(table.entries[i].name);
    if (!name) continue;
    const std::optional<FoundNetwork> found = find_network(table, *name);
    if (found && found->row == i + 1) rows.push_back(i);
  }
  return rows;
}

NetworkCalls calls_of(CallRuns& runs, const Text& name) {
  NetworkCalls network{name, {}};
  for (const char direction : kDirections) network.calls.push_back(runs.run(name, direction));
  // Named as the command line takes the name: upper-cased.
  const Text& taken = network.calls.front().report.network_name;
  if (!taken.empty()) network.name = taken;
  return network;
}

bool fails(const CheckedCall& call) {
  return call.report.status != kExitDone && call.report.status != kExitNoStats;
}

bool reached_mailer_files(const CheckedCall& call) {
  return call.report.status == kExitDone ||
         (call.report.failure && call.report.section > section::kSearch);
}

}  // namespace

FolderCheck check_folder(FileSystem& file_system, const Environment& environment, Clock& clock,
                         const std::optional<Text>& network_name) {
  FolderCheck check;
  check.one_network = network_name.has_value();
  CallRuns runs(file_system, environment, clock);
  CheckedCall loading = runs.load();
  const NetworkTable* table = runs.loading().loaded_table();
  const TransferLog* log = runs.loading().loaded_log();
  // Without the table no call gets further; without the log, none of a
  // network the table holds.
  if (table == nullptr || (log == nullptr && !network_name)) check.loading_stop = loading;
  if (table == nullptr) return check;

  std::vector<std::size_t> looked_at;
  if (network_name) {
    check.networks.push_back(calls_of(runs, *network_name));
    if (const std::optional<FoundNetwork>& found = check.networks.back().calls[0].report.network) {
      looked_at.push_back(found->row - 1);
    }
  } else if (log != nullptr) {
    looked_at = rows_to_look_at(*table);
    std::vector<Text> packet_ids;
    for (const std::size_t row : looked_at) packet_ids.push_back(table->entries[row].packet_id);
    const std::vector<bool> named = packet_ids_named(*log, packet_ids);
    for (std::size_t i = 0; i < looked_at.size(); ++i) {
      const Text name = *reached_name(table->entries[looked_at[i]].name);
      if (named[i]) {
        check.networks.push_back(calls_of(runs, name));
      } else {
        if (!check.unnamed_example) check.unnamed_example = calls_of(runs, name);
        check.unnamed.push_back(name);
      }
    }
  }

  bool reached = false;
  std::vector<std::size_t> told;  // the rows whose calls are shown
  for (const NetworkCalls& network : check.networks) {
    for (const CheckedCall& call : network.calls) reached = reached || reached_mailer_files(call);
    if (const std::optional<FoundNetwork>& found = network.calls.front().report.network) {
      told.push_back(found->row - 1);
    }
  }
  std::vector<std::size_t> advised = looked_at;
  if (!network_name) {
    advised.clear();
    for (std::size_t i = 0; i < rows_in_use(*table); ++i) advised.push_back(i);
  }
  advise_on_table(file_system, *table, advised, told, check.findings);
  advise_on_transfer_log(file_system, environment_value(environment, "DSZLOG"), log,
                         check.findings);
  advise_on_mailer_files(file_system, *table, reached, check.findings);
  return check;
}

std::size_t problem_count(const FolderCheck& check) {
  std::size_t problems = problem_count(check.findings);
  if (check.loading_stop) ++problems;
  for (const NetworkCalls& network : check.networks) {
    std::size_t no_stats = 0;
    for (const CheckedCall& call : network.calls) {
      if (fails(call)) ++problems;
      if (call.report.status == kExitNoStats) ++no_stats;
    }
    if (check.one_network && no_stats == network.calls.size()) ++problems;
  }
  if (check.unnamed_example) {
    for (const CheckedCall& call : check.unnamed_example->calls) {
      if (fails(call)) problems += check.unnamed.size();
    }
  }
  return problems;
}

namespace {

// The report, one message after another.
class Report {
 public:
  explicit Report(std::size_t width) : width_(width) {}

  // A line of the report, escaped.
  void line(const MessageLine& message, bool indented = false) {
    text_ += message_rows(indented ? "  " : "",
                          MessageLine{shown(message.text), shown(message.unbroken)}, width_);
  }
  void line(const std::string& text) { line(MessageLine{text, ""}); }
  // The causes and the notes a call told: a note told already is not told
  // again, nor a cause told already for the same network.
  void told(const CheckedCall& call) {
    for (const MessageLine& cause : call.causes) {
      if (causes_.insert(cause.text + " " + cause.unbroken).second) line(cause, true);
    }
    for (const MessageLine& note : call.notes) {
      if (notes_.insert(note.text).second) line(note, true);
    }
  }
  void next_network() { causes_.clear(); }
  std::size_t notes() const { return notes_.size(); }
  const std::string& text() const { return text_; }

 private:
  std::size_t width_;
  std::string text_;
  std::set<std::string> notes_;
  std::set<std::string> causes_;  // of the network being told
};

// What a call that recorded takes: each packet, its bytes and its line.
std::string recorded_words(const CheckedCall& call) {
  const CallReport& report = call.report;
  std::vector<std::string> packets;
  const auto packet = [&](bool received) {
    const PacketCapture& capture = received ? report.captures->received : report.captures->sent;
    const std::size_t line = received ? report.search.received_line : report.search.sent_line;
    packets.push_back(packet_name(report.network->packet_id, received) + " (" + capture.bytes +
                      " bytes, line " + std::to_string(line) + ")");
  };
  if (report.recorded.received) packet(true);
  if (report.recorded.sent) packet(false);
  return "would record " + listed(packets);
}

std::string outcome_words(const CheckedCall& call) {
  switch (call.report.status) {
    case kExitDone:
      return recorded_words(call);
    case kExitNoStats:
      return "would find no stats";
    default:
      return "would stop with " + in_quotes(call.screen_words);
  }
}

void report_network(Report& report, const NetworkCalls& network) {
  report.next_network();
  for (const CheckedCall& call : network.calls) {
    report.line(network.name + " " + call.direction + ": " + outcome_words(call));
    report.told(call);
  }
}

std::string counted(std::size_t n, const char* word) {
  return (n == 0 ? std::string("no") : std::to_string(n)) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

std::string check_report(const FolderCheck& check, std::size_t width) {
  Report report(width);
  if (check.loading_stop) {
    report.line("every call would stop with " + in_quotes(check.loading_stop->screen_words));
    report.told(*check.loading_stop);
  }
  std::size_t calls = 0, recorded = 0, no_stats = 0;
  const auto count = [&](const NetworkCalls& network, std::size_t times) {
    for (const CheckedCall& call : network.calls) {
      calls += times;
      if (call.report.status == kExitDone) recorded += times;
      if (call.report.status == kExitNoStats) no_stats += times;
    }
  };
  for (const NetworkCalls& network : check.networks) {
    report_network(report, network);
    count(network, 1);
  }
  if (check.unnamed_example) {
    std::vector<std::string> names;
    constexpr std::size_t kNamesShown = 3;
    for (std::size_t i = 0; i < check.unnamed.size() && i < kNamesShown; ++i) {
      names.push_back(check.unnamed[i]);
    }
    if (check.unnamed.size() > kNamesShown) {
      names.push_back(std::to_string(check.unnamed.size() - kNamesShown) + " more");
    }
    const bool all_no_stats = [&] {
      for (const CheckedCall& call : check.unnamed_example->calls) {
        if (call.report.status != kExitNoStats) return false;
      }
      return true;
    }();
    const std::string whose = listed(names) + ", whose";
    if (all_no_stats) {
      report.line(whose + " packets the transfer log does not name: each call would find no stats");
    } else {
      report.line(whose + " packets the transfer log does not name: each call would end as " +
                  check.unnamed.front() + "'s:");
      report_network(report, *check.unnamed_example);
    }
    count(*check.unnamed_example, check.unnamed.size());
  }
  for (const Finding& finding : check.findings) report.line(finding_line(finding));

  const std::size_t problems = problem_count(check);
  const std::size_t notes =
      report.notes() + (check.findings.size() - problem_count(check.findings));
  std::string last = counted(problems, "problem") + ", " + counted(notes, "note");
  if (calls > 0) {
    const std::size_t networks = check.networks.size() + check.unnamed.size();
    last += ": " + std::to_string(calls) + " calls of " + counted(networks, "network");
    std::vector<std::string> outcomes;
    if (recorded > 0) outcomes.push_back(std::to_string(recorded) + " would record");
    if (no_stats > 0) outcomes.push_back(std::to_string(no_stats) + " would find no stats");
    if (calls > recorded + no_stats) {
      outcomes.push_back(std::to_string(calls - recorded - no_stats) + " would stop");
    }
    last += ", " + listed(outcomes);
  }
  report.line(last);
  return report.text();
}

}  // namespace telvix
