/*
 * Turns the body of an FLV script tag into stream properties in two steps. ParseFlvMetadata walks
 * the AMF0 entries and stores the numbers it knows in an FlvMetadata; the two Apply functions then
 * copy them into an FlvStream, converting units, rounded rates and codec numbers on the way. A key
 * that was absent is still negative and fails the range checks there, so the stream keeps the
 * value it had.
 */
#include "container/FlvMetadata.h"

#include <string_view>

#include "container/Amf0.h"
#include "container/FileCodec.h"
#include "container/FlvDemuxer.h"

namespace {

// Exact, case-sensitive lookup. The result points into m, so writing through it sets the field;
// nullptr means the key is not collected.
double* KeySlot(std::string_view key, FlvMetadata& m) {
    struct Entry {
        std::string_view key;
        double FlvMetadata::*slot;
    };
    static constexpr Entry kKeys[] = {
        {"duration", &FlvMetadata::duration},
        {"width", &FlvMetadata::width},
        {"height", &FlvMetadata::height},
        {"videocodecid", &FlvMetadata::video_codec_id},
        {"audiocodecid", &FlvMetadata::audio_codec_id},
        {"audiosamplesize", &FlvMetadata::audio_sample_size},
        {"audiosamplerate", &FlvMetadata::audio_sample_rate},
        {"videodatarate", &FlvMetadata::video_data_rate},
        {"audiodatarate", &FlvMetadata::audio_data_rate},
        {"framerate", &FlvMetadata::frame_rate},
    };
    for (const Entry& e : kKeys) {
        if (e.key == key) return &(m.*e.slot);
    }
    return nullptr;
}

bool ReadName(AmfCursor& c, std::string_view* name) {
    uint8_t type = 0;
    uint16_t length = 0;
    return c.ReadU8(&type) && type == kAmfString && c.ReadU16(&length) && c.ReadBytes(length, name);
}

}  // namespace

bool ParseFlvMetadata(const uint8_t* data, size_t size, FlvMetadata& meta) {
    AmfCursor c(data, size);
    std::string_view name;
    if (!ReadName(c, &name) || name != "onMetaData") return false;
    uint8_t type = 0;
    // From here on the name has matched, so even a truncated or oddly typed value returns true,
    // with meta as far as it was filled.
    if (!c.ReadU8(&type)) return true;
    if (type == kAmfEcmaArray) {
        // The four bytes are the array's entry count. It is not used: the loop ends on the data
        // itself.
        if (!c.Skip(4)) return true;
    } else if (type != kAmfObject) {
        return true;
    }
    AmfKeyHandler pass_over;
    while (c.Left() > 2) {
        uint16_t length = 0;
        std::string_view key;
        // An empty key is how AMF0 starts its end-of-object marker.
        if (!c.ReadU16(&length) || length == 0 || !c.ReadBytes(length, &key)) break;
        if (c.AtEnd()) break;
        // Only peeked at, because ParseAmfValue below has to start on the type byte; the two
        // direct branches skip it themselves.
        uint8_t value_type = data[c.Position()];
        double* slot = KeySlot(key, meta);
        double number = 0;
        uint8_t flag = 0;
        // A known key with a non-numeric value is passed over and its field left alone. If a key
        // repeats, the last number wins.
        if (value_type == kAmfNumber && slot) {
            if (!c.Skip(1) || !c.ReadDouble(&number)) break;
            *slot = number;
        } else if (value_type == kAmfBoolean) {
            if (!c.Skip(1) || !c.ReadU8(&flag)) break;
        } else if (ParseAmfValue(c, nullptr, pass_over) != kAmfOk) {
            break;
        }
    }
    return true;
}

int NominalSampleRate(int rate) {
    switch (rate) {
        case 5000:
            return 5512;
        case 11000:
            return 11025;
        case 22000:
            return 22050;
        case 44000:
            return 44100;
        default:
            return rate;
    }
}

int FlvVideoCodec(int codec_id) {
    switch (codec_id) {
        case 2:
            return kFileCodecFlv1;
        case 7:
            return kFileCodecH264;
        default:
            return kFileCodecNone;
    }
}

// For PCM any sample size but 8 counts as 16 bit, including an unset 0.
int FlvSoundFormatCodec(int format, int bits_per_sample) {
    switch (format) {
        case 0:
        case 3:
            return bits_per_sample == 8 ? kFileCodecPcmS8 : kFileCodecPcmS16le;
        case 1:
            return kFileCodecAdpcmSwf;
        case 10:
            return kFileCodecAac;
        default:
            return kFileCodecNone;
    }
}

void ApplyFlvVideoMetadata(const FlvMetadata& m, FlvStream& video) {
    if (m.width > 0) video.width = AmfToInt32(m.width);
    if (m.height > 0) video.height = AmfToInt32(m.height);
    if (m.video_codec_id >= 0) {
        int codec = FlvVideoCodec(AmfToInt32(m.video_codec_id));
        // An unknown codec number does not erase a codec already set.
        if (codec != kFileCodecNone) video.codec = codec;
    }
    // A rate of 500 becomes 512000 bit/s. Unlike width and height, a 0 is taken over.
    if (m.video_data_rate >= 0) video.bit_rate = AmfToInt64(m.video_data_rate * 1024);
    if (m.frame_rate > 0) video.frame_rate = m.frame_rate;
}

void ApplyFlvAudioMetadata(const FlvMetadata& m, FlvStream& audio) {
    // Must come before the codec choice below, which reads bits_per_sample for PCM.
    if (m.audio_sample_size >= 1) audio.bits_per_sample = AmfToInt32(m.audio_sample_size);
    // A rate the stream already has takes precedence; otherwise 22000 is stored as 22050.
    if (m.audio_sample_rate >= 0 && audio.sample_rate == 0) {
        audio.sample_rate = NominalSampleRate(AmfToInt32(m.audio_sample_rate));
    }
    if (m.audio_codec_id >= 0) {
        // An FLV sound format, or a codec number as the recorder's own files carry it.
        int id = AmfToInt32(m.audio_codec_id);
        int codec = id >= kFileCodecPcmS16le ? id : FlvSoundFormatCodec(id, audio.bits_per_sample);
        if (codec != kFileCodecNone) audio.codec = codec;
    }
    if (m.audio_data_rate >= 0) audio.bit_rate = AmfToInt64(m.audio_data_rate * 1024);
}
