#include "mailerstats/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/process.h"
#include "testing/fake_process.h"
#include "testing/local_time_values.h"

namespace telvix {
namespace {

class LocalTimeTest : public ::testing::Test {
 protected:
  FakeClock clock;
};

TEST_F(LocalTimeTest, FormsDateAndTimeFromTheRoundedInstant) {
  struct Case {
    std::int64_t microseconds;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {0, "01-01-1970", "00:00:00"},
      {795215077000000, "03-14-1995", "21:04:37"},
      {795215077499999, "03-14-1995", "21:04:37"},  // just under half a second
      {795215077500000, "03-14-1995", "21:04:38"},  // half a second rounds up
      {795215099600000, "03-14-1995", "21:05:00"},  // the carry reaches the minutes
      {795218399500000, "03-14-1995", "22:00:00"},  // and the hours
      {946684799499999, "12-31-1999", "23:59:59"},
      {946684799500000, "01-01-2000", "00:00:00"},   // and the date
      {951825600000000, "02-29-2000", "12:00:00"},   // 2000 is a leap year
      {4107542399000000, "02-28-2100", "23:59:59"},  // 2100 is not
      {4107542400000000, "03-01-2100", "00:00:00"},
      {-1000000, "12-31-1969", "23:59:59"},
      {-500000, "01-01-1970", "00:00:00"},
      {-500001, "12-31-1969", "23:59:59"},
      {-2203891200000000, "03-01-1900", "00:00:00"},
      {-11670912001000000, "02-29-1600", "23:59:59"},
      {253402300799000000, "12-31-9999", "23:59:59"},
  };
  for (const Case& c : cases) {
    clock.set(c.microseconds);
    const LocalTime time = read_local_time(clock);
    EXPECT_EQ(date_text(time), c.date) << c.microseconds;
    EXPECT_EQ(time_text(time), c.time) << c.microseconds;
  }
}

TEST_F(LocalTimeTest, FieldsHoldTheRoundedValues) {
  clock.set(946684799500000);
  const LocalTime time = read_local_time(clock);
  EXPECT_EQ(time.year, 2000);
  EXPECT_EQ(time.month, 1);
  EXPECT_EQ(time.day, 1);
  EXPECT_EQ(time.hour, 0);
  EXPECT_EQ(time.minute, 0);
  EXPECT_EQ(time.second, 0);
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Walks day by day from 1600 to 2400: every date follows the one before by the
// calendar's own rule, and local_microseconds_of gives back the clock value.
TEST_F(LocalTimeTest, EveryDayFollowsTheCalendarAndConvertsBack) {
  const std::int64_t kDay = std::int64_t{86400} * 1000000;
  const std::int64_t kAfternoon = std::int64_t{15 * 3600 + 27 * 60 + 9} * 1000000;
  clock.set(-11670912001000000 + 1000000 - kDay * 60);  // 1600-01-01 00:00:00
  LocalTime previous = read_local_time(clock);
  ASSERT_EQ(date_text(previous), "01-01-1600");
  for (std::int64_t start = clock.local_microseconds() + kDay; previous.year < 2400;
       start += kDay) {
    clock.set(start + kAfternoon);
    const LocalTime time = read_local_time(clock);
    const bool next_in_month =
        time.year == previous.year && time.month == previous.month && time.day == previous.day + 1;
    const bool next_month =
        previous.day == days_in_month(previous.year, previous.month) && time.day == 1 &&
        ((time.year == previous.year && time.month == previous.month + 1) ||
         (time.year == previous.year + 1 && previous.month == 12 && time.month == 1));
    ASSERT_TRUE(next_in_month || next_month) << date_text(previous) << " -> " << date_text(time);
    ASSERT_EQ(time_text(time), "15:27:09");
    ASSERT_EQ(local_microseconds_of(time), start + kAfternoon) << date_text(time);
    ASSERT_EQ(seconds_of(time), (start + kAfternoon) / 1000000) << date_text(time);
    previous = time;
  }
}

// What a damaged record may hold: no such date or time of day.
TEST_F(LocalTimeTest, ATimeThatDoesNotExistHasNoSeconds) {
  const LocalTime times[] = {
      {1995, 0, 14, 21, 4, 37},
      {1995, 13, 14, 21, 4, 37},
      {1995, 3, 0, 21, 4, 37},
      {1995, 3, 32, 21, 4, 37},
      {1995, 2, 29, 21, 4, 37},
      {1900, 2, 29, 0, 0, 0},
      {1995, 3, 14, 24, 0, 0},
      {1995, 3, 14, 21, 60, 0},
      {1995, 3, 14, 21, 4, 60},
      {1995, 3, 14, -1, 4, 37},
      {65535, 65535, 65535, 65535, 65535, 65535},
  };
  for (const LocalTime& time : times) {
    EXPECT_FALSE(seconds_of(time).has_value()) << date_text(time) << " " << time_text(time);
  }
  EXPECT_EQ(seconds_of({2000, 2, 29, 23, 59, 59}), 951868799);
}

}  // namespace
}  // namespace telvix
