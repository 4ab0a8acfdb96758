// What a run tells beside its screen, for standard error: the cause of a
// failure or an early stop and what to do about it, which is always told, and
// notes on a call that may have recorded what was not meant, which --quiet
// silences. Collected during the run and written once the screen is done,
// since the failure report clears the screen.
//
// Every line is kept escaped (common/shown_text.h): a name, a path or a
// quoted line in it can neither break its one line nor send a terminal's
// control sequences.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_rows.h"
#include "common/run_error.h"

namespace telvix {

class Remarks {
 public:
  explicit Remarks(bool quiet = false) : quiet_(quiet) {}

  // The run is a dry run: what the files hold is what they would hold.
  bool dry_run = false;
  // The failure the run stopped with, as the trap caught it, with its facts;
  // none when it did not fail.
  std::optional<RunError> failure;

  // A line, or one that ends in a command to paste (`line.unbroken`).
  void tell(std::string_view line) { tell(MessageLine{std::string(line), ""}); }
  void tell(const MessageLine& line);
  void note(std::string_view line);
  // The line that ends what is told, after the notes: what to run next.
  void close_with(const MessageLine& line);

  // The causes, then the notes, then the closing line, escaped, each with
  // its command after a blank; without the lead.
  std::vector<std::string> lines() const;
  // The causes, the notes and the closing line apart, escaped (a note begins
  // "note: ").
  const std::vector<MessageLine>& causes() const { return causes_; }
  const std::vector<MessageLine>& notes() const { return notes_; }
  const std::optional<MessageLine>& closing() const { return closing_; }
  // Every line as standard error shows it (standard_error_rows); empty when
  // there is nothing to tell.
  std::string text(std::size_t width = 0) const;

 private:
  // Every line in the order it is told.
  std::vector<const MessageLine*> all() const;

  bool quiet_;
  std::vector<MessageLine> causes_;
  std::vector<MessageLine> notes_;
  std::optional<MessageLine> closing_;
};

// One message of telvix's own on standard error: escaped, after "telvix: ",
// on one line when `width` is 0 (no terminal), else broken at blanks into
// rows of that width, a command to paste kept whole.
std::string standard_error_rows(const MessageLine& line, std::size_t width);
std::string standard_error_rows(std::string_view line, std::size_t width);

}  // namespace telvix
