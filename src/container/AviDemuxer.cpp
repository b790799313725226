/*
 * Reads an AVI file through libavformat and hands out its packets forwards, or group by group from
 * the end. Open fills streams_, picks the stream that seeking follows and allocates the packet
 * that ReadPacket reuses. Seeks and reverse steps choose an entry in the video stream's index,
 * move libavformat to its time and record it in reverse_. ReadPacketReverse then reads forwards
 * from there and drops what lies outside the recorded time range. The index helpers use fmt_ and
 * video_ unchecked, so their callers test both first.
 */
#include "container/AviDemuxer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

MediaStreamType TypeOf(const AVCodecParameters* par) {
    switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            return MediaStreamType::kVideo;
        case AVMEDIA_TYPE_AUDIO:
            return MediaStreamType::kAudio;
        default:  // "dats", "txts" and any other stream type carry records
            return MediaStreamType::kData;
    }
}

// Only a true end of file ends the stream normally; other libavformat codes become a read error.
int MapReadError(int err) {
    return err == AVERROR_EOF ? kContainerEndOfStream : kContainerReadError;
}

}  // namespace

AviDemuxer::AviDemuxer() = default;

AviDemuxer::~AviDemuxer() {
    Close();
}

int AviDemuxer::Open(const std::string& path) {
    Close();
    // The file is opened here without waiting and must be a regular file; the
    // demuxer then opens that same file through its descriptor, so that a
    // pipe or device put in its place cannot hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        return kContainerReadError;
    }
    // Opening the /proc name gives libavformat a descriptor of its own, so fd can be closed right
    // afterwards, whether the open worked or not.
    const std::string same_file = "file:/proc/self/fd/" + std::to_string(fd);
    const AVInputFormat* avi = av_find_input_format("avi");
    const int opened = avformat_open_input(&fmt_, same_file.c_str(), avi, nullptr);
    ::close(fd);
    if (opened < 0) {
        fmt_ = nullptr;
        return kContainerInvalidData;
    }
    pkt_ = av_packet_alloc();
    if (!pkt_) {
        Close();
        return kContainerNoMemory;
    }
    CollectStreams();
    return kContainerOk;
}

// Also works on a closed or half-open object, such as after a failed packet allocation, and puts
// every field back to its starting value.
void AviDemuxer::Close() {
    av_packet_free(&pkt_);
    if (fmt_) avformat_close_input(&fmt_);
    streams_.clear();
    video_ = -1;
    duration_us_ = 0;
    reverse_ = ReverseState{};
}

// Keeps streams_[i] equal to libavformat's stream i, so that a packet's stream_id can be used as a
// subscript.
void AviDemuxer::CollectStreams() {
    int64_t longest = 0;
    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
        const AVStream* st = fmt_->streams[i];
        const AVCodecParameters* par = st->codecpar;
        AviStream s;
        s.index = static_cast<int>(i);
        s.type = TypeOf(par);
        s.codec_id = par->codec_id;
        s.time_base_num = st->time_base.num;
        s.time_base_den = st->time_base.den;
        s.width = par->width;
        s.height = par->height;
        s.sample_rate = par->sample_rate;
        s.channels = par->ch_layout.nb_channels;
        s.bit_rate = par->bit_rate;
        s.duration = st->duration == AV_NOPTS_VALUE ? 0 : st->duration;
        streams_.push_back(s);
        // 250 units at 1/25 s give 10,000,000 us; an unknown length counts as 0.
        int64_t us = av_rescale_q(s.duration, st->time_base, kMicroseconds);
        // Seeking follows the first video stream; later ones are still listed.
        if (s.type == MediaStreamType::kVideo && video_ < 0) {
            video_ = s.index;
            duration_us_ = us;
        }
        longest = std::max(longest, us);
    }
    // Applies without a video stream, and also when the video header gives no length.
    if (duration_us_ <= 0) duration_us_ = longest;
}

const AVCodecParameters* AviDemuxer::CodecParameters(int stream) const {
    if (!fmt_ || stream < 0 || stream >= int(fmt_->nb_streams)) return nullptr;
    return fmt_->streams[stream]->codecpar;
}

int64_t AviDemuxer::ToMicroseconds(int stream, int64_t ts) const {
    if (stream < 0 || stream >= static_cast<int>(streams_.size())) return 0;
    const AviStream& s = streams_[stream];
    return av_rescale_q(ts, AVRational{s.time_base_num, s.time_base_den}, kMicroseconds);
}

// packet.data points into pkt_, so it is valid only until the next ReadPacket or Close.
int AviDemuxer::ReadPacket(MediaPacket& packet) {
    if (!fmt_) return kContainerReadError;
    av_packet_unref(pkt_);
    int err = av_read_frame(fmt_, pkt_);
    if (err < 0) return MapReadError(err);
    // A missing dts falls back to pts, then to 0, and a missing pts takes that result. With dts 40
    // and no pts, both become 40.
    int64_t ts = pkt_->dts != AV_NOPTS_VALUE ? pkt_->dts : pkt_->pts;
    if (ts == AV_NOPTS_VALUE) ts = 0;
    packet.dts = ts;
    packet.pts = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : ts;
    packet.data = pkt_->data;
    packet.size = pkt_->size;
    packet.stream_id = pkt_->stream_index;
    packet.key = (pkt_->flags & AV_PKT_FLAG_KEY) != 0;
    packet.pos = pkt_->pos;
    return kContainerOk;
}

// Index helpers. They work on the video stream's index as the demuxer loaded it.

int AviDemuxer::NearestKeyEntry(int64_t target) const {
    AVStream* st = fmt_->streams[video_];
    int count = avformat_index_get_entries_count(st);
    int before = -1;
    int after = -1;
    // Entries are in time order, so the first key frame past the target ends the scan. With keys
    // at 0, 50 and 100, target 70 gives 50 (20 away against 30), 75 is a tie and also gives 50,
    // and 80 gives 100.
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!(e->flags & AVINDEX_KEYFRAME)) continue;
        if (e->timestamp <= target) {
            before = i;
        } else {
            after = i;
            break;
        }
    }
    // With key frames on one side only, that side wins; with none, both are -1 and so is the
    // result.
    if (before < 0 || after < 0) return before < 0 ? after : before;
    int64_t to_before = target - avformat_index_get_entry(st, before)->timestamp;
    int64_t to_after = avformat_index_get_entry(st, after)->timestamp - target;
    return to_after < to_before ? after : before;
}

// The entry passed in is excluded, so a window's own key entry yields the key frame of the group
// in front of it.
int AviDemuxer::PreviousKeyEntry(int before) const {
    AVStream* st = fmt_->streams[video_];
    for (int i = before - 1; i >= 0; --i) {
        if (avformat_index_get_entry(st, i)->flags & AVINDEX_KEYFRAME) return i;
    }
    return -1;
}

int AviDemuxer::EntryAtOrAfter(int64_t ts) const {
    AVStream* st = fmt_->streams[video_];
    int count = avformat_index_get_entries_count(st);
    for (int i = 0; i < count; ++i) {
        if (avformat_index_get_entry(st, i)->timestamp >= ts) return i;
    }
    return count;
}

// Sets every stream's read cursor to the index entries of the entry's time,
// as the demuxer's own seek does.
bool AviDemuxer::PositionAtEntry(int entry) {
    AVStream* st = fmt_->streams[video_];
    const AVIndexEntry* e = avformat_index_get_entry(st, entry);
    // Callers pass a key entry, so the backward seek lands on that very entry.
    return e && av_seek_frame(fmt_, video_, e->timestamp, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool AviDemuxer::SeekToTime(int64_t target) {
    if (!fmt_ || video_ < 0 || target < 0) return false;
    int entry = NearestKeyEntry(target);
    if (entry < 0 || !PositionAtEntry(entry)) return false;
    const AVIndexEntry* e = avformat_index_get_entry(fmt_->streams[video_], entry);
    // Equal ends make the window empty: ReadPacketReverse after a seek steps back at once and
    // delivers the group before this key frame, while ReadPacket goes forward from it.
    reverse_.window_start = reverse_.window_end = e->pos;
    reverse_.from_time = reverse_.to_time = e->timestamp;
    reverse_.entry = entry;
    return true;
}

int AviDemuxer::OpenReverse(const std::string& path) {
    int err = Open(path);
    if (err < 0) return err;
    if (video_ < 0) return kContainerInvalidData;
    AVStream* st = fmt_->streams[video_];
    int count = avformat_index_get_entries_count(st);
    if (count <= 0) return kContainerInvalidData;
    // No key frame lies after the last entry, so the nearest one is the last key frame of the
    // file.
    if (!SeekToTime(avformat_index_get_entry(st, count - 1)->timestamp)) return kContainerReadError;
    // The first window runs to the end of the file, so that the last group of
    // pictures is complete, last frame included.
    reverse_.window_end = INT64_MAX;
    // No packet time reaches this bound, so only the end of the file finishes the first window.
    reverse_.to_time = INT64_MAX;
    return kContainerOk;
}

// The old start becomes the new end, so neighbouring windows meet without gap or overlap. With key
// frames at 0, 50 and 100 the time ranges are [100, end), [50, 100) and [0, 50).
bool AviDemuxer::StepWindowBack() {
    if (!fmt_ || video_ < 0) return false;
    if (reverse_.entry < 0) reverse_.entry = EntryAtOrAfter(reverse_.to_time);
    reverse_.window_end = reverse_.window_start;
    reverse_.to_time = reverse_.from_time;
    // Stays -1 when no earlier key frame is found, which makes InWindow refuse every packet.
    reverse_.from_time = -1;
    int key = PreviousKeyEntry(reverse_.entry);
    if (key < 0 || !PositionAtEntry(key)) return false;
    const AVIndexEntry* e = avformat_index_get_entry(fmt_->streams[video_], key);
    reverse_.entry = key;
    reverse_.window_start = e->pos;
    reverse_.from_time = e->timestamp;
    return true;
}

// The bounds are in the video time base, so other streams are converted first: audio time 16000 at
// 1/8000 s is 2 s, or 50 at 1/25 s. The upper bound is excluded because that key frame belongs to
// the later window.
bool AviDemuxer::InWindow(const MediaPacket& packet) const {
    if (reverse_.from_time < 0) return false;
    int64_t t = packet.dts;
    if (packet.stream_id != video_) {
        const AVStream* own = fmt_->streams[packet.stream_id];
        t = av_rescale_q(t, own->time_base, fmt_->streams[video_]->time_base);
    }
    return t >= reverse_.from_time && t < reverse_.to_time;
}

// Windows go backwards, but packets inside one come in forward order. Only the end of the file or
// a video packet at or past to_time finishes a window; packets of other streams never do.
int AviDemuxer::ReadPacketReverse(MediaPacket& packet) {
    if (!fmt_ || video_ < 0) return kContainerReadError;
    for (;;) {
        int err = ReadPacket(packet);
        bool window_done =
            err == kContainerEndOfStream ||
            (err == kContainerOk && packet.stream_id == video_ && packet.dts >= reverse_.to_time);
        if (window_done) {
            if (!StepWindowBack()) return kContainerEndOfStream;
            continue;
        }
        if (err < 0) return err;
        if (InWindow(packet)) return kContainerOk;
    }
}

int ProbeAviInfo(const std::string& path, MediaInfo& info) {
    AviDemuxer avi;
    int err = avi.Open(path);
    if (err < 0) return err;
    // Reset only after a successful open, so a failed probe leaves the caller's info as it was.
    info = MediaInfo{};
    info.duration_us = avi.DurationUs();
    for (const AviStream& s : avi.Streams()) {
        // Data streams count towards the total too, though they get no entry of their own below.
        info.bit_rate = AddSaturating(info.bit_rate, s.bit_rate);
        if (s.type == MediaStreamType::kVideo) {
            info.video.push_back({s.width, s.height, s.bit_rate, s.time_base_den});
        } else if (s.type == MediaStreamType::kAudio) {
            info.audio_bit_rates.push_back(s.bit_rate);
        }
    }
    return kContainerOk;
}
