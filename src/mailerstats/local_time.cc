#include "mailerstats/local_time.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace telvix {
LocalTime read_local_time(Clock& clock) {
  using namespace std::chrono;
  // The nearest second, half a second rounding up. Rounding the instant itself,
  // before date and time are formed, carries a late 23:59:59.5 into the next
  // day's date as well as its time.
  const auto rounded =
      floor<seconds>(microseconds{clock.local_microseconds()} + microseconds{500000});
  const auto day = floor<days>(rounded);
  const year_month_day date{sys_days{day}};
  const hh_mm_ss<seconds> time_of_day{rounded - day};

  LocalTime time;
  time.year = static_cast<int>(date.year());
  time.month = static_cast<int>(static_cast<unsigned>(date.month()));
  time.day = static_cast<int>(static_cast<unsigned>(date.day()));
  time.hour = static_cast<int>(time_of_day.hours().count());
  time.minute = static_cast<int>(time_of_day.minutes().count());
  time.second = static_cast<int>(time_of_day.seconds().count());
  return time;
}

bool is_real_date(int year, int month, int day) {
  using namespace std::chrono;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}}
      .ok();
}

std::optional<std::int64_t> seconds_of(const LocalTime& time) {
  using namespace std::chrono;
  const bool in_day = time.hour >= 0 && time.hour < 24 && time.minute >= 0 && time.minute < 60 &&
                      time.second >= 0 && time.second < 60;
  if (!in_day || !is_real_date(time.year, time.month, time.day)) return std::nullopt;
  const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                            day{static_cast<unsigned>(time.day)}};
  return std::int64_t{sys_days{date}.time_since_epoch().count()} * 86400 + time.hour * 3600 +
         time.minute * 60 + time.second;
}

Text two_digits(long value) { return (value < 10 ? "0" : "") + std::to_string(value); }

Text time_text(const LocalTime& time) {
  return two_digits(time.hour) + ":" + two_digits(time.minute) + ":" + two_digits(time.second);
}

}  // namespace telvix
