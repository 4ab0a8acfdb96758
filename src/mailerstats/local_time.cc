#include "mailerstats/local_time.h"

#include <chrono>
#include <cstdint>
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

Text two_digits(long value) { return (value < 10 ? "0" : "") + std::to_string(value); }

Text time_text(const LocalTime& time) {
  return two_digits(time.hour) + ":" + two_digits(time.minute) + ":" + two_digits(time.second);
}

}  // namespace telvix
