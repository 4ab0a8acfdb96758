#include "config/network_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/run_error.h"
#include "testing/fake_file_system.h"
#include "testing/test_support.h"
#include "testing/transfer_lines.h"

namespace telvix {
namespace {

constexpr char kTablePath[] = "C:\\TELVIX.DAT";

// The header lines, then `networks` networks named NET1, NET2, ... reached via
// VIA1, ... with packet ids ID1, ...
std::string table_file(const std::string& count_text, int networks) {
  std::vector<std::string> lines = {"1", "C:\\FD\\FD.LOG", count_text};
  for (int k = 1; k <= networks; ++k) {
    lines.push_back("NET" + std::to_string(k));
    lines.push_back("VIA" + std::to_string(k));
    lines.push_back("ID" + std::to_string(k));
  }
  return crlf_lines(lines);
}

class NetworkTableTest : public ::testing::Test {
 protected:
  // One run's view of TELVIX.DAT: its own files, channel and store.
  struct Loading {
    explicit Loading(const std::string& contents,
                     std::size_t store_capacity = TextStore::kDefaultCapacity)
        : store(store_capacity) {
      files.add_file(kTablePath, contents);
    }
    // The table, or nullopt for a zero count, whose text is then kept in
    // `zero_count_text` for the run's message.
    std::optional<NetworkTable> load() {
      std::variant<NetworkTable, ZeroNetworkCount> loaded = load_network_table(channel, store);
      if (const auto* zero = std::get_if<ZeroNetworkCount>(&loaded)) {
        zero_count_text = zero->count_text;
        return std::nullopt;
      }
      return std::get<NetworkTable>(std::move(loaded));
    }
    // The RunError number that loading raised, or -1 when it returned.
    std::int16_t load_error() {
      return error_of([&] { load(); });
    }

    FakeFileSystem files;
    FileChannel channel{files};
    TextStore store;
    std::optional<Text> zero_count_text;
  };
};

TEST_F(NetworkTableTest, CountMakesRowsAndLimitsTheRowsRead) {
  enum class Outcome { kLoaded, kCountError, kRunError };
  struct Case {
    const char* count_text;
    int networks_in_file;
    Outcome outcome;
    int rows;       // kLoaded: rows of the table; kRunError: the error number
    int rows_read;  // kLoaded
  };
  const Case cases[] = {
      {"2", 3, Outcome::kLoaded, 2, 2},  // the third network is never read
      {"2.5", 3, Outcome::kLoaded, 2, 2},
      {"3.5", 4, Outcome::kLoaded, 4, 3},  // four rows, the fourth left empty
      {"0.6", 1, Outcome::kLoaded, 1, 0},  // one row, none read
      {" 1 ", 1, Outcome::kLoaded, 1, 1},
      {"2abc", 2, Outcome::kLoaded, 2, 2},
      {"0.4", 1, Outcome::kRunError, error::kSubscriptOutOfRange, 0},
      {"0.5", 1, Outcome::kRunError, error::kSubscriptOutOfRange, 0},
      {"-1", 1, Outcome::kRunError, error::kSubscriptOutOfRange, 0},
      {"6000", 1, Outcome::kRunError, error::kSubscriptOutOfRange, 0},
      {"5462", 1, Outcome::kRunError, error::kSubscriptOutOfRange, 0},
      {"40000", 1, Outcome::kRunError, error::kOverflow, 0},
      {"1E400", 1, Outcome::kRunError, error::kOverflow, 0},
      {"40000%", 1, Outcome::kRunError, error::kTypeMismatch, 0},
      {"3", 2, Outcome::kRunError, error::kInputPastEnd, 0},  // two networks for three
      {"0", 1, Outcome::kCountError, 0, 0},
      {"", 1, Outcome::kCountError, 0, 0},
      {"abc", 1, Outcome::kCountError, 0, 0},
      {"  -0", 1, Outcome::kCountError, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("count text \"") + c.count_text + "\"");
    Loading loading(table_file(c.count_text, c.networks_in_file));
    switch (c.outcome) {
      case Outcome::kRunError:
        EXPECT_EQ(loading.load_error(), c.rows);
        break;
      case Outcome::kCountError: {
        EXPECT_FALSE(loading.load().has_value());
        // The message that quotes it: RunSequenceTest.ZeroCountIsShownAsWritten.
        EXPECT_EQ(loading.zero_count_text, Text(c.count_text));
        // The exit path closes it.
        EXPECT_EQ(loading.files.open_handle_count(), 1U);
        break;
      }
      case Outcome::kLoaded: {
        const std::optional<NetworkTable> table = loading.load();
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(loading.files.open_handle_count(), 0U);
        EXPECT_EQ(table->count_text, c.count_text);
        ASSERT_EQ(table->entries.size(), static_cast<std::size_t>(c.rows));
        for (int r = 1; r <= c.rows; ++r) {
          const NetworkEntry& entry = table->entries[static_cast<std::size_t>(r - 1)];
          const std::string k = std::to_string(r);
          const bool read = r <= c.rows_read;
          EXPECT_EQ(entry.name, read ? "NET" + k : "") << "row " << r;
          EXPECT_EQ(entry.via_name, read ? "VIA" + k : "") << "row " << r;
          EXPECT_EQ(entry.packet_id, read ? "ID" + k : "") << "row " << r;
        }
        for (int k = 1; k <= c.networks_in_file; ++k) {
          const std::optional<FoundNetwork> found = find_network(*table, "NET" + std::to_string(k));
          EXPECT_EQ(found.has_value(), k <= c.rows_read) << "NET" << k;
        }
        break;
      }
    }
  }
}

// The count rule without raising: the rows and the rows read, or the
// RunError a call raises with the count and the bound it passed.
TEST(NetworkCountTest, TheCountGivesItsRowsOrTheFailureWithItsFacts) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* count_text;
    std::int16_t error;  // 0: it reads
    double value;        // the count as read (its rows where they fail)
    int rows;            // it reads: the rows; it fails: the bound passed
    std::size_t rows_read = 0;
  };
  const Case cases[] = {
      {"2", 0, 2, 2, 2},
      {"3.5", 0, 3.5, 4, 3},
      {"0.6", 0, 0.6, 1, 0},
      {"5461.4", 0, 5461.4, 5461, 5461},
      {"0", 0, 0, 0, 0},  // the zero-count stop, not a failure
      {"abc", 0, 0, 0, 0},
      {"0.4", error::kSubscriptOutOfRange, 0, 1},
      {"-1", error::kSubscriptOutOfRange, -1, 1},
      {"5461.5", error::kSubscriptOutOfRange, 5462, 5461},
      {"6000", error::kSubscriptOutOfRange, 6000, 5461},
      {"32767.5", error::kOverflow, 32767.5, 32767},
      {"-40000", error::kOverflow, -40000, -32768},
      {"40000%", error::kTypeMismatch, 40000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("count text \"") + c.count_text + "\"");
    RunError failure;
    const std::optional<NetworkCount> count = read_network_count(c.count_text, &failure);
    if (c.error == 0) {
      ASSERT_TRUE(count.has_value());
      EXPECT_EQ(count->value, c.value);
      EXPECT_EQ(count->rows, c.rows);
      EXPECT_EQ(count->rows_read, c.rows_read);
      continue;
    }
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(failure.number, c.error);
    EXPECT_EQ(failure.value.field, ValueField::kNetworkCount);
    EXPECT_EQ(failure.value.text, c.count_text);
    EXPECT_EQ(failure.value.value, c.value);
    EXPECT_EQ(failure.value.limit, c.rows);
  }
  RunError failure;
  EXPECT_FALSE(read_network_count("1E400", &failure).has_value());
  EXPECT_EQ(failure.number, error::kOverflow);
  EXPECT_EQ(failure.value.value, infinity);
}

TEST_F(NetworkTableTest, AFailingCountNamesTheTable) {
  Loading loading(table_file("6000", 1));
  const std::optional<RunError> failure = failure_raised([&] { loading.load(); });
  ASSERT_TRUE(failure.has_value()) << "no failure";
  EXPECT_EQ(failure->number, error::kSubscriptOutOfRange);
  EXPECT_EQ(failure->file ? failure->file->text : "", "C:\\TELVIX.DAT");
  EXPECT_EQ(failure->value.value, 6000);
}

TEST_F(NetworkTableTest, LargestTableLoadsWhole) {
  Loading loading(table_file("5461", 5461));
  const std::optional<NetworkTable> table = loading.load();
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->entries.size(), 5461U);
  const std::optional<FoundNetwork> last = find_network(*table, "NET5461");
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->via_name, "VIA5461");
  EXPECT_EQ(last->packet_id, "ID5461");
}

TEST_F(NetworkTableTest, LookUpFoldsOnlyLettersAndTakesTheFirstMatch) {
  Loading loading(crlf_lines({"",         "FD.LOG",    "8",       //
                              "Hub42Net", "relaynode", "hub42",   //
                              "HUB42NET", "SECOND",    "SECOND",  // same name: never used
                              "TRAIL ",   "TrailVia",  "tr",      //
                              "EMPTYVIA", "",          "",        //
                              " LEAD",    "LEADVIA",   "LD",      //
                              "n\x84t",   "cp437\x84", "p\x84",   // 84h: a-umlaut, 8Eh its capital
                              "A-B_c.1",  "x",         "y",       //
                              "",         "NONAME",    "NN"}));   // an empty name line
  const std::optional<NetworkTable> table = loading.load();
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->entries[0].via_name, "relaynode");  // rows keep the file's case

  struct Case {
    const char* network_name;
    bool found;
    const char* via_name;
    const char* packet_id;
    std::size_t row = 0;
  };
  const Case cases[] = {
      {"HUB42NET", true, "RELAYNODE", "HUB42", 1},
      {"hub42net", true, "RELAYNODE", "HUB42", 1},
      {"TRAIL", false, "", ""},
      {"TRAIL ", true, "TRAILVIA", "TR", 3},
      {"EMPTYVIA", true, "", "", 4},
      {"LEAD", false, "", ""},
      {" LEAD", true, "LEADVIA", "LD", 5},
      {"N\x84T", true, "CP437\x84", "P\x84", 6},
      {"N\x8ET", false, "", ""},
      {"A-B_C.1", true, "X", "Y", 7},
      {"", true, "NONAME", "NN", 8},
      {"MISSING", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("network name \"") + dump(c.network_name) + "\"");
    const std::optional<FoundNetwork> found = find_network(*table, c.network_name);
    ASSERT_EQ(found.has_value(), c.found);
    if (!found) continue;
    EXPECT_EQ(dump(found->via_name), dump(c.via_name));
    EXPECT_EQ(dump(found->packet_id), dump(c.packet_id));
    EXPECT_EQ(found->row, c.row);
  }
}

TEST_F(NetworkTableTest, ANameWithBlanksAtItsEndOrAControlCharacterIsFlawed) {
  struct Case {
    std::string name;
    NameFlaw flaw;
  };
  const Case cases[] = {
      {"HARB", NameFlaw::kNone},
      {"", NameFlaw::kNone},
      {" HARB", NameFlaw::kNone},  // leading blanks: the check's concern
      {"HA RB", NameFlaw::kNone},
      {"C\x84T", NameFlaw::kNone},  // a code-page letter
      {"HARB ", NameFlaw::kTrailingBlanks},
      {"HARB   ", NameFlaw::kTrailingBlanks},
      {" ", NameFlaw::kTrailingBlanks},
      {"HARB\n", NameFlaw::kControlCharacter},
      {"HA\tRB", NameFlaw::kControlCharacter},
      {"HARB\n ", NameFlaw::kControlCharacter},  // the character tells more than the blank
      {std::string("HA\0RB", 5), NameFlaw::kControlCharacter},
      {"HARB\x1F", NameFlaw::kControlCharacter},
      {"HARB\x7F", NameFlaw::kControlCharacter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_flaw(c.name), c.flaw) << dump(c.name);
  }

  // The last line of a file saved with LF line ends, after two with CR LF
  // ends: a row's three names, each on its own line of TELVIX.DAT.
  Loading loading(crlf_lines({"1", "FD.LOG", "2", "PLAIN", "VIA", "PL", "HARBOUR", "RelayNode "}) +
                  "harb\n");
  const std::optional<NetworkTable> table = loading.load();
  ASSERT_TRUE(table.has_value());
  EXPECT_TRUE(flawed_names(*table, 1).empty());
  const std::vector<FlawedName> flawed = flawed_names(*table, 2);
  ASSERT_EQ(flawed.size(), 2U);
  EXPECT_EQ(flawed[0].field, RowField::kViaName);
  EXPECT_EQ(flawed[0].line, 8U);
  EXPECT_EQ(flawed[0].flaw, NameFlaw::kTrailingBlanks);
  EXPECT_EQ(flawed[1].field, RowField::kPacketId);
  EXPECT_EQ(flawed[1].line, 9U);
  EXPECT_EQ(flawed[1].flaw, NameFlaw::kControlCharacter);
  EXPECT_EQ(dump(row_text(*table, 2, RowField::kPacketId)), dump("harb\n"));
}

TEST_F(NetworkTableTest, HeaderLinesAreKeptAsReadFromTheCurrentDirectory) {
  Loading loading("");
  loading.files.add_folder("C:\\MAIL");
  loading.files.set_current_directory('C', {"MAIL"});
  loading.files.add_file("C:\\MAIL\\TELVIX.DAT",
                         crlf_lines({"", " C:\\FD\\FD.LOG, \"x\" ", "1", "NET", "VIA", "ID"}) +
                             "unread lines\r\n\x1a");
  const std::optional<NetworkTable> table = loading.load();
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->last_call_suffix, "");
  EXPECT_EQ(table->mailer_log_name, " C:\\FD\\FD.LOG, \"x\" ");
  EXPECT_EQ(table->count_text, "1");
  EXPECT_EQ(loading.files.open_handle_count(), 0U);
}

TEST_F(NetworkTableTest, UnreadableFilesFail) {
  struct Case {
    const char* what;
    std::string contents;
    std::int16_t error;
  };
  const Case cases[] = {
      {"empty file", "", error::kInputPastEnd},
      {"two lines", crlf_lines({"1", "FD.LOG"}), error::kInputPastEnd},
      {"lines ended by LF alone", "1\nFD.LOG\n1\nNET\nVIA\nID\n", error::kInputPastEnd},
      {"end mark inside the last row",
       crlf_lines({"1", "FD.LOG", "1", "NET", "VIA"}) + "\x1aID\r\n", error::kInputPastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loading loading(c.contents);
    EXPECT_EQ(loading.load_error(), c.error);
  }

  Loading missing("");
  missing.files.remove_file(kTablePath);
  EXPECT_EQ(missing.load_error(), error::kFileNotFound);
}

TEST_F(NetworkTableTest, EveryKeptLineTakesRoomInTheTextStore) {
  // 1 + 6 + 1 + 3 + 3 + 2 characters are kept; the line of the row beyond the
  // limit is never read.
  const std::string contents = crlf_lines({"1", "FD.LOG", "1", "NET", "VIA", "ID", "NOT READ"});
  {
    Loading loading(contents, 16);
    ASSERT_TRUE(loading.load().has_value());
    EXPECT_EQ(loading.store.used(), 16U);
  }
  {
    Loading loading(contents, 15);
    EXPECT_EQ(loading.load_error(), error::kOutOfStringSpace);
  }
}

}  // namespace
}  // namespace telvix
