#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The MD5 digest of a buffer as 32 lower-case hex digits, the form ffmpeg's
// "md5" and "framemd5" outputs print.
std::string Md5Hex(const uint8_t* data, size_t size);
