// Dates of the proleptic Gregorian calendar, years 1 to 9999, as the
// summary's periods and its --since and --until options take them.
#pragma once

#include <compare>
#include <optional>
#include <string>

#include "mailerstats/local_time.h"

namespace telvix {

struct CalendarDate {
  int year = 1;
  int month = 1;
  int day = 1;
  auto operator<=>(const CalendarDate&) const = default;
};

// "YYYY-MM-DD" naming a real date; nullopt for anything else.
std::optional<CalendarDate> parse_calendar_date(const std::string& text);
// "YYYY-MM-DD", "YYYY-MM" and "YYYY", which sort in time order.
std::string date_text(const CalendarDate& date);
std::string month_text(const CalendarDate& date);
std::string year_text(const CalendarDate& date);

}  // namespace telvix
