#include "container/LibavDemuxer.h"

#include <algorithm>
#include <climits>
#include <cmath>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/mathematics.h>
#include <libavutil/parseutils.h>
}

namespace {

constexpr AVRational kMilliseconds{1, 1000};
constexpr int64_t kMicrosPerMs = 1000;
constexpr int64_t kMicrosPerSecond = 1000000;
// Reverse reading: how far before a window a seek first looks for the key
// picture that starts the previous group, and the most it looks back.
constexpr int64_t kFirstLookBackMs = 1;
constexpr int64_t kLongestLookBackMs = 600 * 1000;
// Stream formats without an index, whose seek by time lands near the target
// rather than on a key picture; a key picture is found again by its place.
constexpr char kByteSeekFormats[] = "mpegts,mpeg,mpegvideo,h264,hevc";
// Packets read after a reverse seek in search of the key picture that
// starts a group, at most.
constexpr int kMostPacketsToKey = 5000;

// "2024-01-01T12:00:00.000000Z" and the like; -1 when absent or unreadable.
int64_t CreationTimeOf(const AVDictionary* metadata) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, "creation_time", nullptr, 0);
    int64_t us = 0;
    if (!entry || av_parse_time(&us, entry->value, 0) < 0 || us <= 0) return -1;
    return us / kMicrosPerSecond;
}

int MapReadError(int err) {
    return err == AVERROR_EOF ? kContainerEndOfStream : kContainerReadError;
}

}  // namespace

LibavDemuxer::LibavDemuxer() = default;

LibavDemuxer::~LibavDemuxer() {
    Close();
}

int LibavDemuxer::Open(const std::string& path) {
    Close();
    // Only local files: the path is never taken as a URL of another protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&fmt_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        fmt_ = nullptr;
        return kContainerInvalidData;
    }
    if (avformat_find_stream_info(fmt_, nullptr) < 0) {
        Close();
        return kContainerInvalidData;
    }
    ChooseStreams();
    if (video_ < 0) {
        Close();
        return kContainerNoVideo;
    }
    pkt_ = av_packet_alloc();
    out_ = av_packet_alloc();
    if (!pkt_ || !out_ || !SetUpAnnexB()) {
        Close();
        return kContainerNoMemory;
    }
    duration_us_ = fmt_->duration != AV_NOPTS_VALUE ? fmt_->duration : 0;
    if (duration_us_ <= 0) {
        const AVStream* st = fmt_->streams[video_];
        if (st->duration != AV_NOPTS_VALUE)
            duration_us_ = av_rescale_q(st->duration, st->time_base, AVRational{1, 1000000});
    }
    creation_time_ = CreationTimeOf(fmt_->metadata);
    if (creation_time_ < 0) creation_time_ = CreationTimeOf(fmt_->streams[video_]->metadata);
    // Time 0 is the first picture's decode time: its presentation time less
    // the decoder's reorder delay (B-pictures are decoded ahead of it).
    AVStream* video = fmt_->streams[video_];
    const AVRational rate =
        video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
    frame_ts_ = rate.num > 0 && rate.den > 0
                    ? std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), video->time_base))
                    : 1;
    reorder_ts_ = int64_t{std::max(0, video->codecpar->video_delay)} * frame_ts_;
    int64_t first_ts = video->start_time != AV_NOPTS_VALUE
                           ? video->start_time - reorder_ts_
                           : av_rescale_q(fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time : 0,
                                          AVRational{1, 1000000}, video->time_base);
    if (avformat_index_get_entries_count(video) > 0)
        first_ts = std::min(first_ts, avformat_index_get_entry(video, 0)->timestamp);
    start_ms_ = av_rescale_q(first_ts, video->time_base, kMilliseconds);
    return kContainerOk;
}

void LibavDemuxer::Close() {
    av_bsf_free(&annexb_);
    av_packet_free(&pkt_);
    av_packet_free(&out_);
    if (fmt_) avformat_close_input(&fmt_);
    video_ = audio_ = -1;
    duration_us_ = 0;
    creation_time_ = -1;
    start_ms_ = 0;
    frame_ts_ = 1;
    reorder_ts_ = 0;
    last_dts_ = AV_NOPTS_VALUE;
    need_key_ = wait_key_ = false;
    from_ms_ = to_ms_ = -1;
}

void LibavDemuxer::ChooseStreams() {
    video_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audio_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, video_, nullptr, 0);
    if (video_ < 0) video_ = -1;
    if (audio_ < 0) audio_ = -1;
    for (unsigned i = 0; i < fmt_->nb_streams; ++i)
        if (int(i) != video_ && int(i) != audio_) fmt_->streams[i]->discard = AVDISCARD_ALL;
}

// H.264 whose extra data is an avcC record (first byte 1) carries length
// prefixes instead of start codes.
bool LibavDemuxer::SetUpAnnexB() {
    const AVCodecParameters* par = fmt_->streams[video_]->codecpar;
    if (par->codec_id != AV_CODEC_ID_H264 || par->extradata_size < 1 || par->extradata[0] != 1)
        return true;
    const AVBitStreamFilter* filter = av_bsf_get_by_name("h264_mp4toannexb");
    if (!filter || av_bsf_alloc(filter, &annexb_) < 0) return false;
    if (avcodec_parameters_copy(annexb_->par_in, par) < 0) return false;
    annexb_->time_base_in = fmt_->streams[video_]->time_base;
    return av_bsf_init(annexb_) >= 0;
}

const AVCodecParameters* LibavDemuxer::CodecParameters(int stream) const {
    if (!fmt_ || (stream != video_ && stream != audio_) || stream < 0) return nullptr;
    return fmt_->streams[stream]->codecpar;
}

int LibavDemuxer::FrameRate() const {
    if (!fmt_ || video_ < 0) return 0;
    const AVRational rate = fmt_->streams[video_]->avg_frame_rate;
    return rate.num > 0 && rate.den > 0 ? int(std::lround(av_q2d(rate))) : 0;
}

MediaStreamType LibavDemuxer::TypeOf(int stream) const {
    return stream == video_   ? MediaStreamType::kVideo
           : stream == audio_ ? MediaStreamType::kAudio
                              : MediaStreamType::kData;
}

int64_t LibavDemuxer::ToMs(int stream, int64_t ts) const {
    return av_rescale_q(ts, fmt_->streams[stream]->time_base, kMilliseconds) - start_ms_;
}

int64_t LibavDemuxer::FromMs(int stream, int64_t ms) const {
    return av_rescale_q(ms + start_ms_, kMilliseconds, fmt_->streams[stream]->time_base);
}

// Reads the next packet of a chosen stream into out_.
int LibavDemuxer::ReadRaw() {
    for (;;) {
        av_packet_unref(out_);
        if (annexb_ && av_bsf_receive_packet(annexb_, out_) == 0) return kContainerOk;
        av_packet_unref(pkt_);
        const int err = av_read_frame(fmt_, pkt_);
        if (err < 0) return MapReadError(err);
        if (pkt_->stream_index != video_ && pkt_->stream_index != audio_) continue;
        if (pkt_->stream_index == video_) FillDecodeTime(pkt_);
        if (pkt_->stream_index == video_ && annexb_) {
            if (av_bsf_send_packet(annexb_, pkt_) < 0) continue;  // a broken packet is dropped
            continue;
        }
        av_packet_move_ref(out_, pkt_);
        return kContainerOk;
    }
}

// Formats that store presentation times only (Matroska) leave the decode
// times to be made: a key picture is decoded the reorder delay before it is
// shown, every other picture one picture after the one before.
void LibavDemuxer::FillDecodeTime(AVPacket* packet) {
    if (packet->dts == AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE) {
        const int64_t step = packet->duration > 0 ? packet->duration : frame_ts_;
        const bool key = packet->flags & AV_PKT_FLAG_KEY;
        if (last_dts_ == AV_NOPTS_VALUE)
            packet->dts = key ? packet->pts - reorder_ts_ : packet->pts;
        else
            packet->dts =
                key ? std::max(last_dts_ + step, packet->pts - reorder_ts_) : last_dts_ + step;
    }
    if (packet->dts != AV_NOPTS_VALUE) last_dts_ = packet->dts;
}

void LibavDemuxer::Deliver(MediaPacket& packet, const AVPacket* from) const {
    const int stream = from->stream_index;
    const int64_t dts = from->dts != AV_NOPTS_VALUE ? from->dts : from->pts;
    const int64_t pts = from->pts != AV_NOPTS_VALUE ? from->pts : dts;
    packet.dts = dts == AV_NOPTS_VALUE ? 0 : std::max<int64_t>(0, ToMs(stream, dts));
    packet.pts = pts == AV_NOPTS_VALUE ? packet.dts : std::max<int64_t>(0, ToMs(stream, pts));
    packet.data = from->data;
    packet.size = from->size;
    packet.stream_id = stream;
    packet.key = stream != video_ || (from->flags & AV_PKT_FLAG_KEY) != 0;
    packet.pos = from->pos;
}

int LibavDemuxer::ReadPacket(MediaPacket& packet) {
    if (!fmt_) return kContainerReadError;
    for (;;) {
        const int err = ReadRaw();
        if (err < 0) return err;
        // After a seek the pictures start at a key picture (a coarse seek may
        // land between two).
        const bool video = out_->stream_index == video_;
        if (wait_key_ && !(video && (out_->flags & AV_PKT_FLAG_KEY))) continue;
        wait_key_ = false;
        Deliver(packet, out_);
        return kContainerOk;
    }
}

bool LibavDemuxer::ByteSeeks() const {
    return av_match_name(fmt_->iformat->name, kByteSeekFormats) != 0;
}

bool LibavDemuxer::SeekVideo(int64_t ms) {
    last_dts_ = AV_NOPTS_VALUE;
    if (annexb_) av_bsf_flush(annexb_);
    // The start of the file is its first byte for the formats whose seek by
    // time is coarse: it may land past the first key picture.
    if (ms <= 0 && ByteSeeks() && av_seek_frame(fmt_, -1, 0, AVSEEK_FLAG_BYTE) >= 0) return true;
    // Demuxers seek by presentation time: a picture decoded at `ms` is shown
    // the reorder delay later.
    const int64_t ts = FromMs(video_, std::max<int64_t>(0, ms)) + reorder_ts_;
    return av_seek_frame(fmt_, video_, ts, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool LibavDemuxer::SeekToMs(int64_t ms) {
    if (!fmt_ || ms < 0) return false;
    from_ms_ = to_ms_ = -1;
    wait_key_ = true;
    return SeekVideo(ms);
}

int LibavDemuxer::OpenReverse(const std::string& path) {
    const int err = Open(path);
    if (err < 0) return err;
    // The first window is the last group: from the last key picture to the
    // end of the file.
    to_ms_ = INT64_MAX;
    const int64_t end_ms = duration_us_ / kMicrosPerMs;
    for (int64_t back = 0; back <= kLongestLookBackMs; back = back ? back * 2 : kFirstLookBackMs) {
        const int64_t target = std::max<int64_t>(0, end_ms - back);
        KeyPicture key;
        if (LastKeyBefore(target, to_ms_, &key))
            return StartWindowAt(key) ? kContainerOk : kContainerReadError;
        if (target == 0) break;
    }
    return kContainerReadError;
}

// A seek lands on a key picture at or before the target where the format
// keeps an index, and somewhere near it where it does not (TS): reading on
// to the limit finds the last key picture before it either way.
bool LibavDemuxer::LastKeyBefore(int64_t target_ms, int64_t limit_ms, KeyPicture* key) {
    if (!SeekVideo(target_ms)) return false;
    bool found = false;
    for (int n = 0; n < kMostPacketsToKey && ReadRaw() == kContainerOk; ++n) {
        if (out_->stream_index != video_) continue;
        MediaPacket packet;
        Deliver(packet, out_);
        if (packet.dts >= limit_ms) break;
        if (!packet.key) continue;
        *key = {packet.dts, out_->pos};
        found = true;
    }
    return found;
}

// Positions the reading on the key picture that starts the window: by its
// place in the file for the stream formats whose seek by time is coarse,
// else by time (exact where the format keeps an index).
bool LibavDemuxer::StartWindowAt(const KeyPicture& key) {
    from_ms_ = key.ms;
    need_key_ = true;
    if (key.pos >= 0 && ByteSeeks()) {
        if (annexb_) av_bsf_flush(annexb_);
        last_dts_ = AV_NOPTS_VALUE;
        if (av_seek_frame(fmt_, -1, key.pos, AVSEEK_FLAG_BYTE) >= 0) return true;
    }
    return SeekVideo(key.ms);
}

// The previous group ends where the current one starts: its key picture is
// the last one before that start, looked for ever further back until found.
bool LibavDemuxer::StepWindowBack() {
    if (from_ms_ <= 0) return false;
    to_ms_ = from_ms_;
    for (int64_t back = kFirstLookBackMs; back <= kLongestLookBackMs; back *= 2) {
        const int64_t target = std::max<int64_t>(0, to_ms_ - back);
        KeyPicture key;
        if (LastKeyBefore(target, to_ms_, &key)) return StartWindowAt(key);
        if (target == 0) return false;
    }
    return false;
}

int LibavDemuxer::ReadPacketReverse(MediaPacket& packet) {
    if (!fmt_) return kContainerReadError;
    for (;;) {
        const int err = ReadRaw();
        bool window_done = err == kContainerEndOfStream;
        const bool video = err == kContainerOk && out_->stream_index == video_;
        if (err == kContainerOk) {
            Deliver(packet, out_);
            if (video && packet.dts >= to_ms_) window_done = true;
        }
        if (window_done) {
            if (!StepWindowBack()) return kContainerEndOfStream;
            continue;
        }
        if (err < 0) return err;
        // The window starts at its key picture; what comes before is dropped.
        if (need_key_) {
            if (!video || !packet.key || packet.dts < from_ms_) continue;
            need_key_ = false;
        }
        const int64_t t = video ? packet.dts : packet.pts;
        if (t >= from_ms_ && t < to_ms_) return kContainerOk;
    }
}

int ProbeMediaInfo(const std::string& path, MediaInfo& info, int64_t* creation_time) {
    LibavDemuxer demuxer;
    const int err = demuxer.Open(path);
    if (err < 0) return err;
    info = MediaInfo{};
    info.duration_us = demuxer.DurationUs();
    const AVCodecParameters* video = demuxer.CodecParameters(demuxer.VideoStream());
    const AVCodecParameters* audio = demuxer.CodecParameters(demuxer.AudioStream());
    MediaInfo::Video v;
    v.width = video->width;
    v.height = video->height;
    v.bit_rate = video->bit_rate;
    info.bit_rate = video->bit_rate;
    if (audio) {
        info.audio_bit_rates.push_back(audio->bit_rate);
        info.bit_rate = AddSaturating(info.bit_rate, audio->bit_rate);
    }
    v.frame_rate = demuxer.FrameRate();
    info.video.push_back(v);
    if (creation_time) *creation_time = demuxer.CreationTime();
    return kContainerOk;
}
