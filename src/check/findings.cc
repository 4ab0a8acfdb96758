#include "check/findings.h"

#include <array>

namespace telvix {
namespace {

struct CatalogueEntry {
  FindingKind kind;
  FindingText text;
};

constexpr Severity P = Severity::kProblem;
constexpr Severity N = Severity::kNote;

// One line each; the entries stand in the order of FindingKind.
constexpr std::array kCatalogue = {
    CatalogueEntry{FindingKind::kTableMissing,
                   {P, "TELVIX.DAT is missing: every call fails with \"TELVIX.DAT not found\"",
                    "write TELVIX.DAT in the folder TELVIX runs in"}},
    CatalogueEntry{
        FindingKind::kTableUnusable,
        {P, "TELVIX.DAT cannot be read", "make it a plain file that this user may read"}},
    CatalogueEntry{FindingKind::kTableLineEnds,
                   {P, "lines not ended by CR LF: a file of LF line ends is one line to TELVIX",
                    "save it with DOS line ends (CR LF)"}},
    CatalogueEntry{
        FindingKind::kTableLineFails,
        {P, "a line a call cannot read (longer than 32,766 bytes): every call fails there",
         "shorten the line"}},
    CatalogueEntry{FindingKind::kTableTooShort,
                   {P, "fewer than three lines: every call fails with error 62",
                    "write the last-call suffix, the mailer log's name and the count of "
                    "networks on lines 1 to 3"}},
    CatalogueEntry{FindingKind::kCountZero,
                   {P, "the count of networks on line 3 reads as zero: every call stops there",
                    "write the number of networks on line 3"}},
    CatalogueEntry{FindingKind::kCountFails,
                   {P, "the count of networks on line 3 makes every call fail",
                    "write the number of networks (1 to 5461) on line 3"}},
    CatalogueEntry{FindingKind::kCountBelowRows,
                   {P,
                    "the count is smaller than the networks that follow: rows past it are "
                    "never read",
                    "set the count on line 3 to the number of networks"}},
    CatalogueEntry{FindingKind::kCountBeyondRows,
                   {P,
                    "the count is larger than the networks that follow: every call fails "
                    "with error 62",
                    "set the count on line 3 to the number of networks, or add the missing "
                    "ones (three lines each)"}},
    CatalogueEntry{FindingKind::kSameName,
                   {P, "two networks have the same name to the command line: the first wins",
                    "give each network its own name"}},
    CatalogueEntry{FindingKind::kUnreachableName,
                   {P, "a network name that no command line can reach",
                    "write the name without leading blanks, and not empty"}},
    CatalogueEntry{FindingKind::kNameTooLong,
                   {P,
                    "a network name longer than the records keep (30 characters): the "
                    "mailer shows it cut",
                    "shorten the name to 30 characters"}},
    CatalogueEntry{FindingKind::kViaNameTooLong,
                   {P,
                    "a via name longer than the records keep (40 in LASTCALL, 38 in "
                    "OUTBOUND.HIS): the mailer shows it cut",
                    "shorten the via name to 38 characters"}},
    CatalogueEntry{FindingKind::kEmptyPacketId,
                   {P,
                    "an empty packet id: any .QWK or .REP in the transfer log counts as "
                    "this network's",
                    "write the packet id (the base name of the network's packets)"}},
    CatalogueEntry{FindingKind::kPacketIdInside,
                   {P,
                    "a packet id that stands inside another network's packet name: a call "
                    "may take that network's transfer",
                    "give the networks packet ids that do not stand inside one another"}},
    CatalogueEntry{FindingKind::kNoSuchNetwork,
                   {P, "no network of this name: a call stops with \"Network not found\"",
                    "use a name that TELVIX.DAT holds, or add the network"}},
    CatalogueEntry{FindingKind::kDszlogUnset,
                   {P, "DSZLOG is not set or empty: every call fails with error 52",
                    "set DSZLOG to the transfer log's name, as SET DSZLOG=C:\\PKT\\DSZ.LOG, "
                    "for the transfer program and TELVIX alike"}},
    CatalogueEntry{FindingKind::kLogMissing,
                   {P, "the transfer log is missing: a call now fails with \"not found\"",
                    "run the check after a transfer, or set DSZLOG to where the transfer "
                    "program writes its log"}},
    CatalogueEntry{
        FindingKind::kLogUnusable,
        {P, "the transfer log cannot be read", "make it a plain file that this user may read"}},
    CatalogueEntry{FindingKind::kLogEmpty,
                   {P, "the transfer log holds no line: a call fails with error 62",
                    "run the check after a transfer"}},
    CatalogueEntry{FindingKind::kLogLineEnds,
                   {P, "lines not ended by CR LF: TELVIX takes lines of LF line ends as one",
                    "have the transfer program write its log under DOS, with CR LF line ends"}},
    CatalogueEntry{FindingKind::kLogLinesFail,
                   {P,
                    "a line longer than 32,766 bytes, or more than 16,383 lines: every call "
                    "fails as it reads the log",
                    "empty the transfer log (delete or move it) before each call"}},
    CatalogueEntry{FindingKind::kLineCutsFail,
                   {P,
                    "a line the search examines cannot be cut into its fields: a call "
                    "fails there",
                    "delete or move the transfer log before each call"}},
    CatalogueEntry{FindingKind::kPacketCutAway,
                   {P,
                    "a packet named where the cuts of the line lose it: a call does not "
                    "find it there",
                    "TELVIX needs the name with its drive; have the transfer program write "
                    "full names"}},
    CatalogueEntry{FindingKind::kPacketRepeated,
                   {P,
                    "a packet named on more than one Z line: the log holds earlier calls, "
                    "and a call may count an old transfer again",
                    "empty the transfer log (delete or move it) before each call"}},
    CatalogueEntry{FindingKind::kNewerOtherLetter,
                   {P,
                    "a newer line of another code letter names a packet after the Z line a "
                    "call would record: that transfer failed, and the older one is counted",
                    "empty the transfer log before each call, and do not record this one"}},
    CatalogueEntry{FindingKind::kBadName,
                   {P, "a name that TELVIX refuses: every call fails",
                    "correct the name in TELVIX.DAT or DSZLOG"}},
    CatalogueEntry{FindingKind::kFolderMissing,
                   {P, "a folder on its path is missing: a call fails with error 76",
                    "create the folder, or correct the name"}},
    CatalogueEntry{FindingKind::kNinthCharacter,
                   {P,
                    "a name of nine or more characters without a dot: TELVIX makes the "
                    "ninth an extension, DOS programs drop it",
                    "write the name in 8.3 form"}},
    CatalogueEntry{FindingKind::kCaseTwin,
                   {P,
                    "its folder holds host names that differ only in letter case: the "
                    "emulator may take either, and a call refuses both",
                    "keep one of them"}},
    CatalogueEntry{FindingKind::kLongHostName,
                   {P,
                    "its folder holds it under a long host name, which the emulator shows "
                    "under a made-up ~ name: a call does not use it",
                    "rename the host file to its 8.3 name"}},
    CatalogueEntry{FindingKind::kStrayCopy,
                   {P,
                    "a stray copy that an earlier TELVIX made under the name with trailing "
                    "blanks: calls recorded there are missing from the mailer's file",
                    "merge its records into the mailer's file by hand, then delete it"}},
    CatalogueEntry{FindingKind::kMissingInUse,
                   {P,
                    "missing, although the folder shows the mailer in use: a call would "
                    "create a file the mailer does not read",
                    "check the name in TELVIX.DAT (line 1: the suffix, line 2: the mailer log)"}},
    CatalogueEntry{FindingKind::kMissingFirstCall,
                   {N, "missing: the first call creates it", "nothing, if this is a new setup"}},
    CatalogueEntry{FindingKind::kNotRegular,
                   {P, "not a plain file: a call fails with error 75",
                    "remove what stands under this name, or correct the name"}},
    CatalogueEntry{FindingKind::kNotReadable,
                   {P, "this user may not read it: a call fails with error 75",
                    "run TELVIX as the mailer's user, or give this user read permission"}},
    CatalogueEntry{FindingKind::kNotWritable,
                   {P, "this user may not write it: a call fails with error 75",
                    "run TELVIX as the mailer's user, or clear the read-only setting"}},
    CatalogueEntry{FindingKind::kLocked,
                   {P,
                    "another program holds a lock on it now: a call would wait, then fail "
                    "with error 70",
                    "run TELVIX when the mailer has let the file go"}},
    CatalogueEntry{FindingKind::kLastCallShort,
                   {P,
                    "shorter than one 224-byte record: the mailer's bytes past its end read "
                    "as zeros",
                    "check that this is the mailer's last-call file (line 1 of TELVIX.DAT)"}},
    CatalogueEntry{FindingKind::kHistoryPartial,
                   {P,
                    "not a whole number of 102-byte records: the next record does not go "
                    "right behind the last one",
                    "cut the file back to its whole records, from a backup or by hand"}},
    CatalogueEntry{FindingKind::kLogBytesBehindMark,
                   {P,
                    "bytes behind a 1Ah end mark: the next call writes from the mark on "
                    "and drops them",
                    "remove the mark, or keep a copy of the bytes behind it"}},
    CatalogueEntry{FindingKind::kLogMarkHidesEnd,
                   {P,
                    "a 1Ah end mark far before the end: a call appends behind it, where no "
                    "DOS program reads",
                    "remove the mark"}},
};

// Each entry stands at its kind's place, so that a kind finds its words at once.
constexpr bool catalogue_in_order() {
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    if (static_cast<std::size_t>(kCatalogue[i].kind) != i) return false;
  }
  return kCatalogue.size() == static_cast<std::size_t>(FindingKind::kLogMarkHidesEnd) + 1;
}
static_assert(catalogue_in_order(), "the catalogue holds every kind, in the enum's order");

}  // namespace

const FindingText& finding_text(FindingKind kind) {
  return kCatalogue[static_cast<std::size_t>(kind)].text;
}

std::string finding_line(const Finding& finding) {
  const FindingText& text = finding_text(finding.kind);
  std::string line = finding.file;
  if (!finding.host_path.empty()) line += " (" + finding.host_path + ")";
  line += text.severity == Severity::kProblem ? ": problem: " : ": note: ";
  line += text.what;
  if (!finding.detail.empty()) line += " (" + finding.detail + ")";
  line += "; ";
  line += text.remedy;
  return line;
}

std::size_t problem_count(const std::vector<Finding>& findings) {
  std::size_t problems = 0;
  for (const Finding& finding : findings) {
    if (finding_text(finding.kind).severity == Severity::kProblem) ++problems;
  }
  return problems;
}

std::string count_line(const std::vector<Finding>& findings) {
  const std::size_t problems = problem_count(findings);
  const std::size_t notes = findings.size() - problems;
  const auto counted = [](std::size_t n, const char* word) {
    return (n == 0 ? std::string("no") : std::to_string(n)) + " " + word + (n == 1 ? "" : "s");
  };
  return counted(problems, "problem") + ", " + counted(notes, "note");
}

}  // namespace telvix
