#pragma once

#include <cstdint>
#include <string>

#include <QString>

#include "container/AmfRecord.h"
#include "platform/RecorderText.h"

// One consumer's current GPS values with the texts the map page shows. A
// record updates only the keys it carries, with the right AMF0 type.
struct GpsValues {
    GpsRecordValues record;
    std::string car_label =
        "\xE7\xB2\xA4"
        "A.168B";           // UTF-8; replaced by each "carInfo"
    std::string time_text;  // "time" as "YYYY-MM-DD hh:mm:ss" (UTC); "" until a time arrives
};

// Walks one "GPS" record (from its name string on) into the values.
// 0 on success, -1 on a malformed value (values set before it stay set). A
// "carInfo" that is not UTF-8 is read in code_page.
int ParseGpsRecord(const uint8_t* data, int length, GpsValues& values,
                   const QString& code_page = QString::fromLatin1(kDefaultRecorderCodePage));

// "%04d-%02d-%02d %02d:%02d:%02d" of a time in seconds since 1970, UTC.
std::string FormatGpsTime(int64_t seconds);
