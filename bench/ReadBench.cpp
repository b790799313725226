// Reads every packet of FLV or AVI files through the player's readers, as the
// playback reader does, and prints the packets, bytes and seconds per file as
// one JSON-like line. Usage: varrow-bench-read FILE...
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "container/AviDemuxer.h"
#include "container/FlvDemuxer.h"

namespace {

struct Totals {
    long packets = 0;
    long long bytes = 0;
};

template <typename Reader>
bool ReadAll(const char* path, Totals& totals) {
    Reader reader;
    if (reader.Open(path) < 0) return false;
    MediaPacket p;
    while (reader.ReadPacket(p) == kContainerOk) {
        ++totals.packets;
        totals.bytes += p.size;
    }
    return true;
}

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string path = argv[i];
        Totals totals;
        auto start = std::chrono::steady_clock::now();
        bool ok = EndsWith(path, ".flv") ? ReadAll<FlvDemuxer>(argv[i], totals)
                                         : ReadAll<AviDemuxer>(argv[i], totals);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "varrow-bench-read: %s: cannot be read\n", argv[i]);
            return 1;
        }
        std::printf("{\"file\":\"%s\",\"packets\":%ld,\"bytes\":%lld,\"seconds\":%.4f}\n", argv[i],
                    totals.packets, totals.bytes, seconds);
    }
    return 0;
}
