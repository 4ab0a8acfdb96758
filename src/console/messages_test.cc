#include "console/messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "common/run_section.h"
#include "console/console.h"
#include "platform/console_output.h"
#include "testing/fake_console_output.h"
#include "testing/test_support.h"

namespace telvix {
namespace {

// A row of the screen: the text padded with blanks to 80 columns.
std::string row(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// The last-call record's 40-byte via field: the via name, NUL-filled.
Text via_field(const Text& via_name) {
  Text field = via_name.substr(0, 40);
  return field + Text(40 - field.size(), '\0');
}

class MessagesTest : public ::testing::Test {
 protected:
  // The bytes a message writes to redirected output.
  static std::string bytes_of(const std::function<void(Console&)>& show) {
    FakeConsoleOutput output;
    {
      Console console(output);
      show(console);
    }
    return output.bytes();
  }

  void expect_rows(const std::vector<std::string>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(dump(console_.row_text(static_cast<int>(r) + 1)), dump(row(rows[r])))
          << "row " << r + 1;
    }
  }

  // The console lines of a whole run, in the order the run writes them.
  void show_run(const Text& network_name, const Text& via_name, char direction) {
    console_.clear_screen();
    show_banner_line(console_);
    show_search_line(console_, network_name, via_name);
    show_row5_blanking(console_);
    show_adding_call_start(console_, network_name.substr(0, 30));
    show_adding_call_end(console_, via_field(via_name));
    if (direction != 'U') show_received_total(console_, 512, 900);
    if (direction != 'D') show_sent_total(console_, 2048, 4096);
    show_updating_lines(console_);
    show_log_step_line(console_);
  }

  FakeConsoleOutput output_{true};
  Console console_{output_};
};

TEST_F(MessagesTest, BannerNamesTheProgramAndFitsOneRow) {
  const std::string banner = kBannerText;
  EXPECT_EQ(banner.substr(0, 3), "  T");
  EXPECT_NE(banner.find("TELVIX"), std::string::npos);
  EXPECT_NE(banner.find("QWK"), std::string::npos);
  EXPECT_LT(banner.size(), 80u);
  console_.clear_screen();
  show_banner_line(console_);
  expect_rows({banner, ""});
  EXPECT_EQ(console_.cursor_row(), 2);
}

TEST_F(MessagesTest, ExactTexts) {
  struct Case {
    const char* label;
    std::function<void(Console&)> show;
    std::string expected;
  };
  const Case cases[] = {
      {"banner line", show_banner_line, std::string(kBannerText) + "\r\n"},
      {"command-line error", [](Console& c) { show_command_line_error(c, "AB"); },
       "\r\n\"AB\" is an incorrect commandline\r\n"},
      {"command-line error, empty", [](Console& c) { show_command_line_error(c, ""); },
       "\r\n\"\" is an incorrect commandline\r\n"},
      {"table-count error", [](Console& c) { show_table_count_error(c, " 0 "); },
       "\r\n\" 0 \" is an incorrect Number of .QWK nets\r\n"},
      {"network-missing message", show_network_missing, "Network not found\r\n"},
      {"search line", [](Console& c) { show_search_line(c, "MY NET", "HUB 1"); },
       "Searching for .QWK stats for MY NET via HUB 1\r\n"},
      {"no-stats line", [](Console& c) { show_no_stats_line(c, "MY NET", "HUB 1"); },
       "     No .QWK stats found for MY NET via HUB 1\r\n"},
      {"row-5 blanking", show_row5_blanking, std::string(79, ' ') + "\r\n"},
      {"adding-call line",
       [](Console& c) {
         show_adding_call_start(c, "MY NET");
         show_adding_call_end(c, via_field("HUB 1"));
       },
       "Adding call to MY NET via HUB 1\r\n"},
      {"received-total message", [](Console& c) { show_received_total(c, 512, 900); },
       "\r\nAdding 512 bytes to outbound stats, for a total of 900 bytes today.\r\n"},
      {"sent-total message", [](Console& c) { show_sent_total(c, 512, 900); },
       "\r\nAdding 512 bytes to  inbound stats for a total of 900 bytes today.\r\n"},
      {"sent-total message, large and negative",
       [](Console& c) { show_sent_total(c, 3000000000.0, -5); },
       "\r\nAdding 3000000000 bytes to  inbound stats for a total of-5 bytes today.\r\n"},
      {"updating lines", show_updating_lines, "\r\nUpdating\r\n         OutBound history file\r\n"},
      {"log-step line", show_log_step_line, "         Log\r\n"},
      {"failure report, 53",
       [](Console& c) {
         show_failure_report(c, error::kFileNotFound, section::kLastCall, "TELVIX.DAT");
       },
       "TELVIX.DAT not found\r\n"},
      {"failure report, 62 in 0",
       [](Console& c) {
         show_failure_report(c, error::kInputPastEnd, section::kSearch, "TELVIX.DAT");
       },
       "Other ERROR % 62  at  0 \r\n"},
      {"failure report, 61 in 300",
       [](Console& c) { show_failure_report(c, error::kDiskFull, section::kMailerLog, "X"); },
       "Other ERROR % 61  at  300 \r\n"},
      {"fatal notice", [](Console& c) { show_fatal_notice(c, error::kDiskFull); },
       "Fatal ERROR % 61 while ending the run\r\n"},
      {"fatal notice after half a line",
       [](Console& c) {
         c.write_text("Other ERROR %");
         show_fatal_notice(c, error::kDeviceIoError);
       },
       "Other ERROR %\r\nFatal ERROR % 57 while ending the run\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump(bytes_of(c.show)), dump(c.expected)) << c.label;
  }
}

TEST_F(MessagesTest, CommandLineErrorOnRow3) {
  console_.clear_screen();
  show_banner_line(console_);
  show_command_line_error(console_, "AB");
  expect_rows({kBannerText, "", "\"AB\" is an incorrect commandline", ""});
  EXPECT_EQ(console_.cursor_row(), 4);
}

// The screen after a whole run: the rows from the top as far as they matter,
// and where the cursor stands. A network name of 20 characters fills row 5
// exactly; one of 21 puts the via field on row 6. A name of 51 characters
// puts the search line's last name character on column 80 of row 5 and
// " via " on row 6: the row-5 blanking leaves column 80, and the adding-call
// line shows only 30 characters of the name. When the search line wraps onto
// row 6, the row-5 blanking and the empty line before the total leave that
// row; only the via field overwrites its start.
TEST_F(MessagesTest, ScreenAfterAWholeRun) {
  const Text name20 = "ABCDEFGHIJKLMNOPQRST";
  const Text name21 = name20 + "U";
  Text name51;
  for (int i = 0; i < 51; ++i) name51 += static_cast<char>('A' + i % 26);
  const std::string row5_of_51 = "Adding call to " + name51.substr(0, 30) + " via ";
  const Text name60(60, 'N');
  const std::string received =
      "Adding 512 bytes to outbound stats, for a total of 900 bytes today.";
  const std::string sent = "Adding 2048 bytes to  inbound stats for a total of 4096 bytes today.";

  struct Case {
    const char* label;
    Text network_name;
    char direction;
    std::vector<std::string> rows;
    int cursor_row;
  };
  const Case cases[] = {
      {"direction B",
       "HARBOUR",
       'B',
       {kBannerText, "", "", "", "Adding call to HARBOUR via SEAPORT", "", received, "", sent, "",
        "Updating", "         OutBound history file", "         Log", ""},
       14},
      {"direction D",
       "HARBOUR",
       'D',
       {kBannerText, "", "", "", "Adding call to HARBOUR via SEAPORT", "", received, "", "Updating",
        "         OutBound history file", "         Log", ""},
       12},
      {"a network name of 20 fills row 5 exactly",
       name20,
       'U',
       {kBannerText, "", "", "", "Adding call to " + name20 + " via SEAPORT" + std::string(33, ' '),
        "", sent, "", "Updating"},
       12},
      {"a network name of 21 puts the via field on row 6",
       name21,
       'B',
       {kBannerText, "", "", "", "Adding call to " + name21 + " via ", "SEAPORT", "", received, "",
        sent, "", "Updating", "         OutBound history file", "         Log", ""},
       15},
      {"a network name of 51 leaves column 80 of row 5",
       name51,
       'D',
       {kBannerText, "", "", "",
        row5_of_51 + std::string(79 - row5_of_51.size(), ' ') + name51.substr(50), "SEAPORT", "",
        received},
       13},
      {"a wrapped search line stays on row 6",
       name60,
       'D',
       {kBannerText, "", "", "", "Adding call to " + name60.substr(0, 30) + " via ",
        "SEAPORT" + std::string(33, ' ') + std::string(20, 'N') + " via SEAPORT", "", received},
       13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    show_run(c.network_name, "SEAPORT", c.direction);
    expect_rows(c.rows);
    EXPECT_EQ(console_.cursor_row(), c.cursor_row);
    EXPECT_EQ(console_.cursor_column(), 1);
  }
}

TEST_F(MessagesTest, NoStatsLineCoversTheSearchLine) {
  console_.clear_screen();
  show_banner_line(console_);
  show_search_line(console_, "HARBOUR", "SEAPORT");
  show_no_stats_line(console_, "HARBOUR", "SEAPORT");
  expect_rows({kBannerText, "", "", "", "     No .QWK stats found for HARBOUR via SEAPORT", ""});
  EXPECT_EQ(console_.cursor_row(), 6);
}

TEST_F(MessagesTest, FailureReportForLongFileNames) {
  struct Case {
    std::size_t length;
    int row_of_not_found;
  };
  const Case cases[] = {{69, 1}, {70, 1}, {71, 2}, {79, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("file name of " + std::to_string(c.length));
    const Text file_name = "C:\\" + std::string(c.length - 3, 'F');
    console_.clear_screen();
    show_failure_report(console_, error::kFileNotFound, section::kSearch, file_name);
    if (c.row_of_not_found == 1) {
      expect_rows({file_name + " not found", ""});
    } else {
      expect_rows({file_name, " not found", ""});
    }
    EXPECT_EQ(console_.cursor_row(), c.row_of_not_found + 1);
  }
}

TEST_F(MessagesTest, RedirectedRunIsOneLineAfterAnother) {
  const std::string bytes = bytes_of([](Console& c) {
    c.clear_screen();
    show_banner_line(c);
    show_search_line(c, "NET", "HUB");
    show_row5_blanking(c);
    show_adding_call_start(c, "NET");
    show_adding_call_end(c, via_field("HUB"));
    show_received_total(c, 512, 900);
    show_updating_lines(c);
    show_log_step_line(c);
  });
  const std::string expected =
      std::string(kBannerText) + "\r\n" + "Searching for .QWK stats for NET via HUB\r\n" +
      std::string(79, ' ') + "\r\n" + "Adding call to NET via HUB\r\n" +
      "\r\nAdding 512 bytes to outbound stats, for a total of 900 bytes "
      "today.\r\n" +
      "\r\nUpdating\r\n         OutBound history file\r\n" + "         Log\r\n";
  EXPECT_EQ(dump(bytes), dump(expected));
}

// Redirected output has the screen's items and line ends: the fit rule counts
// the via field as the 40 characters it is, NULs included, even though the
// NULs are not written. Row by row, the screen (blanks at the end dropped) and
// the redirected lines (the same) agree.
TEST_F(MessagesTest, AddingCallLineEndsWhereTheScreenEndsIt) {
  struct Case {
    std::size_t name_length;
    Text via_name;
    std::size_t lines;
  };
  const Case cases[] = {
      {20, "RELAYNODE", 1}, {21, "RELAYNODE", 2}, {30, "RELAYNODE", 2},
      {20, "", 1},          {21, "", 2},          {30, "", 2},
  };
  const auto trimmed = [](std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  for (const Case& c : cases) {
    const Text name(c.name_length, 'N');
    SCOPED_TRACE("network name of " + std::to_string(c.name_length) + ", via \"" + c.via_name +
                 "\"");
    const auto show = [&](Console& console) {
      show_adding_call_start(console, name);
      show_adding_call_end(console, via_field(c.via_name));
    };

    FakeConsoleOutput screen_output(true);
    Console screen(screen_output);
    show(screen);
    std::vector<std::string> screen_rows;
    for (int r = 5; r < screen.cursor_row(); ++r)
      screen_rows.push_back(trimmed(screen.row_text(r)));

    std::vector<std::string> redirected_lines;
    const std::string bytes = bytes_of(show);
    for (std::size_t start = 0; start < bytes.size();) {
      const std::size_t end = bytes.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << dump(bytes);
      redirected_lines.push_back(trimmed(bytes.substr(start, end - start)));
      start = end + 2;
    }

    EXPECT_EQ(screen_rows.size(), c.lines);
    EXPECT_EQ(redirected_lines, screen_rows) << dump(bytes);
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace telvix
