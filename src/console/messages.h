// The message catalogue: every text the program shows, by its label. No other
// code writes console text of its own.
#pragma once

#include <cstdint>

#include "common/text.h"
#include "console/console.h"

namespace telvix {

// Two blanks and a line naming TELVIX and what it does.
extern const char* const kBannerText;

void show_banner_line(Console& console);
void show_command_line_error(Console& console, const Text& command_line);
void show_table_count_error(Console& console, const Text& count_text);
void show_network_missing(Console& console);
void show_search_line(Console& console, const Text& network_name, const Text& via_name);
void show_no_stats_line(Console& console, const Text& network_name, const Text& via_name);
void show_row5_blanking(Console& console);
// The adding-call line in its two parts: first the network name as stored in
// the last-call record, then, once the via field is filled, the whole 40-byte
// via field and the line end.
void show_adding_call_start(Console& console, const Text& stored_network_name);
void show_adding_call_end(Console& console, const Text& via_field);
void show_received_total(Console& console, double added_bytes, std::int32_t new_total);
void show_sent_total(Console& console, double added_bytes, std::int32_t new_total);
void show_updating_lines(Console& console);
void show_log_step_line(Console& console);
// For RunError 53 the file name; for any other number the error number and the
// section.
void show_failure_report(Console& console, std::int16_t error_number, std::int16_t section,
                         const Text& failure_file_name);
// A failure inside the exit path itself.
void show_fatal_notice(Console& console, std::int16_t error_number);

}  // namespace telvix
