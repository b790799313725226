#include "catalogue/UtcCalendar.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDaysPer400Years = 146097;
constexpr int kEpochWeekday = 4;  // 1 January 1970 was a Thursday

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1 January 1970 to the given date (month 1-12, day 1-31).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * kDaysPer400Years + day_of_era - 719468;
}

}  // namespace

int64_t UtcSeconds(const std::tm& tm) {
    const int64_t month = tm.tm_mon;
    const int64_t year = int64_t(tm.tm_year) + 1900 + FloorDiv(month, 12);
    const int64_t month0 = month - FloorDiv(month, 12) * 12;
    const int64_t days = DaysFromCivil(year, month0 + 1, 1) + tm.tm_mday - 1;
    return days * kSecondsPerDay + int64_t(tm.tm_hour) * 3600 + int64_t(tm.tm_min) * 60 + tm.tm_sec;
}

void UtcCalendar(int64_t seconds, std::tm* out) {
    const int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const int64_t rest = seconds - days * kSecondsPerDay;
    const int64_t shifted = days + 719468;
    const int64_t era = FloorDiv(shifted, kDaysPer400Years);
    const int64_t day_of_era = shifted - era * kDaysPer400Years;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = year_of_era + era * 400 + (month <= 2);
    *out = std::tm{};
    out->tm_year = static_cast<int>(year - 1900);
    out->tm_mon = static_cast<int>(month - 1);
    out->tm_mday = static_cast<int>(day);
    out->tm_hour = static_cast<int>(rest / 3600);
    out->tm_min = static_cast<int>(rest / 60 % 60);
    out->tm_sec = static_cast<int>(rest % 60);
    int64_t weekday = (days + kEpochWeekday) % 7;
    if (weekday < 0) weekday += 7;
    out->tm_wday = static_cast<int>(weekday);
    out->tm_yday = static_cast<int>(days - DaysFromCivil(year, 1, 1));
    out->tm_isdst = 0;
    out->tm_gmtoff = 0;
    out->tm_zone = "GMT";
}
