/*
 * Applies one record to the caller's values, then rebuilds the display texts only for the keys
 * that record set, so texts from earlier records persist.
 */
#include "map/GpsRecord.h"

#include <cstdio>
#include <ctime>

int ParseGpsRecord(const uint8_t* data, int length, GpsValues& values, const QString& code_page) {
    // Cleared so that bits left by the previous record do not rebuild texts now.
    values.record.set = 0;
    const int result =
        ApplyGpsRecord(data, length < 0 ? 0 : static_cast<size_t>(length), values.record);
    if (values.record.set & GpsRecordValues::kCarInfo)
        values.car_label = RecorderTextUtf8(values.record.car_info, code_page);
    if (values.record.set & GpsRecordValues::kTime)
        values.time_text = FormatGpsTime(values.record.time);
    return result;
}

std::string FormatGpsTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0: 0 seconds gives "1970-01-01 00:00:00".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}
