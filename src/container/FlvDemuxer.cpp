#include "container/FlvDemuxer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "container/Amf0.h"
#include "container/FileCodec.h"
#include "container/FlvMetadata.h"
#include "container/TagHeader.h"

namespace {

constexpr int kTagHeaderSize = 1 + kTagFieldsSize;  // type byte, then the shared fields
constexpr int kFrameTypeInfo = 5;  // video (and data) tags of this frame type are skipped
constexpr int kFlvCodecH264 = 7;
constexpr int kAvcSequenceHeader = 0;
constexpr int kAvcNalUnits = 1;
constexpr int kSoundFormatAac = 10;
constexpr size_t kPacketPadding = 64;  // zero bytes behind packet data, as decoders expect
constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

uint32_t Be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

bool StartsWithStartCode(const uint8_t* p, size_t n) {
    return (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) ||
           (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
}

}  // namespace

FlvDemuxer::FlvDemuxer() = default;

FlvDemuxer::~FlvDemuxer() {
    Close();
}

void FlvDemuxer::Close() {
    stream_.Close();
    streams_.clear();
    duration_us_ = 0;
    file_size_ = first_unit_ = pos_ = 0;
    parameter_sets_.clear();
    nal_length_size_ = 4;
    reverse_ = ReverseState{};
}

int FlvDemuxer::Open(const std::string& path) {
    Close();
    if (!stream_.Open(path)) return kContainerReadError;
    uint8_t header[9];
    if (stream_.Read(header, sizeof header) != sizeof header ||
        std::memcmp(header, "FLV", 3) != 0) {
        Close();
        return kContainerInvalidData;
    }
    int flags = header[4];
    if (flags == 0) flags = 0x05;  // 0 stands for video and audio
    if (flags & 0x01) StreamFor(kVideoId, MediaStreamType::kVideo);
    if (flags & 0x04) StreamFor(kAudioId, MediaStreamType::kAudio);
    file_size_ = stream_.Size();
    first_unit_ = pos_ = std::max<uint32_t>(Be(header + 5, 4), 9);
    TakeOpeningMetadata();
    return kContainerOk;
}

// The script tag that opens the file holds its duration and picture size:
// taken in at the open, they are known before the first packet is read (a
// seek asked for then needs the duration). The first read passes the tag
// again, which changes nothing.
void FlvDemuxer::TakeOpeningMetadata() {
    Tag tag;
    if (!ReadTagAt(pos_, tag) || tag.type != kTagScript || tag.size == 0 || tag.Next() > file_size_)
        return;
    stream_.Seek(tag.unit + 4 + kTagHeaderSize + 1);  // the flags byte was read with the header
    if (ReadData(tag.size - 1)) HandleScript(tag);
}

const FlvStream* FlvDemuxer::Stream(int id) const {
    for (const FlvStream& s : streams_) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

FlvStream& FlvDemuxer::StreamFor(int id, MediaStreamType type) {
    for (FlvStream& s : streams_) {
        if (s.id == id) return s;
    }
    FlvStream s;
    s.id = id;
    s.type = type;
    streams_.push_back(s);
    return streams_.back();
}

// Tag access. Every read is bounded by the file: a header that does not fit
// before the end of the file is not a tag.

bool FlvDemuxer::ReadTagAt(int64_t unit, Tag& tag) {
    if (unit < first_unit_ || unit + 4 + kTagHeaderSize > file_size_) return false;
    stream_.Seek(unit + 4);
    uint8_t type = 0;
    TagFields fields;
    if (!stream_.ReadU8(&type) || !ReadTagFields(stream_, &fields)) return false;
    tag.unit = unit;
    tag.type = type & 0x1F;
    tag.size = fields.data_size;
    tag.time = fields.timestamp;
    tag.flags = tag.avc_packet = -1;
    uint8_t byte = 0;
    if (tag.size > 0 && stream_.ReadU8(&byte)) tag.flags = byte;
    if (tag.type == kTagVideo && tag.size > 1 && stream_.ReadU8(&byte)) tag.avc_packet = byte;
    return true;
}

// The tag before `tag`, found through the previous tag size in tag's unit and
// accepted only when that size equals the earlier tag's data size + 11.
bool FlvDemuxer::PreviousTag(const Tag& tag, Tag& previous) {
    stream_.Seek(tag.unit);
    uint32_t length = 0;
    if (!stream_.ReadU32(&length)) return false;
    int64_t unit = tag.unit - int64_t(length) - 4;
    if (length < kTagHeaderSize || unit < first_unit_) return false;
    return ReadTagAt(unit, previous) && previous.size + kTagHeaderSize == length;
}

bool FlvDemuxer::FindVideoTag(int64_t from, Tag& tag) {
    for (int64_t unit = from; ReadTagAt(unit, tag); unit = tag.Next()) {
        if (tag.type == kTagVideo) return true;
    }
    return false;
}

// Walks back from `start` (itself included) to the first video key frame whose
// time is at or before limit_time.
bool FlvDemuxer::KeyAtOrBefore(const Tag& start, int64_t limit_time, Tag& key) {
    Tag t = start;
    for (;;) {
        if (t.IsVideoKey() && t.time <= limit_time) {
            key = t;
            return true;
        }
        Tag prev;
        if (!PreviousTag(t, prev)) return false;
        t = prev;
    }
}

// The first video key frame after `start`.
bool FlvDemuxer::NextKey(const Tag& start, Tag& key) {
    for (int64_t unit = start.Next(); ReadTagAt(unit, key); unit = key.Next()) {
        if (key.IsVideoKey()) return true;
    }
    return false;
}

bool FlvDemuxer::ReadData(uint32_t count) {
    data_.resize(count);
    return stream_.Read(data_.data(), count) == count;
}

int FlvDemuxer::ReadPacket(MediaPacket& packet) {
    if (!IsOpen()) return kContainerReadError;
    for (;;) {
        Tag tag;
        if (!ReadTagAt(pos_, tag)) return kContainerEndOfStream;
        if (tag.Next() > file_size_) return kContainerEndOfStream;  // cut off inside the tag
        pos_ = tag.Next();
        if (tag.size == 0) continue;
        if (tag.type != kTagAudio && tag.type != kTagVideo && tag.type != kTagFlvData &&
            tag.type != kTagScript) {
            continue;
        }
        // The flags byte was read with the header; the rest follows.
        stream_.Seek(tag.unit + 4 + kTagHeaderSize + 1);
        if (!ReadData(tag.size - 1)) return kContainerReadError;
        int got = 0;
        switch (tag.type) {
            case kTagVideo:
                got = HandleVideo(tag, packet);
                break;
            case kTagAudio:
                got = HandleAudio(tag, packet);
                break;
            case kTagFlvData:
                got = HandleData(tag, packet);
                break;
            default:
                HandleScript(tag);
                break;
        }
        if (got) return kContainerOk;
    }
}

void FlvDemuxer::Deliver(const Tag& tag, int stream, const uint8_t* data, size_t size,
                         MediaPacket& packet) {
    if (data != packet_.data()) packet_.assign(data, data + size);
    packet_.resize(size + kPacketPadding, 0);
    packet.data = packet_.data();
    packet.size = static_cast<int>(size);
    packet.stream_id = stream;
    packet.dts = packet.pts = tag.time;
    packet.key = true;
    packet.pos = tag.unit;
}

int FlvDemuxer::HandleVideo(const Tag& tag, MediaPacket& packet) {
    int frame_type = tag.flags >> 4;
    if (frame_type == kFrameTypeInfo) return 0;
    FlvStream& video = StreamFor(kVideoId, MediaStreamType::kVideo);
    bool key = frame_type == 1;
    int codec = tag.flags & 0x0F;
    if (codec == 2 && video.codec == 0) video.codec = kFileCodecFlv1;
    if (codec != kFlvCodecH264) {
        if (data_.empty()) return 0;
        Deliver(tag, kVideoId, data_.data(), data_.size(), packet);
        packet.key = key;
        return 1;
    }
    if (video.codec == 0) video.codec = kFileCodecH264;
    if (data_.size() < 4) return 0;
    int packet_type = data_[0];
    int32_t composition = static_cast<int32_t>(Be(&data_[1], 3) << 8) >> 8;  // signed 24 bits
    const uint8_t* payload = data_.data() + 4;
    size_t size = data_.size() - 4;
    if (packet_type == kAvcSequenceHeader) {
        SetAvcConfig(payload, size, video);
        return 0;
    }
    if (packet_type != kAvcNalUnits || size == 0) return 0;
    if (AvccToAnnexB(payload, size, key)) {
        Deliver(tag, kVideoId, packet_.data(), packet_.size(), packet);
    } else {
        Deliver(tag, kVideoId, payload, size, packet);  // not length-prefixed: as written
    }
    packet.key = key;
    packet.pts = tag.time + composition;
    return 1;
}

// Keeps the AVC sequence header as the stream's extra data and takes from it
// the NAL length size and the parameter sets in Annex B form.
void FlvDemuxer::SetAvcConfig(const uint8_t* data, size_t size, FlvStream& video) {
    video.extra_data.assign(data, data + size);
    parameter_sets_.clear();
    if (size < 7 || data[0] != 1) return;
    nal_length_size_ = (data[4] & 3) + 1;
    size_t at = 5;
    for (int list = 0; list < 2 && at < size; ++list) {
        int count = list == 0 ? (data[at] & 0x1F) : data[at];
        ++at;
        for (int i = 0; i < count && at + 2 <= size; ++i) {
            size_t n = Be(data + at, 2);
            at += 2;
            if (at + n > size) return;
            parameter_sets_.insert(parameter_sets_.end(), kStartCode, kStartCode + 4);
            parameter_sets_.insert(parameter_sets_.end(), data + at, data + at + n);
            at += n;
        }
    }
}

// Length-prefixed NAL units into packet_ as Annex B, the parameter sets first
// on a key frame. False when the lengths do not tile the payload. Units that
// already begin with a start code are copied as they are.
bool FlvDemuxer::AvccToAnnexB(const uint8_t* data, size_t size, bool key) {
    packet_.clear();
    if (key) packet_ = parameter_sets_;
    size_t at = 0;
    while (at < size) {
        if (at + nal_length_size_ > size) return false;
        size_t n = Be(data + at, nal_length_size_);
        at += nal_length_size_;
        if (n > size - at) return false;
        if (!StartsWithStartCode(data + at, n)) {
            packet_.insert(packet_.end(), kStartCode, kStartCode + 4);
        }
        packet_.insert(packet_.end(), data + at, data + at + n);
        at += n;
    }
    return true;
}

int FlvDemuxer::HandleAudio(const Tag& tag, MediaPacket& packet) {
    FlvStream& audio = StreamFor(kAudioId, MediaStreamType::kAudio);
    int flags = tag.flags;
    int format = flags >> 4;
    // The sound flags fill in what the metadata left unset.
    if (audio.channels == 0) audio.channels = (flags & 1) + 1;
    if (audio.sample_rate == 0) audio.sample_rate = (44100 << ((flags >> 2) & 3)) >> 3;
    if (audio.bits_per_sample == 0) audio.bits_per_sample = (flags & 2) ? 16 : 8;
    if (audio.codec == 0) audio.codec = FlvSoundFormatCodec(format, audio.bits_per_sample);
    const uint8_t* payload = data_.data();
    size_t size = data_.size();
    if (format == kSoundFormatAac) {
        if (size < 1) return 0;
        if (payload[0] == 0) {
            audio.extra_data.assign(payload + 1, payload + size);
            return 0;
        }
        ++payload;
        --size;
    }
    if (size == 0) return 0;
    Deliver(tag, kAudioId, payload, size, packet);
    return 1;
}

// Data tags: a flags byte read like a video one, then the record.
int FlvDemuxer::HandleData(const Tag& tag, MediaPacket& packet) {
    if ((tag.flags >> 4) == kFrameTypeInfo) return 0;
    FlvStream& data = StreamFor(kDataId, MediaStreamType::kData);
    if (data.codec == 0) data.codec = tag.flags & 0x0F;
    if (data_.empty()) return 0;
    Deliver(tag, kDataId, data_.data(), data_.size(), packet);
    return 1;
}

void FlvDemuxer::HandleScript(const Tag& tag) {
    // The flags byte read with the header is the first byte of the script data.
    std::vector<uint8_t> script;
    script.reserve(tag.size);
    script.push_back(static_cast<uint8_t>(tag.flags));
    script.insert(script.end(), data_.begin(), data_.end());
    FlvMetadata meta;
    if (!ParseFlvMetadata(script.data(), script.size(), meta)) return;
    if (meta.duration > 0) duration_us_ = AmfToInt64(meta.duration * 1000000.0);
    for (FlvStream& s : streams_) {
        if (s.type == MediaStreamType::kVideo) ApplyFlvVideoMetadata(meta, s);
        if (s.type == MediaStreamType::kAudio) ApplyFlvAudioMetadata(meta, s);
    }
}

// Seeking.

bool FlvDemuxer::SeekToTime(int64_t target) {
    if (!IsOpen() || target < 0) return false;
    Tag tag;
    // At the end of the file the walk starts from the last video tag.
    if (!FindVideoTag(pos_, tag) && !FindLastVideoTag(tag)) return false;
    bool have_before = false, have_after = false;
    Tag before, after;
    if (tag.time >= target) {
        // Backward: the key frame at or before the target ends the walk; the
        // last key frame after it seen on the way is the other bracket.
        for (Tag t = tag;;) {
            if (t.IsVideoKey()) {
                if (t.time <= target) {
                    before = t;
                    have_before = true;
                    break;
                }
                after = t;
                have_after = true;
            }
            Tag prev;
            if (!PreviousTag(t, prev)) break;
            t = prev;
        }
    } else {
        for (Tag t = tag; ReadTagAt(t.unit, t); t.unit = t.Next()) {
            if (!t.IsVideoKey()) continue;
            if (t.time <= target) {
                before = t;
                have_before = true;
            } else {
                after = t;
                have_after = true;
                break;
            }
        }
    }
    // A bracket that lies beyond where the walk started: behind it for the
    // forward walk, ahead of it for the backward walk.
    bool backward = tag.time >= target;
    if (!backward && !have_before) have_before = KeyAtOrBefore(tag, target, before);
    if (backward && !have_after) have_after = NextKey(tag, after);
    if (!have_before && !have_after) return false;
    // The nearer bracket; at equal distance the backward walk keeps the
    // earlier and the forward walk the later key frame.
    const Tag* chosen = have_before ? &before : &after;
    if (have_before && have_after) {
        int64_t to_before = target - before.time;
        int64_t to_after = after.time - target;
        chosen = (to_after < to_before || (!backward && to_after == to_before)) ? &after : &before;
    }
    pos_ = chosen->unit;
    reverse_.window_start = reverse_.window_end = chosen->unit;
    reverse_.from_time = reverse_.to_time = chosen->time;
    return true;
}

// Reverse reading.

// The last video tag with data: back through the previous tag sizes from the
// end of the file; when the file does not end on a complete tag (a cut-off
// recording), forward over all tags.
bool FlvDemuxer::FindLastVideoTag(Tag& last) {
    uint32_t length = 0;
    stream_.Seek(file_size_ - 4);
    if (file_size_ >= first_unit_ + 4 + kTagHeaderSize + 4 && stream_.ReadU32(&length)) {
        Tag t;
        if (length >= kTagHeaderSize && ReadTagAt(file_size_ - 4 - int64_t(length) - 4, t) &&
            t.size + kTagHeaderSize == length) {
            for (;;) {
                if (t.type == kTagVideo && t.size > 0) {
                    last = t;
                    return true;
                }
                Tag prev;
                if (!PreviousTag(t, prev)) break;
                t = prev;
            }
        }
    }
    bool found = false;
    Tag t;
    for (int64_t unit = first_unit_; ReadTagAt(unit, t) && t.Next() <= file_size_;
         unit = t.Next()) {
        if (t.type == kTagVideo && t.size > 0) {
            last = t;
            found = true;
        }
    }
    return found;
}

int FlvDemuxer::OpenReverse(const std::string& path) {
    int err = Open(path);
    if (err < 0) return err;
    MediaPacket first;
    ReadPacket(first);  // passes the metadata
    Tag last, key;
    if (!FindLastVideoTag(last) || !KeyAtOrBefore(last, last.time, key)) {
        return kContainerInvalidData;
    }
    // The first window runs to the end of the file, so that the last group of
    // pictures is complete, last frame included.
    reverse_.window_start = key.unit;
    reverse_.window_end = INT64_MAX;
    reverse_.from_time = key.time;
    reverse_.to_time = INT64_MAX;
    pos_ = key.unit;
    return kContainerOk;
}

bool FlvDemuxer::StepWindowBack() {
    if (!IsOpen()) return false;
    int64_t start =
        reverse_.window_end == 0 && reverse_.window_start == 0 ? pos_ : reverse_.window_start;
    reverse_.window_end = start;
    reverse_.to_time = reverse_.from_time;
    reverse_.from_time = -1;
    Tag at, prev, key;
    if (!ReadTagAt(start, at) || !PreviousTag(at, prev) || !KeyAtOrBefore(prev, INT64_MAX, key)) {
        // A window at the end of the file has no tag at its start; walk back
        // from the last tag instead.
        if (start < file_size_ || !FindLastVideoTag(prev) || !KeyAtOrBefore(prev, INT64_MAX, key)) {
            return false;
        }
    }
    reverse_.window_start = key.unit;
    reverse_.from_time = key.time;
    pos_ = key.unit;
    return true;
}

int FlvDemuxer::ReadPacketReverse(MediaPacket& packet) {
    if (!IsOpen()) return kContainerReadError;
    for (;;) {
        while (pos_ < reverse_.window_start || pos_ >= reverse_.window_end || pos_ >= file_size_) {
            if (!StepWindowBack()) return kContainerEndOfStream;
        }
        int err = ReadPacket(packet);
        if (err == kContainerEndOfStream) {
            pos_ = file_size_;
            continue;
        }
        if (err < 0) return err;
        if (reverse_.from_time >= 0 && packet.dts >= reverse_.from_time &&
            packet.dts < reverse_.to_time) {
            return kContainerOk;
        }
    }
}

int ProbeFlvInfo(const std::string& path, MediaInfo& info) {
    FlvDemuxer flv;
    int err = flv.Open(path);
    if (err < 0) return err;
    MediaPacket first;
    flv.ReadPacket(first);
    info = MediaInfo{};
    info.duration_us = flv.DurationUs();
    for (const FlvStream& s : flv.Streams()) {
        info.bit_rate = AddSaturating(info.bit_rate, s.bit_rate);
        if (s.type == MediaStreamType::kVideo) {
            info.video.push_back({s.width, s.height, s.bit_rate, AmfToInt32(s.frame_rate)});
        } else if (s.type == MediaStreamType::kAudio) {
            info.audio_bit_rates.push_back(s.bit_rate);
        }
    }
    return kContainerOk;
}
