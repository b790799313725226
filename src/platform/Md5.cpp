/*
 * Hashes the buffer with libavutil in one call and spells each byte high half first, so 10 gives
 * "0a".
 */
#include "platform/Md5.h"

extern "C" {
#include <libavutil/md5.h>
}

std::string Md5Hex(const uint8_t* data, size_t size) {
    uint8_t digest[16];
    av_md5_sum(digest, data, static_cast<int>(size));
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}
