#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// The readers open files by path: each input is written to one scratch file
// per process and extension, under $TMPDIR (a tmpfs keeps that fast).
inline std::string FuzzWriteFile(const uint8_t* data, size_t size, const char* ext) {
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir ? dir : "/tmp") + "/varrow-fuzz-" + std::to_string(getpid()) + ext;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
