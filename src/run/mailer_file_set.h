// Which of the mailer's three files a call updates: all three, as always, or
// those that --only names, in its words "lastcall", "history" and "log".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace telvix {

struct MailerFileSet {
  bool last_call = true;   // record 1 of LASTCALL<suffix>
  bool history = true;     // OUTBOUND.HIS
  bool mailer_log = true;  // the mailer log that TELVIX.DAT names

  static MailerFileSet none() { return {false, false, false}; }
  bool empty() const { return !last_call && !history && !mailer_log; }
  bool operator==(const MailerFileSet&) const = default;
};

// The files a comma list of the words names ("history,log"): each word once,
// in any order, with nothing else between the commas. nullopt, with
// `*problem` (what is wrong, to follow the option's name, its words
// escaped), for an empty list or word, a word that names no file or one
// given twice.
std::optional<MailerFileSet> read_mailer_file_words(std::string_view list, std::string* problem);

// The words of the files, in the order a call updates them: "history,log";
// "" for none.
std::string mailer_file_words(const MailerFileSet& files);

// The files of `files` that `taken` leaves: those still to be updated.
MailerFileSet files_left(const MailerFileSet& files, const MailerFileSet& taken);

}  // namespace telvix
