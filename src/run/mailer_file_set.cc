/*
 * Turns a comma list of words into a set of flags and back, and takes one set from another. A
 * single table pairs each word with its flag, and reading, writing and subtracting all walk it, so
 * a flag without a row there would have no word, be missing from the written list and come out
 * false in a difference.
 */
#include "run/mailer_file_set.h"

#include "common/shown_text.h"

namespace telvix {
namespace {

struct FileWord {
  const char* word;
  bool MailerFileSet::*file;
};

// In the order of the call's updates.
constexpr FileWord kFileWords[] = {
    {"lastcall", &MailerFileSet::last_call},
    {"history", &MailerFileSet::history},
    {"log", &MailerFileSet::mailer_log},
};

constexpr char kWordList[] = "lastcall, history and log";

}  // namespace

std::optional<MailerFileSet> read_mailer_file_words(std::string_view list, std::string* problem) {
  if (list.empty()) {
    *problem = std::string("needs a comma list of ") + kWordList;
    return std::nullopt;
  }
  MailerFileSet files = MailerFileSet::none();
  std::size_t start = 0;
  // One round per word, so a comma at the end still leaves an empty word to refuse: after "log,"
  // `start` is 4, the list's size, where substr is valid and gives "".
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string_view word = list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const FileWord* found = nullptr;
    for (const FileWord& each : kFileWords) {
      if (word == each.word) found = &each;
    }
    if (word.empty()) {
      *problem = "has an empty word in '" + shown(list) + "' (a comma list of " + kWordList +
                 ", with no blanks)";
      return std::nullopt;
    }
    if (found == nullptr) {
      *problem = "names '" + shown(word) + "', none of " + kWordList;
      return std::nullopt;
    }
    // The flags set so far also record the words seen, which is why `files` starts from none() and
    // not from the all-true default.
    if (files.*found->file) {
      *problem = "names '" + std::string(found->word) + "' twice";
      return std::nullopt;
    }
    files.*found->file = true;
    if (comma == std::string_view::npos) return files;
    start = comma + 1;
  }
}

std::string mailer_file_words(const MailerFileSet& files) {
  std::string words;
  for (const FileWord& each : kFileWords) {
    if (files.*each.file) words += (words.empty() ? "" : ",") + std::string(each.word);
  }
  return words;
}

MailerFileSet files_left(const MailerFileSet& files, const MailerFileSet& taken) {
  MailerFileSet left = MailerFileSet::none();
  for (const FileWord& each : kFileWords) left.*each.file = files.*each.file && !(taken.*each.file);
  return left;
}

}  // namespace telvix
