// What `telvix --check` can find, each with its words in one place: what is
// wrong and what to do. (A call's own causes and remedies are worded in
// run/remark_texts.cc, which stands above the check and cannot use it.)
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace telvix {

enum class Severity {
  kProblem,  // a call would fail, record where the mailer does not read, or count twice
  kNote,     // worth knowing, harmless
};

enum class FindingKind {
  // TELVIX.DAT
  kTableMissing,
  kTableUnusable,
  kTableLineEnds,
  kTableLineFails,
  kTableTooShort,
  kCountZero,
  kCountFails,
  kCountBelowRows,
  kCountBeyondRows,
  kSameName,
  kUnreachableName,
  kNameTooLong,
  kViaNameTooLong,
  kEmptyPacketId,
  kPacketIdInside,
  kNoSuchNetwork,
  // The transfer log
  kDszlogUnset,
  kLogMissing,
  kLogUnusable,
  kLogEmpty,
  kLogLineEnds,
  kLogLinesFail,
  kLineCutsFail,
  kPacketCutAway,
  kPacketRepeated,
  kNewerOtherLetter,
  // Any file a call opens
  kBadName,
  kFolderMissing,
  kNinthCharacter,
  kCaseTwin,
  kLongHostName,
  kStrayCopy,
  // The mailer files
  kMissingInUse,
  kMissingFirstCall,
  kNotRegular,
  kNotReadable,
  kNotWritable,
  kLocked,
  kLastCallShort,
  kHistoryPartial,
  kLogBytesBehindMark,
  kLogMarkHidesEnd,
};

struct FindingText {
  Severity severity;
  const char* what;    // what is wrong
  const char* remedy;  // what to do
};

const FindingText& finding_text(FindingKind kind);

struct Finding {
  FindingKind kind;
  std::string file;       // the DOS name (or the setting) it concerns
  std::string host_path;  // where drive letters are mapped; "" otherwise
  std::string detail;     // the particulars: a line, a name, a count; may be ""
};

// "C:\MAIL\FD.LOG (/srv/bbs/c/MAIL/FD.LOG): problem: <what> (<detail>); <remedy>"
std::string finding_line(const Finding& finding);

// "2 problems, 1 note" and the like.
std::string count_line(const std::vector<Finding>& findings);
std::size_t problem_count(const std::vector<Finding>& findings);

}  // namespace telvix
