#include "map/AmfRecordWalk.h"

#include <bit>
#include <cstring>
#include <optional>

namespace {

constexpr int kMaxStringLength = 255;  // longer strings and keys fail the record
constexpr int kMaxDepth = 64;          // nesting bound, so crafted records cannot exhaust the stack
constexpr uint8_t kObjectEnd = 9;
constexpr uint8_t kLastType = 13;

enum AmfType : uint8_t {
    kNumber = 0,
    kBoolean = 1,
    kString = 2,
    kObject = 3,
    kNull = 5,
    kUndefined = 6,
    kEcmaArray = 8,
    kStrictArray = 10,
    kDate = 11,
    kUnsupported = 13,
};

// Reads past the end give 0 and do not move; a skip past the end is not done.
class Reader {
  public:
    Reader(const uint8_t* data, int length) : data_(data), length_(length) {}

    bool AtEnd() const { return pos_ >= length_; }
    int Left() const { return length_ - pos_; }

    uint64_t ReadBig(int bytes) {
        if (Left() < bytes) return 0;
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value = (value << 8) | data_[pos_++];
        return value;
    }
    void Skip(int bytes) {
        if (bytes <= Left()) pos_ += bytes;
    }
    // A 2-byte length and that many bytes; nothing when too long or cut off.
    std::optional<std::string_view> ReadString() {
        const int size = static_cast<int>(ReadBig(2));
        if (size > kMaxStringLength || size > Left()) return std::nullopt;
        std::string_view text(reinterpret_cast<const char*>(data_ + pos_), size);
        pos_ += size;
        return text;
    }

  private:
    const uint8_t* data_;
    int length_;
    int pos_ = 0;
};

class Walker {
  public:
    Walker(Reader& reader, const AmfRecordVisitor& visitor) : in_(reader), visitor_(visitor) {}

    // Walks one value; key is empty for values that are not ECMA entries.
    bool Value(std::optional<std::string_view> key, int depth) {
        if (depth > kMaxDepth) return false;
        const uint8_t type = static_cast<uint8_t>(in_.ReadBig(1));
        if (type > kLastType) return false;
        switch (type) {
            case kNumber:
                return Number(key);
            case kBoolean:
                in_.Skip(1);
                return true;
            case kString:
                return String(key);
            case kObject:
                return Object(depth);
            case kEcmaArray:
                return EcmaArray(depth);
            case kStrictArray:
                return StrictArray(depth);
            case kDate:
                in_.Skip(10);
                return true;
            case kNull:
            case kUndefined:
            case kUnsupported:
                return true;
            default:
                return false;
        }
    }

  private:
    bool Number(std::optional<std::string_view> key) {
        const double value = std::bit_cast<double>(in_.ReadBig(8));
        if (key && visitor_.number) visitor_.number(*key, value);
        return true;
    }
    bool String(std::optional<std::string_view> key) {
        const auto text = in_.ReadString();
        if (!text) return false;
        if (key && visitor_.string) visitor_.string(*key, *text);
        return true;
    }
    bool Object(int depth) {
        for (;;) {
            const int key_length = static_cast<int>(in_.ReadBig(2));
            if (key_length == 0) break;
            in_.Skip(key_length);
            if (!Value(std::nullopt, depth + 1)) return false;
        }
        return in_.ReadBig(1) == kObjectEnd;
    }
    bool EcmaArray(int depth) {
        in_.Skip(4);
        for (;;) {
            const auto key = in_.ReadString();
            if (!key) return false;
            if (key->empty()) break;
            if (!Value(key, depth + 1)) return false;
        }
        return in_.ReadBig(1) == kObjectEnd;
    }
    bool StrictArray(int depth) {
        const uint64_t count = in_.ReadBig(4);
        // A count beyond the bytes left ends at the end of the record instead
        // of walking billions of zero reads.
        for (uint64_t i = 0; i < count && !in_.AtEnd(); ++i) {
            if (!Value(std::nullopt, depth + 1)) return false;
        }
        return true;
    }

    Reader& in_;
    const AmfRecordVisitor& visitor_;
};

}  // namespace

int WalkAmfRecord(const uint8_t* data, int length, const AmfRecordVisitor& visitor) {
    Reader reader(data, length < 0 ? 0 : length);
    Walker walker(reader, visitor);
    while (!reader.AtEnd()) {
        if (!walker.Value(std::nullopt, 0)) return -1;
    }
    return 0;
}
