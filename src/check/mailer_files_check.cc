// The advice on the three mailer files a call updates, LASTCALL<suffix>,
// OUTBOUND.HIS and the mailer log: one look at each, never a wait.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "check/check_steps.h"
#include "common/file_channel.h"
#include "dos/letter_case.h"
#include "dos/name_component.h"
#include "mailerstats/history.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

enum MailerFile { kLastCall, kHistory, kMailerLog };

// The host names of the folder that look like the mailer's own file of that
// kind under another name (LASTCALL or LASTCALL.2 where LASTCALL.1 is named):
// what, with another mailer file that holds data, shows the mailer in use.
std::vector<std::string> like_names(const FileLook& look, MailerFile kind) {
  std::vector<std::string> like;
  if (kind == kMailerLog || !look.name || look.name->components.empty()) return like;
  const std::string& wanted = look.name->components.back();
  const std::string base =
      kind == kLastCall ? kLastCallBaseName : wanted.substr(0, wanted.find('.'));
  for (const std::string& entry : look.facts.neighbours) {
    const std::string name = upper_case(without_padding_blanks(entry));
    if (name != wanted && name.rfind(base, 0) == 0) like.push_back(entry);
  }
  return like;
}

void check_stray_copies(const FileLook& look, std::vector<Finding>& findings) {
  const std::string& wanted = look.name->components.back();
  for (const std::string& entry : look.facts.neighbours) {
    const std::string padded = upper_case(entry);
    if (padded != wanted &&
        upper_case(without_padding_blanks(entry)) == without_padding_blanks(wanted)) {
      findings.push_back(finding_about(look, FindingKind::kStrayCopy, in_quotes(entry)));
    }
  }
}

void check_history_length(const FileLook& look, std::vector<Finding>& findings) {
  constexpr std::uint64_t kRecord = history_layout::kRecordLength;
  const std::uint64_t length = look.facts.length;
  if (length % kRecord == 0 || length > std::numeric_limits<std::uint32_t>::max()) return;
  // Where a call places its record.
  RunError failure;
  const std::optional<HistoryPlacement> placement =
      place_history_record(static_cast<std::uint32_t>(length), &failure);
  if (!placement) return;
  const auto at = static_cast<std::uint64_t>(placement->number - 1) * kRecord;
  findings.push_back(finding_about(
      look, FindingKind::kHistoryPartial,
      std::to_string(length) + " bytes; the next record goes to byte " + std::to_string(at)));
}

// A mark far before the end, which hides what a call appends behind it;
// bytes behind the mark where a call appends, which it drops (and notes).
void check_log_marks(FileSystem& file_system, const FileLook& look, bool calls_reached_them,
                     std::vector<Finding>& findings) {
  const std::optional<std::string> bytes = read_bytes(file_system, *look.name);
  if (!bytes) return;
  const std::size_t first_mark = bytes->find(kEndOfData);
  if (first_mark == std::string::npos) return;
  const std::size_t window =
      bytes->size() > kMarkSearchBytes ? bytes->size() - kMarkSearchBytes : 0;
  const std::size_t append_mark = bytes->find(kEndOfData, window);
  if (first_mark < window) {
    findings.push_back(finding_about(
        look, FindingKind::kLogMarkHidesEnd,
        "mark at byte " + std::to_string(first_mark) + " of " + std::to_string(bytes->size())));
  }
  if (!calls_reached_them && append_mark != std::string::npos && append_mark + 1 < bytes->size()) {
    findings.push_back(finding_about(look, FindingKind::kLogBytesBehindMark,
                                     std::to_string(bytes->size() - append_mark - 1) +
                                         " bytes, after the mark at byte " +
                                         std::to_string(append_mark)));
  }
}

void advise_on_mailer_file(FileSystem& file_system, const std::array<FileLook, 3>& files,
                           MailerFile kind, bool calls_reached_them,
                           std::vector<Finding>& findings) {
  const FileLook& look = files[kind];
  // A name the rule refuses, a missing folder, a file that is no plain file
  // or may not be read: the calls stop there and tell it.
  if (!look.name) return;
  const EntryFacts& facts = look.facts;
  add_name_findings(look, kind == kLastCall, findings);
  if (facts.found == HostError::kNameClash || look.name->null_device) return;
  if (facts.found != HostError::kNone && facts.found != HostError::kFileNotFound) return;
  check_stray_copies(look, findings);
  if (facts.found == HostError::kFileNotFound) {
    std::vector<std::string> in_use = like_names(look, kind);
    for (const FileLook& other : files) {
      if (&other != &look && other.name && other.facts.found == HostError::kNone &&
          other.facts.length > 0) {
        in_use.push_back(other.words.name);
      }
    }
    if (!in_use.empty()) {
      std::string found;
      for (const std::string& name : in_use) found += (found.empty() ? "" : ", ") + name;
      findings.push_back(finding_about(
          look, kind == kHistory ? FindingKind::kHistoryMissingInUse : FindingKind::kMissingInUse,
          "found: " + found));
    }
    return;
  }
  if (!facts.regular || !facts.readable) return;
  if (kind == kMailerLog) check_log_marks(file_system, look, calls_reached_them, findings);
  // What a call meets only once it gets there: where one did, it told it.
  if (calls_reached_them) return;
  if (!facts.writable) findings.push_back(finding_about(look, FindingKind::kNotWritable));
  if (facts.locked) {
    findings.push_back(finding_about(look, FindingKind::kLocked));
    return;
  }
  if (kind == kLastCall && facts.length < last_call_layout::kRecordLength) {
    findings.push_back(
        finding_about(look, FindingKind::kLastCallShort, std::to_string(facts.length) + " bytes"));
  }
  if (kind == kHistory) check_history_length(look, findings);
}

}  // namespace

void advise_on_mailer_files(FileSystem& file_system, const NetworkTable& table,
                            bool calls_reached_them, std::vector<Finding>& findings) {
  const std::array<FileLook, 3> files = {
      look_at(file_system, kLastCallBaseName + table.last_call_suffix),
      look_at(file_system, kHistoryFileName),
      look_at(file_system, table.mailer_log_name),
  };
  for (MailerFile kind : {kLastCall, kHistory, kMailerLog}) {
    advise_on_mailer_file(file_system, files, kind, calls_reached_them, findings);
  }
}

}  // namespace telvix
