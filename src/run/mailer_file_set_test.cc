/*
 * Checks the reader by a table of lists, each with the set or the exact problem it must give, the
 * writer by passing its words back through the reader, and the difference by pairs of sets. The
 * sets are mostly the constants below, compared with the struct's own ==.
 */
#include "run/mailer_file_set.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace telvix {
namespace {

// Empty braces keep the members' defaults, so this is all three files. The sets below give their
// flags in the order last_call, history, mailer_log.
constexpr MailerFileSet kAll{};
constexpr MailerFileSet kLastCall{true, false, false};
constexpr MailerFileSet kHistory{false, true, false};
constexpr MailerFileSet kLog{false, false, true};
constexpr MailerFileSet kHistoryAndLog{false, true, true};

// The braces keep an empty set, "{}", apart from a refused list, "nullopt", and a failed
// comparison prints words that can be read.
std::string words_of(const std::optional<MailerFileSet>& files) {
  return files ? "{" + mailer_file_words(*files) + "}" : "nullopt";
}

TEST(MailerFileSetTest, AListNamesEachFileOnceInAnyOrder) {
  struct Case {
    const char* list;
    std::optional<MailerFileSet> files;
    const char* problem;
  };
  const Case cases[] = {
      {"lastcall", kLastCall, ""},
      {"history", kHistory, ""},
      {"log", kLog, ""},
      {"history,log", kHistoryAndLog, ""},
      {"log,history", kHistoryAndLog, ""},
      {"log,lastcall,history", kAll, ""},
      {"", std::nullopt, "needs a comma list of lastcall, history and log"},
      {",", std::nullopt,
       "has an empty word in ',' (a comma list of lastcall, history and log, with no blanks)"},
      {"log,", std::nullopt,
       "has an empty word in 'log,' (a comma list of lastcall, history and log, with no blanks)"},
      {"history,,log", std::nullopt,
       "has an empty word in 'history,,log' (a comma list of lastcall, history and log, with "
       "no blanks)"},
      {"LOG", std::nullopt, "names 'LOG', none of lastcall, history and log"},
      {"fd.log", std::nullopt, "names 'fd.log', none of lastcall, history and log"},
      {"log ", std::nullopt, "names 'log ', none of lastcall, history and log"},
      {"history, log", std::nullopt, "names ' log', none of lastcall, history and log"},
      {"last\tcall", std::nullopt, "names 'last\\tcall', none of lastcall, history and log"},
      {"log,log", std::nullopt, "names 'log' twice"},
      {"lastcall,history,lastcall", std::nullopt, "names 'lastcall' twice"},
  };
  for (const Case& c : cases) {
    // New for each case, since the reader writes it only when it refuses a list; after a good one
    // it must still be empty.
    std::string problem;
    const std::optional<MailerFileSet> files = read_mailer_file_words(c.list, &problem);
    EXPECT_EQ(words_of(files), words_of(c.files)) << c.list;
    EXPECT_EQ(problem, c.problem) << c.list;
  }
}

// The words of every set read back as the same set, in the order of the
// call's updates.
TEST(MailerFileSetTest, TheWordsOfASetReadBackAsIt) {
  // Bits 1, 2 and 4 are the three flags, so 5 is "lastcall,log". The count starts at 1 because the
  // empty set is written as "", which the reader refuses.
  for (int bits = 1; bits < 8; ++bits) {
    const MailerFileSet files{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
    std::string problem;
    EXPECT_EQ(read_mailer_file_words(mailer_file_words(files), &problem), files)
        << mailer_file_words(files) << ": " << problem;
  }
  EXPECT_EQ(mailer_file_words(kAll), "lastcall,history,log");
  EXPECT_EQ(mailer_file_words(MailerFileSet::none()), "");
  EXPECT_TRUE(MailerFileSet::none().empty());
  EXPECT_FALSE(kLog.empty());
}

TEST(MailerFileSetTest, TheFilesLeftAreThoseNotTaken) {
  EXPECT_EQ(files_left(kAll, kLastCall), kHistoryAndLog);
  EXPECT_EQ(files_left(kAll, MailerFileSet{true, true, false}), kLog);
  EXPECT_EQ(files_left(kHistoryAndLog, kHistory), kLog);
  // Taking a file that the set does not hold changes nothing.
  EXPECT_EQ(files_left(kLog, kLastCall), kLog);
  EXPECT_EQ(files_left(kAll, kAll), MailerFileSet::none());
}

}  // namespace
}  // namespace telvix
