// The texts a run tells on standard error (remarks.h), made from the facts
// the steps hand up and the facts a failure carries: every one of them is
// here. Files are named as the sysop knows them (common/file_words.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/direction.h"
#include "common/file_channel.h"
#include "common/file_words.h"
#include "common/run_error.h"
#include "common/run_section.h"
#include "common/text.h"
#include "config/network_table.h"
#include "mailerstats/history.h"
#include "platform/file_system.h"
#include "run/mailer_file_set.h"
#include "run/options.h"
#include "run/remarks.h"
#include "transferlog/packet_search.h"

namespace telvix {

// What a file is to the call.
enum class FileRole : std::uint8_t {
  kNetworkTable,  // TELVIX.DAT
  kTransferLog,   // the log DSZLOG names
  kLastCall,      // LASTCALL and the suffix on line 1 of TELVIX.DAT
  kHistory,       // OUTBOUND.HIS
  kMailerLog,     // the name on line 2 of TELVIX.DAT
};

// One of the call's files: its completed name, where the file-name rule
// takes the name given, and how the messages name it.
struct CallFile {
  FileRole role;
  std::optional<DosName> name;
  FileWords words;
};

// The files of the call: TELVIX.DAT, the transfer log (when DSZLOG gives a
// name) and, once TELVIX.DAT was read, the three mailer files it leads to, as
// `mailer_files` gives their names (LASTCALL's, OUTBOUND.HIS, the mailer log's).
struct CallFiles {
  std::vector<CallFile> files;
  const CallFile* of(FileRole role) const;
  // The mailer file whose completed name is `dos_name`.
  const CallFile* mailer_file(const std::string& dos_name) const;
};
CallFiles call_files(const FileSystem& file_system, const Text& transfer_log_name,
                     const std::vector<Text>& mailer_files);

// The early stops.
void tell_usage(Remarks& remarks);
void tell_zero_count(Remarks& remarks, const Text& count_text);
void tell_network_missing(Remarks& remarks, const Text& network_name, const NetworkTable& table);
void tell_no_stats(Remarks& remarks, RecordedPackets recorded, const Text& packet_id,
                   const FileWords& transfer_log, const SearchFacts& facts);
// The names of the matched row in TELVIX.DAT with trailing blanks or a
// control character: notes; but on the no-stats stop (`no_stats`) a packet
// id so written is told, as the cause.
void remark_flawed_names(Remarks& remarks, const NetworkTable& table, std::size_t row,
                         bool no_stats);

// What a failure report stands for: the RunError as the trap caught it, with
// every fact it carries, in the section it was raised in.
struct FailureFacts {
  RunError failure;
  std::int16_t section = section::kSearch;
};
// The cause of the failure and what to do, from its facts: the file it names
// (or the name as given), what the host said and the call that met it, the
// value and the limit it passed, the line.
void tell_failure(Remarks& remarks, const FailureFacts& failure, const FileSystem& file_system,
                  const CallFiles& files);
void tell_fatal_notice(Remarks& remarks, const RunError& failure, const FileSystem& file_system);
// Which of the mailer files the call was to update (`asked`) hold the call,
// from what reached the disk; nothing when none does.
void tell_files_holding_call(Remarks& remarks, const MailerFileSet& asked,
                             const std::vector<FileChannel::Outcome>& outcomes,
                             const CallFiles& files);
// The line that ends what a real run tells after a stop with part of the
// call recorded: once the cause is mended, the command that records the rest
// (the files of `asked` that `updated` leaves), with DSZLOG as the run read
// it (`transfer_log_name`) and the options and call as `given`; or, where a
// file may hold part of the call (its putting back failed), which to look at
// first, and with what. Nothing when every file asked for holds the call.
void tell_the_rest(Remarks& remarks, const GivenCall& given, const Text& transfer_log_name,
                   const MailerFileSet& asked, const MailerFileSet& updated,
                   const std::vector<FileChannel::Outcome>& outcomes, const CallFiles& files);
// The signals ("SIGTERM") that came while the mailer files were being
// updated, held until the updates were over.
void tell_signals_held(Remarks& remarks, const std::vector<std::string>& signals);

// The notes on a call. A file is named (which looks it up on the host) only
// where a note tells of it.
// A mailer file the call updated, as its step opened it.
struct UpdatedFile {
  FileRole role;
  DosName name;
};
void note_created(Remarks& remarks, const FileSystem& file_system,
                  const std::vector<FileChannel::Outcome>& outcomes,
                  const std::vector<UpdatedFile>& updated);
void note_history_placement(Remarks& remarks, const FileSystem& file_system, const DosName& history,
                            const HistoryPlacement& placement);
void note_dropped_behind_mark(Remarks& remarks, const FileSystem& file_system,
                              const DosName& mailer_log, std::uint64_t dropped);
void note_search(Remarks& remarks, RecordedPackets recorded, const Text& packet_id,
                 const SearchFacts& facts);
// A LASTCALL that held fewer bytes than its record (`held`), unless the call
// created it (told by note_created).
void note_short_last_call(Remarks& remarks, const FileSystem& file_system, const DosName& last_call,
                          std::size_t held, const std::vector<FileChannel::Outcome>& outcomes);

}  // namespace telvix
