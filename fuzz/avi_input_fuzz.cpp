// Forward reading, index seeking and reverse reading of an AVI file.
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include "FuzzFile.h"
#include "container/AviDemuxer.h"

namespace {
constexpr int kMaxPackets = 20000;
}

// A file that fails to open forwards ends the run before the reverse pass and the probe.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    const std::string& path = FuzzWriteFile(data, size, ".avi");
    MediaPacket p;
    {
        AviDemuxer avi;
        if (avi.Open(path) < 0) return 0;
        for (int n = 0; n < kMaxPackets && avi.ReadPacket(p) == kContainerOk; ++n) {
        }
        // The start, a little way in and far past the end; up to four packets are read backwards
        // from each.
        for (int64_t target : {int64_t(0), int64_t(25), int64_t(1) << 40}) {
            avi.SeekToTime(target);
            for (int n = 0; n < 4 && avi.ReadPacketReverse(p) == kContainerOk; ++n) {
            }
        }
    }
    // A fresh demuxer, opened after the forward one has been destroyed at the end of its block.
    AviDemuxer reverse;
    if (reverse.OpenReverse(path) < 0) return 0;
    for (int n = 0; n < kMaxPackets && reverse.ReadPacketReverse(p) == kContainerOk; ++n) {
    }
    MediaInfo info;
    ProbeAviInfo(path, info);
    return 0;
}
