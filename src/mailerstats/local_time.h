// The local clock, read once and rounded to the nearest second; the date and
// the time of day are both taken from that one rounded instant, so that they
// always belong to the same second. The history record holds the same fields.
#pragma once

#include <cstdint>
#include <optional>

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
// Whether the date exists, in the years 1 to 9999 of the Gregorian calendar
// (the history record's year field may hold any value).
bool is_real_date(int year, int month, int day);
// The time as seconds counted on one scale, to tell how far apart two times
// are; nullopt for a date or a time of day that does not exist (a damaged
// record may hold any value).
std::optional<std::int64_t> seconds_of(const LocalTime& time);
// "HH:MM:SS"
Text time_text(const LocalTime& time);
// A value below 10 with a 0 in front; a larger one in full.
Text two_digits(long value);

}  // namespace telvix
