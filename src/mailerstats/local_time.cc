#include "mailerstats/local_time.h"

#include <cstdint>
#include <string>

namespace telvix {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
constexpr std::int64_t kSecondsPerDay = 86400;

// Division that rounds towards minus infinity, so that instants before 1970
// fall into the right second and the right day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar. Eras of
// 400 years repeat exactly; the year is counted from March so that the leap
// day falls at its end.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t year_of_era = year - era * 400;  // 0..399
  const std::int64_t day_of_year =
      (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;  // 0..365
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;  // 0..146096
  return era * 146097 + day_of_era - 719468;
}

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t day_of_era = days - era * 146097;  // 0..146096
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;  // 0..399
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);   // 0..365
  const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;            // 0..11
  const std::int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;  // 1..31
  const std::int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{year, static_cast<int>(month), static_cast<int>(day)};
}

// The value in at least `width` digits, zeros in front.
Text digits(std::int64_t value, std::size_t width) {
  Text text = std::to_string(value < 0 ? -value : value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  if (value < 0) text.insert(0, 1, '-');
  return text;
}

}  // namespace

LocalTime read_local_time(Clock& clock) {
  const std::int64_t microseconds = clock.local_microseconds();
  // The nearest second, half a second rounding up. Rounding the instant itself,
  // before date and time are formed, carries a late 23:59:59.5 into the next
  // day's date as well as its time.
  std::int64_t seconds = floor_div(microseconds, kMicrosecondsPerSecond);
  if (microseconds - seconds * kMicrosecondsPerSecond >= kMicrosecondsPerSecond / 2) ++seconds;

  const std::int64_t days = floor_div(seconds, kSecondsPerDay);
  const std::int64_t second_of_day = seconds - days * kSecondsPerDay;
  const CivilDate date = civil_from_days(days);

  LocalTime time;
  time.year = static_cast<int>(date.year);
  time.month = date.month;
  time.day = date.day;
  time.hour = static_cast<int>(second_of_day / 3600);
  time.minute = static_cast<int>(second_of_day / 60 % 60);
  time.second = static_cast<int>(second_of_day % 60);
  return time;
}

Text date_text(const LocalTime& time) {
  return digits(time.month, 2) + "-" + digits(time.day, 2) + "-" + digits(time.year, 4);
}

Text time_text(const LocalTime& time) {
  return digits(time.hour, 2) + ":" + digits(time.minute, 2) + ":" + digits(time.second, 2);
}

std::int64_t local_microseconds_of(const LocalTime& time) {
  const std::int64_t days = days_from_civil(time.year, time.month, time.day);
  const std::int64_t seconds = days * kSecondsPerDay + std::int64_t{time.hour} * 3600 +
                               std::int64_t{time.minute} * 60 + time.second;
  return seconds * kMicrosecondsPerSecond;
}

}  // namespace telvix
