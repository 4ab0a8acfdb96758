// The advice of `telvix --check`: what it finds beside the calls it runs,
// which no call works out, each with its words in one place: what is wrong,
// the error a call then fails with, and what to do. (The calls tell their
// own causes and notes, in the words of run/remark_texts.cc; the error
// numbers' meanings, which both quote, are in common/error_texts.h.)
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
  kHistoryMissingInUse,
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
  std::int16_t error;  // the error a call then fails with; 0: it does not fail
  const char* remedy;  // what to do
};

const FindingText& finding_text(FindingKind kind);

struct Finding {
  FindingKind kind;
  std::string file;       // the file as the sysop knows it (common/file_words.h), or the setting
  std::string host_path;  // where drive letters are mapped; "" otherwise
  std::string detail;     // the particulars: a line, a name, a count; may be ""
  // The error a call fails with, where a rule of the call's returned it; 0:
  // the kind's own.
  std::int16_t error = 0;
};

// "C:\MAIL\FD.LOG (/srv/bbs/c/MAIL/FD.LOG): problem (error 70): <what>
// (<detail>); <remedy>", as the bytes of the names make it (the report
// escapes it). The error stands only where a call fails with one.
std::string finding_line(const Finding& finding);

// "2 problems, 1 note" and the like.
std::string count_line(const std::vector<Finding>& findings);
std::size_t problem_count(const std::vector<Finding>& findings);

}  // namespace telvix
