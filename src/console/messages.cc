#include "console/messages.h"

#include "common/run_error.h"
#include "common/text.h"

namespace telvix {
namespace {

const Text kQuote = "\"";

}  // namespace

const char* const kBannerText =
    "  TELVIX adds QWK network packet transfer statistics to the FD mailer's stats";

void show_banner_line(Console& console) {
  console.write_text(kBannerText);
  console.end_line();
}

void show_command_line_error(Console& console, const Text& command_line) {
  console.end_line();
  console.write_text(kQuote);
  console.write_text(command_line);
  console.write_text(kQuote);
  console.write_text(" is an incorrect commandline");
  console.end_line();
}

void show_table_count_error(Console& console, const Text& count_text) {
  console.end_line();
  console.write_text(kQuote);
  console.write_text(count_text);
  console.write_text(kQuote);
  console.write_text(" is an incorrect Number of .QWK nets");
  console.end_line();
}

void show_network_missing(Console& console) {
  console.write_text("Network not found");
  console.end_line();
}

void show_search_line(Console& console, const Text& network_name, const Text& via_name) {
  console.show_status_line(
      {Text("Searching for .QWK stats for "), network_name, Text(" via "), via_name});
}

// Its first part is as long as the search line's, so that it covers it.
void show_no_stats_line(Console& console, const Text& network_name, const Text& via_name) {
  console.show_status_line(
      {Text("     No .QWK stats found for "), network_name, Text(" via "), via_name});
}

// 79 blanks, not 80: column 80 of row 5 keeps its character.
void show_row5_blanking(Console& console) { console.show_status_line({blank_text(79)}); }

void show_adding_call_start(Console& console, const Text& stored_network_name) {
  console.move_cursor(5, 1);
  console.write_text("Adding call to ");
  console.write_text(stored_network_name);
}

void show_adding_call_end(Console& console, const Text& via_field) {
  console.write_text(" via ");
  console.write_text(via_field);
  console.end_line();
}

void show_received_total(Console& console, double added_bytes, std::int32_t new_total) {
  console.end_line();
  console.write_text("Adding");
  console.write_number(added_bytes);
  console.write_text("bytes to outbound stats, for a total of");
  console.write_number(new_total);
  console.write_text("bytes today.");
  console.end_line();
}

void show_sent_total(Console& console, double added_bytes, std::int32_t new_total) {
  console.end_line();
  console.write_text("Adding");
  console.write_number(added_bytes);
  console.write_text("bytes to  inbound stats for a total of");
  console.write_number(new_total);
  console.write_text("bytes today.");
  console.end_line();
}

void show_updating_lines(Console& console) {
  console.end_line();
  console.write_text("Updating");
  console.end_line();
  console.write_text("         OutBound history file");
  console.end_line();
}

void show_log_step_line(Console& console) {
  console.write_text("         Log");
  console.end_line();
}

void show_failure_report(Console& console, std::int16_t error_number, std::int16_t section,
                         const Text& failure_file_name) {
  if (error_number == error::kFileNotFound) {
    console.write_text(failure_file_name);
    console.write_text(" not found");
  } else {
    console.write_text("Other ERROR %");
    console.write_number(error_number);
    console.write_text(" at ");
    console.write_number(section);
  }
  console.end_line();
}

// The exit path could fail half-way through a line; the notice gets a line of
// its own.
void show_fatal_notice(Console& console, std::int16_t error_number) {
  if (!console.at_line_start()) console.end_line();
  console.write_text("Fatal ERROR %");
  console.write_number(error_number);
  console.write_text("while ending the run");
  console.end_line();
}

}  // namespace telvix
