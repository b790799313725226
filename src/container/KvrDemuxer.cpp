#include "container/KvrDemuxer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "container/AmfMetadata.h"
#include "container/FileCodec.h"
#include "container/FlvMetadata.h"

namespace {

constexpr uint32_t kSyncMarker = 0x000001FF;
constexpr uint32_t kTagOverhead = 15;    // sync, type, size, timestamp, stream id
constexpr int64_t kUnitHeaderSize = 19;  // previous tag size and the tag overhead
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kSeekGranule = 1000000;  // the seek estimate is a multiple of this
constexpr uint8_t kVideoKeyFlags = 0x10;   // H.264 key frame: the only seek and window anchor
constexpr uint8_t kInfoFrame = 5;
constexpr uint8_t kCodecAvc = 7;
constexpr int kSoundFormat8kHz = 5;      // a sound format that always plays at 8000 Hz
constexpr int64_t kAvcPacketHeader = 4;  // AVC packet type and composition time
constexpr int64_t kNoTime = -1;
constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();

bool IsValidType(uint8_t type) {
    return type == kTagAudio || type == kTagVideo || type == kTagScript || type == kTagKvrData;
}

int64_t Seconds(int64_t micros) {
    return micros / kMicrosPerSecond;
}

int32_t StreamTypeOfTag(uint8_t type) {
    if (type == kTagAudio) return kKvrAudio;
    if (type == kTagVideo) return kKvrVideo;
    return kKvrData;
}

}  // namespace

KvrHeaderForm KvrHeaderFormFor(const std::string& path, size_t three_byte_from) {
    size_t slash = path.find_last_of("/\\");
    size_t length = slash == std::string::npos ? path.size() : path.size() - slash - 1;
    return length < three_byte_from ? KvrHeaderForm::kOneByte : KvrHeaderForm::kThreeByte;
}

bool KvrDemuxer::Open(const std::string& path) {
    Close();
    return stream_.Open(path);
}

void KvrDemuxer::Close() {
    stream_.Close();
    streams_.clear();
    counts_ = {};
    declared_ = {};
    file_ = {};
    buffer_.clear();
    buffer_.shrink_to_fit();
    window_ = {};
    reverse_window_done_ = false;
    seen_video_ = 0;
}

int KvrDemuxer::ReadHeader(KvrHeaderForm form, bool zero_declares_none) {
    stream_.Seek(4);  // signature and version are not examined
    uint8_t counts[3] = {};
    if (form == KvrHeaderForm::kOneByte) {
        uint8_t f = 0;
        if (!stream_.ReadU8(&f)) return kContainerInvalidData;
        if (f == 0 && !zero_declares_none) f = 0x91;
        counts[0] = f >> 5;
        counts[1] = (f >> 2) & 7;
        counts[2] = f & 3;
    } else if (stream_.Read(counts, 3) != 3) {
        return kContainerInvalidData;
    }
    uint32_t header_length = 0;
    if (!stream_.ReadU32(&header_length)) return kContainerInvalidData;
    declared_ = {counts[0], counts[1], counts[2]};
    CreateDeclaredStreams();
    file_.start_time = 0;
    stream_.Seek(header_length);
    return kContainerOk;
}

// Video ids 0..V-1, audio V..V+A-1, data from V+A; table slots already
// filled are kept.
void KvrDemuxer::CreateDeclaredStreams() {
    int32_t id = 0;
    for (int group = kKvrVideo; group <= kKvrData; ++group) {
        for (int i = 0; i < declared_[group]; ++i, ++id) {
            if (static_cast<size_t>(id) < streams_.size()) continue;
            if (streams_.size() >= kMaxStreams) return;
            KvrStream s;
            s.id = id;
            s.type = group;
            streams_.push_back(s);
            ++counts_[group];
        }
    }
}

const KvrStream* KvrDemuxer::FindStream(int32_t id) const {
    for (const auto& s : streams_) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

bool KvrDemuxer::ReadSyncAndType(Tag* tag) {
    tag->unit = stream_.Position();
    uint32_t marker = 0;
    if (!stream_.Skip(4) || !stream_.ReadU32(&marker)) return false;
    if (marker != kSyncMarker) return Resynchronise(marker, tag);
    return stream_.ReadU8(&tag->type);
}

// Scans for the sync marker followed by a valid tag type; the unit of the tag
// found starts four bytes before its marker.
bool KvrDemuxer::Resynchronise(uint32_t window, Tag* tag) {
    int have = 4;
    for (;;) {
        if (have >= 4 && window == kSyncMarker) {
            uint8_t type = 0;
            if (!stream_.ReadU8(&type)) return false;
            if (IsValidType(type)) {
                tag->type = type;
                tag->unit = stream_.Position() - 9;
                return true;
            }
            window = 0;
            have = 0;
            continue;
        }
        uint8_t byte = 0;
        if (!stream_.ReadU8(&byte)) return false;
        window = window << 8 | byte;
        ++have;
    }
}

bool KvrDemuxer::ReadTagAt(int64_t unit, Tag* tag) {
    stream_.Seek(unit + 4);
    uint32_t marker = 0;
    tag->unit = unit;
    if (!stream_.ReadU32(&marker) || marker != kSyncMarker || !stream_.ReadU8(&tag->type))
        return false;
    if (!ReadTagFields(stream_, tag)) return false;
    tag->data = unit + kUnitHeaderSize;
    return true;
}

// Steps to the unit before `unit` through its previous tag size. The tag
// there counts only when its sync marker is in place and its length matches
// that size. False at the start of the file.
bool KvrDemuxer::StepBack(int64_t unit, Tag* previous, bool* consider) {
    stream_.Seek(unit);
    uint32_t size = 0;
    if (!stream_.ReadU32(&size) || size == 0) return false;
    int64_t before = unit - static_cast<int64_t>(size) - 4;
    if (before < 0) return false;
    *consider = ReadTagAt(before, previous) && previous->data_size + kTagOverhead == size;
    previous->unit = before;
    return true;
}

bool KvrDemuxer::IsSeekKeyFrame(const Tag& tag) {
    if (tag.type != kTagVideo || tag.data_size < 1) return false;
    stream_.Seek(tag.data);
    uint8_t flags = 0;
    return stream_.ReadU8(&flags) && flags == kVideoKeyFlags;
}

bool KvrDemuxer::ReserveBuffer(size_t size) {
    if (size + kPacketPadding <= buffer_.size()) return true;
    try {
        buffer_.assign(std::max(size, kMinPacketCapacity) + kPacketPadding, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void KvrDemuxer::ParseScript(const Tag& tag) {
    if (!ReserveBuffer(tag.data_size)) return;
    size_t n = stream_.Read(buffer_.data(), tag.data_size);
    ParseMetadataTag(buffer_.data(), n, file_, streams_);
}

KvrStream* KvrDemuxer::StreamForTag(const Tag& tag) {
    for (auto& s : streams_) {
        if (s.id == static_cast<int32_t>(tag.stream_id)) return &s;
    }
    if (streams_.size() >= kMaxStreams) return nullptr;
    KvrStream s;
    s.id = static_cast<int32_t>(tag.stream_id);
    s.type = StreamTypeOfTag(tag.type);
    ++counts_[s.type];
    streams_.push_back(s);
    return &streams_.back();
}

void KvrDemuxer::ApplyAudioFlags(uint8_t flags, KvrStream& s) {
    if (s.channels == 0 || s.sample_rate == 0 || s.bits_per_sample == 0) {
        s.channels = (flags & 1) + 1;
        s.sample_rate = (44100 << ((flags >> 2) & 3)) >> 3;
        s.bits_per_sample = (flags & 2) ? 16 : 8;
    }
    if (s.codec != kFileCodecNone) return;
    const int format = flags >> 4;
    if (format == kSoundFormat8kHz) s.sample_rate = 8000;
    s.codec = FlvSoundFormatCodec(format, s.bits_per_sample);
}

// Reads the flags byte of a media tag and the size of its packet. Returns
// false, with the position at the end of the tag, when the tag gives none.
bool KvrDemuxer::ReadFlags(const Tag& tag, uint8_t* flags, int64_t* size) {
    const int64_t end = tag.data + tag.data_size;
    if (!stream_.ReadU8(flags)) return false;
    *size = tag.data_size - 1;
    if (tag.type == kTagVideo && (*flags >> 4) == kInfoFrame) {
        stream_.Seek(end);
        return false;
    }
    if (tag.type == kTagVideo && (*flags & 0x0F) == kCodecAvc) {
        // FLV-style AVC packet: its type and composition time are not payload.
        if (*size < kAvcPacketHeader) {
            stream_.Seek(end);
            return false;
        }
        stream_.Skip(kAvcPacketHeader);
        *size -= kAvcPacketHeader;
    }
    return *size > 0;
}

int KvrDemuxer::FillPacket(const Tag& tag, uint8_t flags, int64_t size, KvrPacket* packet) {
    if (!ReserveBuffer(static_cast<size_t>(size))) return kContainerNoMemory;
    packet->pos = stream_.Position();
    const size_t n = stream_.Read(buffer_.data(), static_cast<size_t>(size));
    if (n < 1) return kContainerReadError;
    std::memset(buffer_.data() + n, 0, kPacketPadding);
    packet->pts = packet->dts = tag.timestamp;
    packet->data = buffer_.data();
    packet->size = static_cast<int>(n);
    packet->stream_id = static_cast<int>(tag.stream_id);
    packet->key = tag.type == kTagAudio || (flags >> 4) == 1;
    return kContainerOk;
}

int KvrDemuxer::ReadPacket(KvrPacket* packet) {
    for (;;) {
        Tag tag;
        if (!ReadSyncAndType(&tag) || !ReadTagFields(stream_, &tag)) return kContainerEndOfStream;
        tag.data = stream_.Position();
        NoteVideoTag(tag);
        if (tag.data_size == 0) continue;
        const int64_t end = tag.data + tag.data_size;
        if (tag.type != kTagVideo && tag.type != kTagAudio && tag.type != kTagKvrData) {
            if (tag.type == kTagScript && tag.data_size >= kMinMetadataTag) ParseScript(tag);
            stream_.Seek(end);
            continue;
        }
        uint8_t flags = 0;
        int64_t size = 0;
        if (!ReadFlags(tag, &flags, &size)) {
            if (stream_.AtEnd()) return kContainerEndOfStream;
            continue;
        }
        KvrStream* s = StreamForTag(tag);
        if (!s) {
            stream_.Seek(end);
            continue;
        }
        if (tag.type == kTagAudio) ApplyAudioFlags(flags, *s);
        if (tag.type == kTagVideo) {
            const int codec = FlvVideoCodec(flags & 0x0F);
            if (codec != kFileCodecNone) s->codec = codec;
        }
        return FillPacket(tag, flags, size, packet);
    }
}

void KvrDemuxer::ReadLeadingMetadata() {
    for (;;) {
        Tag tag;
        if (!ReadSyncAndType(&tag) || !ReadTagFields(stream_, &tag)) return;
        tag.data = stream_.Position();
        if (tag.data_size == 0) return;
        if (tag.type != kTagScript) return;
        if (tag.data_size >= kMinMetadataTag) ParseScript(tag);
        stream_.Seek(tag.data + tag.data_size);
    }
}

bool KvrDemuxer::SeekToTime(int64_t target_us, int64_t size_hint, int64_t duration_us) {
    if (target_us < 0) return false;
    if (target_us == 0) {
        stream_.Seek(0);  // the next read resynchronises to the first tag
        return true;
    }
    const int64_t p0 = stream_.Position();
    const int64_t target_s = Seconds(target_us);
    const int64_t size = size_hint >= 1 ? size_hint : stream_.Size();
    if (size >= 1 && duration_us > target_us) {
        __int128 estimate = static_cast<__int128>(target_s) * size / duration_us;
        stream_.Seek(static_cast<int64_t>(estimate) * kSeekGranule);
    }
    Tag tag;
    if (!ReadSyncAndType(&tag) || !IsValidType(tag.type) || !ReadTagFields(stream_, &tag)) {
        stream_.Seek(p0);
        return false;
    }
    tag.data = stream_.Position();
    // Each walk falls back on the other where the key frame of the target's
    // second lies on the other side of the estimate (a tag of that very
    // second read first, or no key frame after the estimate).
    const int64_t second = Seconds(tag.timestamp);
    bool found = second >= target_s ? SeekBackward(tag, target_s) ||
                                          (second == target_s && SeekForward(tag, target_s))
                                    : SeekForward(tag, target_s) || SeekBackward(tag, target_s);
    if (!found) stream_.Seek(p0);
    return found;
}

// Walks back from `from` (itself a candidate) to the first video key frame at
// or before the target second.
bool KvrDemuxer::SeekBackward(const Tag& from, int64_t target_s) {
    Tag tag = from;
    bool consider = true;
    for (;;) {
        if (consider && Seconds(tag.timestamp) <= target_s && IsSeekKeyFrame(tag)) break;
        if (!StepBack(tag.unit, &tag, &consider)) return false;
    }
    // The channels' key frames of one second follow each other in the file:
    // land on the first of them, so that every channel starts with its own
    // key frame rather than with pictures that need an earlier one.
    const int64_t key_second = Seconds(tag.timestamp);
    int64_t first_key = tag.unit;
    while (StepBack(tag.unit, &tag, &consider)) {
        if (!consider) continue;
        if (Seconds(tag.timestamp) < key_second) break;
        if (IsSeekKeyFrame(tag)) first_key = tag.unit;
    }
    stream_.Seek(first_key);
    return true;
}

// Walks forward from `from` (itself a candidate) to the last key frame at or
// before the target second. At the end of the file the seek lands there,
// unless tags of the target second were seen and one of them is a key frame.
bool KvrDemuxer::SeekForward(const Tag& from, int64_t target_s) {
    int64_t last_key = IsSeekKeyFrame(from) ? from.unit : -1;
    int64_t last_key_second = Seconds(from.timestamp);
    bool reached = Seconds(from.timestamp) == target_s;
    stream_.Seek(from.data + from.data_size);
    for (;;) {
        Tag tag;
        if (!ReadSyncAndType(&tag) || (IsValidType(tag.type) && !ReadTagFields(stream_, &tag))) {
            stream_.Seek(reached && last_key >= 0 ? last_key : stream_.Size());
            return true;
        }
        if (!IsValidType(tag.type)) break;
        tag.data = stream_.Position();
        const int64_t second = Seconds(tag.timestamp);
        if (second > target_s) break;
        reached = reached || second == target_s;
        // The first key frame of the latest second with key frames, so that
        // every channel's key frame of that second is read.
        if (IsSeekKeyFrame(tag) && (last_key < 0 || second != last_key_second)) {
            last_key = tag.unit;
            last_key_second = second;
        }
        stream_.Seek(tag.data + tag.data_size);
    }
    if (last_key < 0) return false;
    stream_.Seek(last_key);
    return true;
}

// Scans backwards in chunks of the stream buffer's size for the last tag. A
// later chunk was already found empty, so each scan stops where it began.
bool KvrDemuxer::FindLastTag(Tag* last) {
    const int64_t chunk = static_cast<int64_t>(ByteStream::kBufferSize);
    int64_t limit = stream_.Size();
    int64_t start = std::max<int64_t>(stream_.Size() - chunk, 0);
    for (;;) {
        bool found = false;
        stream_.Seek(start);
        uint32_t window = 0;
        int have = 0;
        uint8_t byte = 0;
        while (stream_.Position() < limit && stream_.ReadU8(&byte)) {
            window = window << 8 | byte;
            if (++have < 4 || window != kSyncMarker) continue;
            int64_t sync = stream_.Position() - 4;
            uint8_t type = 0;
            Tag tag;
            have = 0;
            if (sync < 4 || !stream_.ReadU8(&type) || !IsValidType(type)) continue;
            if (!ReadTagSizeAndTime(stream_, &tag)) break;
            tag.type = type;
            tag.unit = sync - 4;
            *last = tag;
            found = true;
            stream_.Skip(3 + static_cast<int64_t>(tag.data_size));
        }
        if (found) return true;
        if (start == 0) return false;
        limit = std::min(start + 5, stream_.Size());  // a marker may straddle the old start
        start = std::max<int64_t>(start - chunk, 0);
    }
}

int KvrDemuxer::OpenReverse(KvrHeaderForm form) {
    window_ = {};
    reverse_window_done_ = false;
    seen_video_ = 0;
    int result = ReadHeader(form);
    if (result < 0) return result;
    ReadLeadingMetadata();
    Tag last;
    if (!FindLastTag(&last)) return kContainerEndOfStream;
    // Reverse play counts from the end: without a usable duration (none, or
    // a damaged one of 0 or less), the end is the last tag's time.
    if (!file_.has_duration || file_.duration_us <= 0) file_.duration_us = last.timestamp;
    stream_.Seek(last.unit);
    // The first window reaches to the end of the file and keeps every packet
    // after the last group's key frame, the last tag included.
    window_.highest = stream_.Size();
    window_.from.fill(kMaxTime);
    window_.to.fill(kMaxTime);
    return kContainerOk;
}

void KvrDemuxer::RestartReverseHere() {
    window_ = {};
    reverse_window_done_ = false;
    window_.highest = stream_.Position();
    window_.from.fill(kMaxTime);
    window_.to.fill(kMaxTime);
}

void KvrDemuxer::NoteVideoTag(const Tag& tag) {
    if (tag.type == kTagVideo && tag.stream_id < ReverseWindow::kStreams)
        seen_video_ |= static_cast<uint16_t>(1u << tag.stream_id);
}

bool KvrDemuxer::StepWindowBack() {
    if (window_.start != 0) stream_.Seek(window_.start);
    window_.end = window_.highest;
    window_.highest = 0;
    window_.start = kMaxTime;
    for (int s = 0; s < ReverseWindow::kStreams; ++s) {
        // A stream the last window had no group of keeps its bound.
        if (window_.from[s] != kNoTime) window_.to[s] = window_.from[s];
        window_.from[s] = kNoTime;
    }

    // The walk stops once every video stream 0-11 met in the file so far has a
    // key frame; streams a header declares but the file never carries do not
    // hold it up.
    uint16_t found = 0;
    int64_t unit = stream_.Position();
    int64_t last_found = -1;
    Tag tag;
    bool consider = false;
    while (unit >= 1 && StepBack(unit, &tag, &consider)) {
        unit = tag.unit;
        if (!consider) continue;
        NoteVideoTag(tag);
        if (tag.stream_id >= ReverseWindow::kStreams || !IsSeekKeyFrame(tag)) continue;
        window_.from[tag.stream_id] = tag.timestamp;
        window_.start = std::min(window_.start, unit);
        window_.highest = std::max(window_.highest, unit);
        last_found = unit;
        found |= static_cast<uint16_t>(1u << tag.stream_id);
        if ((found & seen_video_) == seen_video_) break;
    }
    if (last_found < 0) return false;
    stream_.Seek(last_found);
    return true;
}

int KvrDemuxer::ReadPacketReverse(KvrPacket* packet) {
    for (;;) {
        while (reverse_window_done_ || stream_.Position() < window_.start ||
               stream_.Position() >= window_.end) {
            if (!StepWindowBack()) return kContainerEndOfStream;
            reverse_window_done_ = false;
        }
        if (ReadPacket(packet) < 0) {
            reverse_window_done_ = true;
            continue;
        }
        // Only pictures of video streams 0-11 are bound to the window's groups.
        const int s = packet->stream_id;
        const KvrStream* stream = FindStream(s);
        if (s >= ReverseWindow::kStreams || !stream || stream->type != kKvrVideo)
            return kContainerOk;
        if (window_.from[s] == kNoTime || packet->pts < window_.from[s] ||
            packet->pts >= window_.to[s])
            continue;
        return kContainerOk;
    }
}

int ProbeKvrInfo(const std::string& path, KvrInfo* info, size_t max_streams,
                 size_t max_bus_number) {
    KvrDemuxer demuxer;
    if (!demuxer.Open(path)) return kContainerReadError;
    int result = demuxer.ReadHeader(KvrHeaderForm::kOneByte, true);
    if (result < 0) return result;
    demuxer.ReadLeadingMetadata();

    *info = {};
    const auto& file = demuxer.File();
    info->start_time = file.start_time;
    info->duration_us = file.duration_us;
    info->bus_number = file.bus_number.substr(0, max_bus_number > 0 ? max_bus_number - 1 : 0);
    const auto& streams = demuxer.Streams();
    const size_t video = std::min<size_t>(demuxer.DeclaredCounts()[kKvrVideo], streams.size());
    const size_t audio_end =
        std::min<size_t>(video + demuxer.DeclaredCounts()[kKvrAudio], streams.size());
    for (size_t i = 0; i < video; ++i) {
        const KvrStream& s = streams[i];
        if (i < max_streams)
            info->video.push_back({s.id, s.width, s.height, s.bit_rate, s.frame_rate});
        // Ids beyond the mask's 32 bits cannot be represented and are left out.
        if (s.id >= 0 && s.id < 32) info->channel_mask |= 1u << s.id;
    }
    for (size_t i = video; i < audio_end && i - video < max_streams; ++i)
        info->audio.push_back({streams[i].id, streams[i].bit_rate});
    return kContainerOk;
}
