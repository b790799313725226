#include "catalogue/RecordingProber.h"

#include <algorithm>
#include <climits>

#include "container/AviDemuxer.h"
#include "container/FlvDemuxer.h"
#include "container/KvrDemuxer.h"
#include "container/LibavDemuxer.h"

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;

int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void CopyMediaInfo(const MediaInfo& info, ProbedRecording* out) {
    out->duration_seconds = info.duration_us / kMicrosPerSecond;
    const size_t videos = std::min<size_t>(info.video.size(), kParamChannels);
    for (size_t i = 0; i < videos; ++i) {
        out->params.width[i] = info.video[i].width;
        out->params.height[i] = info.video[i].height;
        out->params.bit_rate[i] = Clamp32(info.video[i].bit_rate);
        out->params.frame_rate[i] = info.video[i].frame_rate;
    }
    const size_t audios = std::min<size_t>(info.audio_bit_rates.size(), kParamChannels);
    for (size_t i = 0; i < audios; ++i)
        out->params.audio_bit_rate[i] = Clamp32(info.audio_bit_rates[i]);
}

// Video stream k of a KVR file fills channel k's element.
void CopyKvrInfo(const KvrInfo& info, ProbedRecording* out) {
    out->duration_seconds = info.duration_us / kMicrosPerSecond;
    out->car_number = info.bus_number;
    out->channel_mask = info.channel_mask;
    for (size_t i = 0; i < info.video.size(); ++i) {
        const KvrInfo::Video& video = info.video[i];
        const size_t k =
            video.id >= 0 && video.id < kParamChannels ? static_cast<size_t>(video.id) : i;
        if (k >= kParamChannels) continue;
        out->params.width[k] = video.width;
        out->params.height[k] = video.height;
        out->params.bit_rate[k] = video.bit_rate;
        out->params.frame_rate[k] = video.frame_rate;
    }
    for (size_t i = 0; i < info.audio.size(); ++i) {
        const KvrInfo::Audio& audio = info.audio[i];
        const size_t k =
            audio.id >= 0 && audio.id < kParamChannels ? static_cast<size_t>(audio.id) : i;
        if (k < kParamChannels) out->params.audio_bit_rate[k] = audio.bit_rate;
    }
}

class ReaderProber : public RecordingProber {
  public:
    bool Probe(RecordingContainer container, const std::string& path,
               ProbedRecording* out) override {
        MediaInfo info;
        switch (container) {
            case RecordingContainer::Avi:
                if (ProbeAviInfo(path, info) < 0) return false;
                CopyMediaInfo(info, out);
                return true;
            case RecordingContainer::Flv:
                if (ProbeFlvInfo(path, info) < 0) return false;
                CopyMediaInfo(info, out);
                return true;
            case RecordingContainer::Kvr: {
                KvrInfo kvr;
                if (ProbeKvrInfo(path, &kvr, kParamChannels, ScanRecord::kMaxCarNumber + 1) < 0)
                    return false;
                CopyKvrInfo(kvr, out);
                return true;
            }
        }
        return false;
    }

    bool ProbeAnyFile(const std::string& path, ProbedRecording* out) override {
        MediaInfo info;
        const int err = ProbeMediaInfo(path, info, &out->creation_time);
        if (err < 0) {
            out->failure = err == kContainerNoVideo ? ProbedRecording::Failure::kNoVideo
                                                    : ProbedRecording::Failure::kUnreadable;
            return false;
        }
        CopyMediaInfo(info, out);
        return true;
    }
};

}  // namespace

RecordingProber& ContainerProber() {
    static ReaderProber prober;
    return prober;
}
