#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

// The readers open files by path: each input is written to one scratch file
// of this process (in memory-backed /dev/shm when there is one).
inline const std::string& FuzzWriteFile(const uint8_t* data, size_t size, const char* ext) {
    static const std::string path = [ext] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/varrow-fuzz-" + std::to_string(getpid()) + ext;
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
