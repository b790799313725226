/*
 * Gives a file a start time from its container or its modification time and shifts it by the local
 * UTC offset.
 */
#include "catalogue/FileStart.h"

#include <sys/stat.h>

#include <ctime>

int64_t WallClockSeconds(int64_t instant) {
    const std::time_t t = static_cast<std::time_t>(instant);
    std::tm local{};
    if (!localtime_r(&t, &local)) return instant;
    // The offset is the one in force at that instant, daylight saving included: two hours east of
    // UTC, instant 0 gives 7200.
    return instant + local.tm_gmtoff;
}

FileStart StartOfFile(const std::string& path, int64_t creation_time) {
    FileStart start;
    start.instant = creation_time;
    if (start.instant < 0) {
        struct stat st {};
        start.instant = ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
    }
    start.wall_seconds = WallClockSeconds(start.instant);
    return start;
}
