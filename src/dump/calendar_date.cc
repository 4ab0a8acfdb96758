/*
 * Reads and writes dates as fixed-width text, leaving the calendar's own rules to is_real_date.
 */
#include "dump/calendar_date.h"

#include "mailerstats/local_time.h"

namespace telvix {

std::optional<CalendarDate> parse_calendar_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Gives -1 for a non-digit, which is_real_date must refuse, so no separate error path is needed.
  const auto number = [&text](std::size_t first, std::size_t count) {
    int value = 0;
    for (std::size_t i = first; i < first + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const CalendarDate date{number(0, 4), number(5, 2), number(8, 2)};
  if (!is_real_date(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

std::string year_text(const CalendarDate& date) {
  const std::string digits = std::to_string(date.year);
  // Zeros in front keep text order equal to time order: year 26 becomes "0026", which sorts before
  // "2026".
  return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

std::string month_text(const CalendarDate& date) {
  return year_text(date) + "-" + two_digits(date.month);
}

std::string date_text(const CalendarDate& date) {
  return month_text(date) + "-" + two_digits(date.day);
}

}  // namespace telvix
