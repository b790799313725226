#include "catalogue/SearchRange.h"

#include <ctime>

namespace {

constexpr SearchTime kDayStart{0, 0, 0};
constexpr SearchTime kDayEnd{23, 59, 59};

int64_t Bound(const SearchDate& date, const SearchTime& time) {
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    return static_cast<int64_t>(timegm(&tm));
}

}  // namespace

int64_t SearchRangeStart(const SearchDate& date, const std::optional<SearchTime>& time) {
    return Bound(date, time.value_or(kDayStart));
}

int64_t SearchRangeEnd(const SearchDate& date, const std::optional<SearchTime>& time) {
    return Bound(date, time.value_or(kDayEnd));
}

uint32_t SearchMode(bool normal, bool alarm) {
    return (alarm ? 2u : 0u) + (normal ? 1u : 0u);
}

SearchDate SearchDateOf(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

int64_t ZoneOffsetSeconds(int64_t now_seconds) {
    const std::time_t t = static_cast<std::time_t>(now_seconds);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<int64_t>(local.tm_gmtoff);
}
