/*
 * Builds a KVR file in memory by appending to one byte string. A constructor writes the header,
 * then each Video, Audio or Data call puts its leading byte before the payload and goes through
 * Tag, which appends one unit. Units are chained: each starts with the size of the one before,
 * kept in last_size_, so the order of calls is the order in the file.
 */
#include "container_kvr/KvrBuilder.h"

#include <bit>

namespace {

std::string Be(uint64_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

std::string Str(const std::string& s) {
    return Be(s.size(), 2) + s;
}
// The zero type byte needs the count constructor, since a "\0" literal would convert to an empty
// string.
std::string Num(double v) {
    return std::string(1, '\0') + Be(std::bit_cast<uint64_t>(v), 8);
}

std::string Ecma(const std::vector<KvrBuilder::Entry>& entries) {
    std::string s = std::string(1, '\x08') + Be(entries.size(), 4);
    for (const auto& e : entries) s += Str(e.key) + Num(e.number);
    return s + Be(0, 2) + "\x09";
}

}  // namespace

KvrBuilder::KvrBuilder(uint8_t count_byte, uint32_t filler) {
    Header(std::string(1, static_cast<char>(count_byte)), filler);
}

KvrBuilder::KvrBuilder(uint8_t video, uint8_t audio, uint8_t data) {
    Header({static_cast<char>(video), static_cast<char>(audio), static_cast<char>(data)}, 0);
}

void KvrBuilder::Header(const std::string& counts, uint32_t filler) {
    bytes_ = "KVR\x01" + counts;
    // The field holds the offset of the first tag, itself and the filler included: one count byte
    // and 7 filler bytes give 5 + 4 + 7 = 16.
    U32(static_cast<uint32_t>(bytes_.size() + 4 + filler));
    bytes_ += std::string(filler, '\x55');
}

void KvrBuilder::U24(uint32_t v) {
    bytes_ += Be(v, 3);
}
void KvrBuilder::U32(uint32_t v) {
    bytes_ += Be(v, 4);
}

int64_t KvrBuilder::Tag(uint8_t type, uint32_t time_us, uint32_t stream, const std::string& data,
                        std::optional<uint32_t> previous) {
    int64_t unit = Size();
    U32(previous.value_or(last_size_));
    U32(0x000001FF);
    U8(type);
    U24(static_cast<uint32_t>(data.size()));
    U24(time_us & 0xFFFFFF);
    U8(static_cast<uint8_t>(time_us >> 24));
    U24(stream);
    bytes_ += data;
    // The size runs from the marker to the end of the data, without the leading previous-size
    // field: 4 + 1 + 3 + 3 + 1 + 3 = 15 bytes plus data. A wrong `previous` in one unit therefore
    // does not spread to the next.
    last_size_ = static_cast<uint32_t>(data.size() + 15);
    return unit;
}

int64_t KvrBuilder::Video(uint32_t time_us, uint32_t stream, uint8_t flags,
                          const std::string& payload, std::optional<uint32_t> previous) {
    return Tag(9, time_us, stream, std::string(1, static_cast<char>(flags)) + payload, previous);
}

int64_t KvrBuilder::Audio(uint32_t time_us, uint32_t stream, uint8_t flags,
                          const std::string& payload) {
    return Tag(8, time_us, stream, std::string(1, static_cast<char>(flags)) + payload);
}

int64_t KvrBuilder::Data(uint32_t time_us, uint32_t stream, const std::string& record) {
    return Tag(22, time_us, stream, "\x10" + record);
}

std::string KvrBuilder::Metadata(const std::vector<Entry>& file,
                                 const std::vector<std::vector<Entry>>& streams) {
    std::string s = "\x02" + Str("onMetaData") + Ecma(file);
    for (const auto& entries : streams) s += Ecma(entries);
    return s;
}

std::string KvrBuilder::GpsRecord(double lat, double lon, const std::string& car) {
    return "\x02" + Str("GPS") + std::string(1, '\x08') + Be(3, 4) + Str("lat") + Num(lat) +
           Str("lon") + Num(lon) + Str("carInfo") + "\x02" + Str(car) + Be(0, 2) + "\x09";
}
