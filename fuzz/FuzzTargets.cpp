/*
 * Feeds raw fuzz bytes to the KVR demuxer, the AMF parsers and the recording name parser. The
 * demuxer bodies strip their control bytes from the front, put the rest in a scratch file and read
 * packets up to a fixed limit; the others parse the bytes in memory. Results are thrown away, so a
 * finding is a crash or a sanitizer report, and input that cannot be opened simply ends the run
 * with 0.
 */
#include "FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "catalogue/RecordingName.h"
#include "container/AmfMetadata.h"
#include "container/AmfRecord.h"
#include "container/KvrDemuxer.h"

namespace {

// Packets read per input at most, so that one input cannot run for long.
constexpr int kMaxPackets = 20000;

// The demuxer reads files: each input is written to one scratch file per process.
std::string WriteInput(const uint8_t* data, size_t size) {
    // Built once, on the first input. The process id keeps parallel fuzz processes from
    // overwriting each other's file.
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir ? dir : "/tmp") + "/varrow-fuzz-" + std::to_string(getpid()) + ".kvr";
    }();
    // Opening with "wb" empties the file, so a short input keeps no tail of a longer one before
    // it.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return path;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

// The first byte chooses the header form; the rest is the file.
bool OpenInput(KvrDemuxer& demuxer, const uint8_t*& data, size_t& size, KvrHeaderForm* form) {
    // The form is left unset here, so callers must test the result before they use it, as their ||
    // chains do.
    if (size < 1) return false;
    *form = (data[0] & 1) ? KvrHeaderForm::kThreeByte : KvrHeaderForm::kOneByte;
    ++data;
    --size;
    return demuxer.Open(WriteInput(data, size));
}

// Takes up to eight bytes in host order and moves the caller's data and size past them. A short
// input is padded with zero bytes, and an empty one gives 0.
int64_t Read64(const uint8_t*& data, size_t& size) {
    int64_t value = 0;
    size_t n = size < 8 ? size : 8;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

int FuzzKvrForward(const uint8_t* data, size_t size) {
    KvrDemuxer demuxer;
    KvrHeaderForm form;
    if (!OpenInput(demuxer, data, size, &form) || demuxer.ReadHeader(form) < 0) return 0;
    KvrPacket packet;
    for (int i = 0; i < kMaxPackets && demuxer.ReadPacket(&packet) == kContainerOk; ++i) {
        if (packet.size > 0) (void)packet.data[packet.size - 1];
    }
    return 0;
}

// Eight bytes each of target, size hint and duration precede the file.
int FuzzKvrSeek(const uint8_t* data, size_t size) {
    // The remainder keeps its sign, so values lie strictly between -2^40 and 2^40 and negative
    // ones are tried too. These three reads must stay in this order, or saved inputs change
    // meaning.
    int64_t target = Read64(data, size) % (int64_t{1} << 40);
    int64_t hint = Read64(data, size) % (int64_t{1} << 40);
    int64_t duration = Read64(data, size) % (int64_t{1} << 40);
    KvrDemuxer demuxer;
    KvrHeaderForm form;
    if (!OpenInput(demuxer, data, size, &form) || demuxer.ReadHeader(form) < 0) return 0;
    KvrPacket packet;
    // The second round seeks to half the target from wherever the first one stopped reading, for
    // example 1000 and then 500.
    for (int round = 0; round < 2; ++round) {
        demuxer.SeekToTime(target, hint, duration);
        for (int i = 0; i < 50 && demuxer.ReadPacket(&packet) == kContainerOk; ++i) {
        }
        target /= 2;
    }
    return 0;
}

// OpenReverse takes the place of ReadHeader here.
int FuzzKvrReverse(const uint8_t* data, size_t size) {
    KvrDemuxer demuxer;
    KvrHeaderForm form;
    if (!OpenInput(demuxer, data, size, &form) || demuxer.OpenReverse(form) < 0) return 0;
    KvrPacket packet;
    for (int i = 0; i < kMaxPackets && demuxer.ReadPacketReverse(&packet) == kContainerOk; ++i) {
    }
    return 0;
}

int FuzzAmfMetadata(const uint8_t* data, size_t size) {
    KvrFileValues file;
    std::vector<KvrStream> streams(9);
    ParseMetadataTag(data, size, file, streams);
    return 0;
}

// All three readers get the same bytes, whether or not the first recognizes them.
int FuzzAmfRecord(const uint8_t* data, size_t size) {
    RecognizeTimedRecord(data, size);
    GpsRecordValues gps;
    ApplyGpsRecord(data, size, gps);
    SensorRecordValues sensor;
    ApplySensorRecord(data, size, sensor);
    return 0;
}

int FuzzRecordingName(const uint8_t* data, size_t size) {
    std::string name(reinterpret_cast<const char*>(data), size);
    name = name.c_str();  // a file name ends at its first NUL
    RecordingName parsed;
    for (auto container : {RecordingContainer::Kvr, RecordingContainer::Avi, RecordingContainer::Flv})
        ParseRecordingName(name.c_str(), container, &parsed);
    // Formatting is tried only for years from -8099 to 11899, as tm_year counts from 1900.
    if (parsed.start.tm_year > -10000 && parsed.start.tm_year < 10000) {
        FormatRecordingName(parsed.start, {1, 2, 3, 4}, 1);
    }
    return 0;
}
