/*
 * Checks which texts parse_calendar_date takes as dates, covering both the calendar's rules and
 * the exact ten-character form.
 */
#include "dump/calendar_date.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace telvix {
namespace {

TEST(CalendarDateTest, DatesMustBeRealDates) {
  // 2000 is a leap year because 400 divides it, while 1900 is not. The signed, blank-padded and
  // one-digit cases hold the parser to digits in fixed places.
  const std::pair<const char*, bool> cases[] = {
      {"2026-01-01", true},  {"2024-02-29", true},   {"2000-02-29", true},
      {"1900-02-29", false}, {"2026-02-29", false},  {"2026-04-31", false},
      {"2026-12-31", true},  {"2026-13-01", false},  {"2026-00-10", false},
      {"2026-01-00", false}, {"0000-01-01", false},  {"0001-01-01", true},
      {"9999-12-31", true},  {"2026-1-01", false},   {"2026-01-1", false},
      {"2026/01/01", false}, {" 2026-01-01", false}, {"2026-01-01 ", false},
      {"+026-01-01", false}, {"2026-0a-01", false},  {"", false},
  };
  for (const auto& [text, real] : cases) {
    const std::optional<CalendarDate> date = parse_calendar_date(text);
    EXPECT_EQ(date.has_value(), real) << text;
  }
  EXPECT_EQ(parse_calendar_date("2024-02-29"), (CalendarDate{2024, 2, 29}));
}

}  // namespace
}  // namespace telvix
