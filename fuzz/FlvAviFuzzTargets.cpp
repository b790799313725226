// Fuzz bodies for the FLV tag reader and the AVI input: forward reading,
// seeking, reverse reading and the information probe of one file.
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include "FuzzFile.h"
#include "FuzzTargets.h"
#include "container/AviDemuxer.h"
#include "container/FlvDemuxer.h"
#include "container/LibavLimits.h"

namespace {

constexpr int kMaxPackets = 20000;  // per reading pass, so that one input cannot run for long
constexpr int kPacketsAfterSeek = 4;

template <typename Reader>
void ReadForward(Reader& reader) {
    MediaPacket p;
    for (int n = 0; n < kMaxPackets && reader.ReadPacket(p) == kContainerOk; ++n) {
        if (p.size > 0) (void)p.data[p.size - 1];
    }
}

template <typename Reader>
void ReadBackward(Reader& reader, int limit) {
    MediaPacket p;
    for (int n = 0; n < limit && reader.ReadPacketReverse(p) == kContainerOk; ++n) {
        if (p.size > 0) (void)p.data[p.size - 1];
    }
}

// Targets in each reader's time units: the start, a little way in, far beyond the end.
template <typename Reader>
int Exercise(const std::string& path, std::initializer_list<int64_t> targets) {
    av_log_set_level(AV_LOG_QUIET);
    LimitLibavAllocations();  // as the program does at start-up
    {
        Reader reader;
        if (reader.Open(path) < 0) return 0;
        ReadForward(reader);
        for (int64_t target : targets) {
            reader.SeekToTime(target);
            ReadBackward(reader, kPacketsAfterSeek);
        }
    }
    Reader reverse;
    if (reverse.OpenReverse(path) >= 0) ReadBackward(reverse, kMaxPackets);
    return 0;
}

}  // namespace

int FuzzFlvInput(const uint8_t* data, size_t size) {
    std::string path = FuzzWriteFile(data, size, ".flv");
    MediaInfo info;
    ProbeFlvInfo(path, info);
    return Exercise<FlvDemuxer>(path, {0, 1000, int64_t(1) << 40});
}

int FuzzAviInput(const uint8_t* data, size_t size) {
    std::string path = FuzzWriteFile(data, size, ".avi");
    MediaInfo info;
    ProbeAviInfo(path, info);
    return Exercise<AviDemuxer>(path, {0, 25, int64_t(1) << 40});
}
