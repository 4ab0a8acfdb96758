// Local times as the tests write them: the clock value of a local time, and
// its date as MM-DD-YYYY.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "mailerstats/local_time.h"

namespace telvix {

// The clock value (microseconds since 1970-01-01 00:00 local) of a local time.
inline std::int64_t local_microseconds_of(const LocalTime& time) {
  using namespace std::chrono;
  const sys_days day{year{time.year} / time.month / time.day};
  const auto instant = day + hours{time.hour} + minutes{time.minute} + seconds{time.second};
  return duration_cast<microseconds>(instant.time_since_epoch()).count();
}

// "MM-DD-YYYY"
inline Text date_text(const LocalTime& time) {
  const auto digits = [](int value, std::size_t width) {
    std::string text = std::to_string(value);
    return std::string(text.size() < width ? width - text.size() : 0, '0') + text;
  };
  return digits(time.month, 2) + "-" + digits(time.day, 2) + "-" + digits(time.year, 4);
}

}  // namespace telvix
