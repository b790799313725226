/*
 * Builds broken variants of a recording held in memory, each with a label and the offset up to
 * which its bytes still match the original. MakeDamagedCopies runs one Damager through cuts,
 * flips, inserts and tag size changes, all drawing on a single seeded generator, so the order of
 * those calls is part of the result. Size changes rely on TagSizeFields, which finds the size
 * fields by container. Two further helpers patch one chosen value in place, and leave the length
 * of the recording unchanged.
 */
#include "DamageCorpus.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace robustness {

namespace {

// Reads n bytes as a big-endian number, so 00 01 02 gives 258. There is no bounds check: callers
// make sure that at + n stays inside the string, and n may be at most 4.
uint32_t Be(const std::string& s, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

// KVR: each tag follows the sync marker 00 00 01 FF and its type byte.
std::vector<SizeField> KvrSizeFields(const std::string& bytes) {
    // The explicit length is needed because the marker starts with zero bytes, which would end a
    // plain C string at once.
    static const std::string kSync("\x00\x00\x01\xff", 4);
    std::vector<SizeField> fields;
    // Eight bytes cover the marker, the type and a 3-byte size. The search moves on by one byte
    // instead of by tag length, so a marker inside a payload is listed too.
    for (size_t at = bytes.find(kSync); at != std::string::npos && at + 8 <= bytes.size();
         at = bytes.find(kSync, at + 1)) {
        fields.push_back({at + 5, 3, false});
    }
    return fields;
}

// FLV: tags walked from the header's data offset on.
std::vector<SizeField> FlvSizeFields(const std::string& bytes) {
    std::vector<SizeField> fields;
    if (bytes.size() < 9) return fields;
    // The extra 4 skips the size field before the first tag: a data offset of 9 puts that tag at
    // 13. Each step passes the 11-byte header, the payload and the 4-byte trailing size, so a
    // payload of 100 advances 115.
    for (size_t at = Be(bytes, 5, 4) + 4; at + 11 <= bytes.size();
         at += 11 + Be(bytes, at + 1, 3) + 4) {
        fields.push_back({at + 1, 3, false});
    }
    return fields;
}

// AVI: the stream chunks "NNdc", "NNwb", "NNdb" and "NNtx" of the movie list.
std::vector<SizeField> AviSizeFields(const std::string& bytes) {
    std::vector<SizeField> fields;
    // Tests every byte position without following the chunk structure, so payload bytes that look
    // like a chunk name also match.
    for (size_t at = 0; at + 8 <= bytes.size(); ++at) {
        const char* c = bytes.data() + at;
        if (c[0] < '0' || c[0] > '9' || c[1] < '0' || c[1] > '9') continue;
        const std::string tail(c + 2, 2);
        if (tail == "dc" || tail == "wb" || tail == "db" || tail == "tx") {
            fields.push_back({at + 4, 4, true});
        }
    }
    return fields;
}

// The first byte of a tag whose size field is at `field`.
int64_t TagStart(const SizeField& field, Container container) {
    // A KVR marker at offset 0 has its size field at 5 and yields -4, so callers have to clamp the
    // result.
    switch (container) {
        case Container::Kvr: return static_cast<int64_t>(field.offset) - 9;  // size, sync, type
        case Container::Flv: return static_cast<int64_t>(field.offset) - 5;  // size, type
        case Container::Avi: return static_cast<int64_t>(field.offset) - 4;  // fourcc
    }
    return 0;
}

// Keeps a reference to the original, which must outlive this object.
class Damager {
  public:
    Damager(const std::string& original, Container container, uint32_t seed)
        : original_(original), container_(container), random_(seed) {}

    void Cuts(int count, std::vector<DamagedCopy>& out) {
        std::vector<size_t> at = {0, 1, 4, 9, 13, 24};
        while (static_cast<int>(at.size()) < count) at.push_back(Offset());
        // A count below six keeps just the first fixed positions and draws nothing from the
        // generator.
        at.resize(std::min<size_t>(at.size(), count));
        for (size_t cut : at) {
            // For a 10-byte original, the cuts at 13 and 24 both become 10 and give the whole
            // recording.
            cut = std::min(cut, original_.size());
            out.push_back({"cut@" + std::to_string(cut), original_.substr(0, cut),
                           static_cast<int64_t>(cut)});
        }
    }

    void Flips(int count, std::vector<DamagedCopy>& out) {
        for (int i = 0; i < count; ++i) {
            DamagedCopy copy{"flip", original_, static_cast<int64_t>(original_.size())};
            const int n = 1 + static_cast<int>(random_() % 16);
            for (int k = 0; k < n; ++k) {
                const size_t at = Offset();
                // The XOR value is 1 to 255, never 0, so each step changes its byte, though a
                // repeated position can change it back.
                copy.bytes[at] = static_cast<char>(copy.bytes[at] ^ (1 + random_() % 255));
                copy.intact_before = std::min<int64_t>(copy.intact_before, at);
                copy.label += (k ? "," : "@") + std::to_string(at);
            }
            out.push_back(std::move(copy));
        }
    }

    // Random bytes, sometimes with a tag's sync marker or chunk name among them.
    void Inserts(int count, std::vector<DamagedCopy>& out) {
        for (int i = 0; i < count; ++i) {
            const size_t at = Offset();
            std::string garbage(1 + random_() % 4096, '\0');
            for (char& c : garbage) c = static_cast<char>(random_());
            if (i % 2 == 1 && garbage.size() > 16) {
                // Overwrites eight bytes in the middle, so the length stays as labelled.
                garbage.replace(garbage.size() / 2, 8, std::string("\x00\x00\x01\xff\x09\xff\xff\xff", 8));
            }
            DamagedCopy copy{"insert" + std::to_string(garbage.size()) + "@" + std::to_string(at),
                             original_, static_cast<int64_t>(at)};
            copy.bytes.insert(at, garbage);
            out.push_back(std::move(copy));
        }
    }

    void TagSizes(int count, std::vector<DamagedCopy>& out) {
        const auto fields = TagSizeFields(original_, container_);
        if (fields.empty()) return;
        for (int i = 0; i < count; ++i) {
            // The first tag (the metadata) once, then tags anywhere.
            const auto& field = fields[i == 0 ? 0 : random_() % fields.size()];
            for (const bool huge : {false, true}) {
                DamagedCopy copy{std::string(huge ? "huge" : "zero") + "-size@" +
                                     std::to_string(field.offset),
                                 original_, std::max<int64_t>(0, TagStart(field, container_))};
                // All bytes get the same value, so byte order does not matter here: a huge 3-byte
                // size reads 16777215.
                for (int b = 0; b < field.bytes; ++b) {
                    copy.bytes[field.offset + b] = static_cast<char>(huge ? 0xff : 0);
                }
                out.push_back(std::move(copy));
            }
        }
    }

  private:
    // The empty case avoids a modulo by zero.
    size_t Offset() { return original_.empty() ? 0 : random_() % original_.size(); }

    const std::string& original_;
    Container container_;
    std::mt19937 random_;
};

}  // namespace

std::vector<SizeField> TagSizeFields(const std::string& bytes, Container container) {
    switch (container) {
        case Container::Kvr: return KvrSizeFields(bytes);
        case Container::Flv: return FlvSizeFields(bytes);
        case Container::Avi: return AviSizeFields(bytes);
    }
    return {};
}

// Overwrites the value at every match of the property and reports the number of matches through
// count, which may be null. Zero means the bytes come back unchanged.
std::string WithAmfNumber(std::string bytes, const std::string& key, double value, int* count) {
    // A property: 16-bit big-endian name length, the name, type 0 (number),
    // then the number as a big-endian IEEE double.
    std::string property;
    property += static_cast<char>(key.size() >> 8);
    property += static_cast<char>(key.size() & 0xFF);
    property += key;
    property += '\0';
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    int set = 0;
    for (size_t at = bytes.find(property);
         at != std::string::npos && at + property.size() + 8 <= bytes.size();
         at = bytes.find(property, at + 1)) {
        // Highest byte first: 1.0 is written as 3F F0 followed by six zero bytes.
        for (int i = 0; i < 8; ++i)
            bytes[at + property.size() + i] = static_cast<char>(bits >> (56 - 8 * i));
        ++set;
    }
    if (count) *count = set;
    return bytes;
}

std::string WithAviPictureSize(std::string bytes, int32_t width, int32_t height) {
    // The "strf" chunk after the video stream's header ("vids"): a
    // BITMAPINFOHEADER, whose width and height follow its 32-bit size.
    const size_t vids = bytes.find("vids");
    // Starting at "vids" passes over a format chunk that belongs to an earlier stream.
    const size_t strf = vids == std::string::npos ? vids : bytes.find("strf", vids);
    // Name, chunk size and header size take 12 bytes, then width and height 4 each, hence 20. An
    // empty result tells the caller that nothing could be patched.
    if (strf == std::string::npos || strf + 20 > bytes.size()) return {};
    for (int i = 0; i < 4; ++i) {
        // Little-endian, lowest byte first. The unsigned cast lets negative sizes through as their
        // bit pattern, so -1 becomes four FF bytes.
        bytes[strf + 12 + i] = static_cast<char>(static_cast<uint32_t>(width) >> (8 * i));
        bytes[strf + 16 + i] = static_cast<char>(static_cast<uint32_t>(height) >> (8 * i));
    }
    return bytes;
}

// The same input, counts and seed give the same copies. Changing one count can shift the random
// values that later kinds of damage receive.
std::vector<DamagedCopy> MakeDamagedCopies(const std::string& original, Container container,
                                           const CorpusSize& size, uint32_t seed) {
    std::vector<DamagedCopy> out;
    Damager damager(original, container, seed);
    damager.Cuts(size.cuts, out);
    damager.Flips(size.flips, out);
    damager.Inserts(size.inserts, out);
    damager.TagSizes(size.tag_sizes, out);
    return out;
}

}  // namespace robustness
