#pragma once

#include <cstdint>
#include <string>

// The start of a recording whose name does not carry one: the time the
// container says it was made, else the file's modification time. Both are
// instants; the list shows a name's digits as they are written (read as
// UTC), so the instant is turned into the local wall-clock reading the user
// knows and stored the same way.
struct FileStart {
    int64_t wall_seconds = 0;  // local date and time, counted as if UTC
    int64_t instant = 0;       // seconds since 1970
};

// `creation_time`: seconds since 1970 from the container, or -1 for none.
FileStart StartOfFile(const std::string& path, int64_t creation_time);
// The local wall-clock reading of an instant, counted as if UTC.
int64_t WallClockSeconds(int64_t instant);
