// The advice of `telvix --check`: what it finds beside the calls it runs,
// which no call computes, each with its words in one place: what is wrong and
// what to do. (The calls tell their own causes and notes, in the words of
// run/remark_texts.cc.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telvix {

enum class Severity {
  kProblem,  // a call would fail, record where the mailer does not read, or count twice
  kNote,     // worth knowing, harmless
};

enum class FindingKind {
  // TELVIX.DAT
  kCountBelowRows,
  kSameName,
  kUnreachableName,
  kNameTooLong,
  kViaNameTooLong,
  kEmptyPacketId,
  kPacketIdInside,
  kNameFlaw,
  // The transfer log
  kLogLineEnds,
  // Any file a call opens
  kNinthCharacter,
  kCaseTwin,
  kLongHostName,
  kStrayCopy,
  // The mailer files
  kMissingInUse,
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
  // The error a call stops with there, told after `what`; 0 for none.
  std::int16_t stops_with = 0;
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
