#include "container/AmfMetadata.h"

#include "container/Amf0.h"
#include "container/FileCodec.h"
#include "container/FlvMetadata.h"

namespace {

constexpr std::string_view kOnMetaData = "onMetaData";
constexpr size_t kMaxMetadataName = 11;  // the first string must be shorter

class MetadataKeys : public AmfKeyHandler {
  public:
    MetadataKeys(KvrFileValues& file, KvrStream* stream) : file_(file), stream_(stream) {}

    void OnNumber(std::string_view key, double value) override {
        if (ApplyFileNumber(key, value) || !stream_) return;
        ApplyStreamNumber(key, value, *stream_);
    }

    void OnBoolean(std::string_view key, uint8_t value) override {
        if (stream_ && key == "stereo") stream_->channels = value > 0 ? 2 : 1;
    }

    void OnString(std::string_view key, std::string_view value) override {
        if (key == "busnum") file_.bus_number = std::string(value);
    }

  private:
    bool ApplyFileNumber(std::string_view key, double value) {
        if (key == "filesize") {
            file_.file_size = AmfToInt64(value);
        } else if (key == "start_time") {
            file_.start_time = AmfToInt64(value);
        } else if (key == "duration") {
            file_.duration_us = AmfToInt64(value * 1000.0);
            file_.has_duration = true;
        } else {
            return false;
        }
        return true;
    }

    static void ApplyStreamNumber(std::string_view key, double value, KvrStream& s) {
        if (key == "streamtype") {
            s.type = AmfToInt32(value);
        } else if (key == "streamid") {
            s.id = AmfToInt32(value);
        } else if (key == "width") {
            if (value > 0) s.width = AmfToInt32(value);
        } else if (key == "height") {
            if (value > 0) s.height = AmfToInt32(value);
        } else if (key == "framerate") {
            if (value > 0) s.frame_rate = AmfToInt32(value);
        } else if (key == "videodatarate") {
            if (value * 1024.0 >= 0) s.bit_rate = AmfToInt32(value * 1024.0);
        } else if (key == "audiocodecid") {
            if (value >= 0) s.codec = AmfToInt32(value);
        } else if (key == "videocodecid") {
            ApplyVideoCodec(value, s);
        } else if (key == "audiosamplesize") {
            ApplySampleSize(value, s);
        } else if (key == "audiosamplerate") {
            if (s.sample_rate == 0 && value >= 0)
                s.sample_rate = NominalSampleRate(AmfToInt32(value));
        }
    }

    static void ApplyVideoCodec(double value, KvrStream& s) {
        const int codec = FlvVideoCodec(AmfToInt32(value));
        if (codec != kFileCodecNone) s.codec = codec;
    }

    static void ApplySampleSize(double value, KvrStream& s) {
        if (value < 1) return;
        s.bits_per_sample = AmfToInt32(value);
        if (s.bits_per_sample == 8 &&
            (s.codec == kFileCodecPcmS16le || s.codec == kFileCodecPcmS16be))
            s.codec = kFileCodecPcmS8;
    }

    KvrFileValues& file_;
    KvrStream* stream_;
};

}  // namespace

int ParseMetadataValue(const uint8_t* data, size_t size, size_t* position, KvrFileValues& file,
                       KvrStream* stream) {
    AmfCursor cursor(data, size);
    cursor.Skip(*position);
    MetadataKeys keys(file, stream);
    int result = ParseAmfValue(cursor, nullptr, keys);
    *position = cursor.Position();
    return result;
}

int ParseMetadataTag(const uint8_t* data, size_t size, KvrFileValues& file,
                     std::span<KvrStream> streams) {
    AmfCursor cursor(data, size);
    uint8_t type = 0;
    uint16_t length = 0;
    std::string_view name;
    if (!cursor.ReadU8(&type) || type != kAmfString) return kAmfOk;
    if (!cursor.ReadU16(&length) || !cursor.ReadBytes(length, &name)) return kAmfMalformed;
    if (length >= kAmfMaxString) return kAmfMalformed;
    if (length >= kMaxMetadataName || name != kOnMetaData) return kAmfOk;

    size_t position = cursor.Position();
    KvrStream* first = streams.empty() ? nullptr : &streams[0];
    if (ParseMetadataValue(data, size, &position, file, first) != kAmfOk) return kAmfMalformed;
    for (KvrStream& stream : streams) {
        if (ParseMetadataValue(data, size, &position, file, &stream) != kAmfOk)
            return kAmfMalformed;
    }
    return kAmfOk;
}
