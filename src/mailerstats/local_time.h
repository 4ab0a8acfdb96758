// The local clock, read once and rounded to the nearest second; the date and
// the time of day are both formed from that one rounded instant, so that they
// always belong to the same second.
#pragma once

#include <cstdint>

#include "common/text.h"
#include "platform/process.h"

namespace telvix {

struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalTime read_local_time(Clock& clock);
// "MM-DD-YYYY"
Text date_text(const LocalTime& time);
// "HH:MM:SS"
Text time_text(const LocalTime& time);
// The clock value (microseconds since 1970-01-01 00:00 local) of a local time.
std::int64_t local_microseconds_of(const LocalTime& time);

}  // namespace telvix
