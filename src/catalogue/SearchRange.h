#pragma once

#include <cstdint>
#include <optional>

// A calendar date as the search panel's date pickers hold it.
struct SearchDate {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;
};

struct SearchTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// One bound of the search range: the date with the time of day, read as UTC
// so that it compares with the start times in file names. A time picker that
// holds no valid time counts as 00:00:00 for the start and 23:59:59 for the end.
int64_t SearchRangeStart(const SearchDate& date, const std::optional<SearchTime>& time);
int64_t SearchRangeEnd(const SearchDate& date, const std::optional<SearchTime>& time);

// The record-kind filter of the two kind buttons.
uint32_t SearchMode(bool normal, bool alarm);

// The dates the panel shows for a folder: the recordings' own (UTC) dates of
// the earliest start and the latest end.
SearchDate SearchDateOf(int64_t seconds);

// Local time minus UTC at `now`, in seconds.
int64_t ZoneOffsetSeconds(int64_t now_seconds);
