// The texts a run tells on standard error (remarks.h), made from the facts
// the steps hand up: every one of them is here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/direction.h"
#include "common/file_channel.h"
#include "common/run_error.h"
#include "common/text.h"
#include "config/network_table.h"
#include "mailerstats/history.h"
#include "run/remarks.h"
#include "transferlog/packet_search.h"

namespace telvix {

// A file as the remarks name it: its completed DOS name and, where the host
// maps drives, its host path.
struct NamedFile {
  std::string dos_name;
  std::optional<std::string> host_path;
};

// The early stops.
void tell_usage(Remarks& remarks);
void tell_zero_count(Remarks& remarks, const Text& count_text);
void tell_network_missing(Remarks& remarks, const Text& network_name, const NetworkTable& table);
void tell_no_stats(Remarks& remarks, RecordedPackets recorded, const Text& packet_id,
                   const NamedFile& transfer_log, const SearchFacts& facts);
// The names of the matched row in TELVIX.DAT with trailing blanks or a
// control character: notes; but on the no-stats stop (`no_stats`) a packet
// id so written is told, as the cause.
void remark_flawed_names(Remarks& remarks, const NetworkTable& table, std::size_t row,
                         bool no_stats);

// What a failure report or the fatal notice stands for.
struct FailureFacts {
  std::int16_t number = 0;
  std::int16_t section = 0;
  // The RunError as it was caught, with every fact it carries.
  RunError failure;
  // The file the failure concerns, once its name passed the file-name rule;
  // otherwise `given_name` is the name as given (empty for none).
  std::optional<NamedFile> file;
  Text given_name;
  bool transfer_log = false;   // the file is the transfer log
  bool network_table = false;  // the file is TELVIX.DAT
};
void tell_failure(Remarks& remarks, const FailureFacts& failure);
void tell_fatal_notice(Remarks& remarks, const RunError& failure);
// Which of the call's mailer files (`mailer_files`, in the order the run
// updates them, as TELVIX.DAT names them) hold the call, from what reached
// the disk; nothing when none does.
void tell_holdings(Remarks& remarks, const std::vector<FileChannel::Outcome>& outcomes,
                   const std::vector<Text>& mailer_files);
// The signals ("SIGTERM") that came while the mailer files were being
// updated, held until the updates were over.
void tell_signals_held(Remarks& remarks, const std::vector<std::string>& signals);

// The notes on a call.
void note_created(Remarks& remarks, const std::vector<FileChannel::Outcome>& outcomes);
void note_history_placement(Remarks& remarks, const HistoryPlacement& placement);
void note_dropped_behind_mark(Remarks& remarks, const std::string& log_name, std::uint64_t dropped);
void note_search(Remarks& remarks, RecordedPackets recorded, const Text& packet_id,
                 const SearchFacts& facts);
// A LASTCALL that held fewer bytes than its record (`held`), unless the call
// created it (told by note_created).
void note_short_last_call(Remarks& remarks, const std::string& name, std::size_t held,
                          const std::vector<FileChannel::Outcome>& outcomes);

}  // namespace telvix
