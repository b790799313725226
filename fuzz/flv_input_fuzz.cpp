// Forward reading, seeking and reverse reading of an FLV file.
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include "FuzzFile.h"
#include "container/FlvDemuxer.h"

namespace {
constexpr int kMaxPackets = 20000;
}

// Each pass needs the one before it to open: a file refused forwards is never tried in reverse,
// and one refused in reverse is not probed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    const std::string& path = FuzzWriteFile(data, size, ".flv");
    MediaPacket p;
    {
        FlvDemuxer flv;
        if (flv.Open(path) < 0) return 0;
        for (int n = 0; n < kMaxPackets && flv.ReadPacket(p) == kContainerOk; ++n) {
        }
        // The last target, 2^40, tries a seek far past the end. The backward reads then start from
        // wherever each seek left the reader.
        for (int64_t target : {int64_t(0), int64_t(1000), int64_t(1) << 40}) {
            flv.SeekToTime(target);
            for (int n = 0; n < 4 && flv.ReadPacketReverse(p) == kContainerOk; ++n) {
            }
        }
    }
    FlvDemuxer reverse;
    if (reverse.OpenReverse(path) < 0) return 0;
    for (int n = 0; n < kMaxPackets && reverse.ReadPacketReverse(p) == kContainerOk; ++n) {
    }
    MediaInfo info;
    ProbeFlvInfo(path, info);
    return 0;
}
