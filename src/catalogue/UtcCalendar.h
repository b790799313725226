#pragma once

#include <cstdint>
#include <ctime>

// timegm and gmtime_r without the C library's time-zone machinery, which
// costs more than the rest of reading a recording name: pure arithmetic on
// the proleptic Gregorian calendar, with timegm's normalisation of fields out
// of range (month 12 is January of the next year, day 0 the last of the
// month before, and so on).
int64_t UtcSeconds(const std::tm& tm);
// The calendar fields of a time (all nine, as gmtime_r fills them; the zone
// is UTC).
void UtcCalendar(int64_t seconds, std::tm* out);
