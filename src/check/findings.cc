#include "check/findings.h"

#include <array>

#include "common/run_error.h"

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
    CatalogueEntry{FindingKind::kCountBelowRows,
                   {P,
                    "the count is smaller than the networks that follow: rows past it are "
                    "never read",
                    "set the count on line 3 to the number of networks"}},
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
    CatalogueEntry{FindingKind::kNameFlaw,
                   {P,
                    "a name that ends in blanks or holds a control character: a command line "
                    "does not reach it, or a packet id names no file",
                    "write the name without them, each line of TELVIX.DAT ended by CR LF"}},
    CatalogueEntry{FindingKind::kLogLineEnds,
                   {P, "lines not ended by CR LF: TELVIX takes lines of LF line ends as one",
                    "have the transfer program write its log under DOS, with CR LF line ends"}},
    CatalogueEntry{
        FindingKind::kNinthCharacter,
        {N,
         "a name of nine or more characters without a dot: TELVIX makes the "
         "ninth an extension, DOS programs drop it",
         "write the name in 8.3 form (TELVIX finds the file; the mailer's programs may not)"}},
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
    CatalogueEntry{FindingKind::kNotWritable,
                   {P, "this user may not write it: a call stops there",
                    "run TELVIX as the mailer's user, or clear the read-only setting",
                    error::kPathFileAccessError}},
    CatalogueEntry{FindingKind::kLocked,
                   {P, "another program holds a lock on it now: a call would wait, then stop",
                    "run TELVIX when the mailer has let the file go", error::kPermissionDenied}},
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
  if (text.stops_with != 0) {
    line += " with error " + std::to_string(text.stops_with);
  }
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
