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
constexpr std::int16_t kNoError = 0;

// One line each; the entries stand in the order of FindingKind. Each finding
// fits two rows of 80 columns with the example folder's names.
// clang-format off
constexpr std::array kCatalogue = {
    CatalogueEntry{FindingKind::kCountBelowRows,
                   {P, "a count below the networks that follow: calls skip the rest", kNoError,
                    "set it to the number of networks"}},
    CatalogueEntry{FindingKind::kSameName,
                   {P, "two networks of one name: a call takes the first", kNoError,
                    "give each network its own name"}},
    CatalogueEntry{FindingKind::kUnreachableName,
                   {P, "a network name that no command line reaches", kNoError,
                    "write it without leading blanks, and not empty"}},
    CatalogueEntry{FindingKind::kNameTooLong,
                   {P, "a network name longer than the 30 characters the records keep",
                    kNoError, "shorten it to 30 characters"}},
    CatalogueEntry{FindingKind::kViaNameTooLong,
                   {P, "a via name too long for the records", kNoError, "keep it to 38 characters"}},
    CatalogueEntry{FindingKind::kEmptyPacketId,
                   {P, "an empty packet id: any .QWK or .REP counts as this network's",
                    kNoError, "write the packet id"}},
    CatalogueEntry{FindingKind::kPacketIdInside,
                   {P, "a packet id inside another network's packet", kNoError,
                    "give each an id that no other packet holds"}},
    CatalogueEntry{FindingKind::kNameFlaw,
                   {P, "a name with blanks at its end or a control character", kNoError,
                    "write it without them"}},
    CatalogueEntry{FindingKind::kLogLineEnds,
                   {P, "lines ended by LF alone, which TELVIX reads as one line", kNoError,
                    "let the transfer program write it under DOS"}},
    CatalogueEntry{FindingKind::kNinthCharacter,
                   {N, "nine characters or more without a dot: DOS programs drop the ninth",
                    kNoError, "write it in 8.3 form for the mailer"}},
    CatalogueEntry{FindingKind::kCaseTwin,
                   {P, "host names that differ only in case: the emulator may take either",
                    error::kPathFileAccessError, "keep one of them"}},
    CatalogueEntry{FindingKind::kLongHostName,
                   {P, "held under a long host name, which the emulator shows as a ~ name",
                    kNoError, "rename the host file to its 8.3 name"}},
    CatalogueEntry{FindingKind::kStrayCopy,
                   {P, "a stray copy, named with blanks by an older TELVIX", kNoError,
                    "merge its records into this file, then delete it"}},
    CatalogueEntry{FindingKind::kMissingInUse,
                   {P, "missing, though the mailer is in use here", kNoError,
                    "check lines 1 and 2 of TELVIX.DAT"}},
    CatalogueEntry{FindingKind::kHistoryMissingInUse,
                   {P, "missing, though the mailer is in use here", kNoError,
                    "run TELVIX in the mailer's folder"}},
    CatalogueEntry{FindingKind::kNotWritable,
                   {P, "this user may not write it", error::kPathFileAccessError,
                    "run TELVIX as the mailer's user, or clear the read-only setting"}},
    CatalogueEntry{FindingKind::kLocked,
                   {P, "another program holds a lock on it now, which a call waits for", error::kPermissionDenied,
                    "run TELVIX once the mailer lets it go"}},
    CatalogueEntry{FindingKind::kLastCallShort,
                   {P, "shorter than its 224-byte record: the rest reads as zeros", kNoError,
                    "is it the mailer's? line 1 of TELVIX.DAT gives its suffix"}},
    CatalogueEntry{FindingKind::kHistoryPartial,
                   {P, "not a whole number of 102-byte records", kNoError,
                    "cut it back to its whole records"}},
    CatalogueEntry{FindingKind::kLogBytesBehindMark,
                   {P, "bytes behind a 1Ah end mark, which the next call drops", kNoError,
                    "remove the mark, or keep a copy of them"}},
    CatalogueEntry{FindingKind::kLogMarkHidesEnd,
                   {P, "a 1Ah end mark far before the end: DOS programs read no line after it",
                    kNoError, "remove the mark"}},
};
// clang-format on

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
  line += text.severity == Severity::kProblem ? ": problem" : ": note";
  const std::int16_t error = finding.error != 0 ? finding.error : text.error;
  if (error != 0) line += " (error " + std::to_string(error) + ")";
  line += ": ";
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
