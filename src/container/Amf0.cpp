#include "container/Amf0.h"

#include <bit>
#include <cmath>
#include <limits>

bool AmfCursor::ReadU8(uint8_t* value) {
    if (Left() < 1) return false;
    *value = data_[pos_++];
    return true;
}

bool AmfCursor::ReadU16(uint16_t* value) {
    if (Left() < 2) return false;
    *value = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return true;
}

bool AmfCursor::ReadU32(uint32_t* value) {
    if (Left() < 4) return false;
    *value = static_cast<uint32_t>(ReadOrZero(4));
    return true;
}

bool AmfCursor::ReadDouble(double* value) {
    if (Left() < 8) return false;
    *value = std::bit_cast<double>(ReadOrZero(8));
    return true;
}

bool AmfCursor::ReadBytes(size_t count, std::string_view* bytes) {
    if (Left() < count) return false;
    *bytes = std::string_view(reinterpret_cast<const char*>(data_ + pos_), count);
    pos_ += count;
    return true;
}

bool AmfCursor::Skip(size_t count) {
    if (Left() < count) return false;
    pos_ += count;
    return true;
}

uint8_t AmfCursor::PeekOrZeroU8() {
    return AtEnd() ? 0 : data_[pos_++];
}

uint64_t AmfCursor::ReadOrZero(size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | PeekOrZeroU8();
    return value;
}

namespace {

// Key/value pairs of an object (keys dropped) or ECMA array (keys passed on).
// The pairs end at a key length of 0 or two bytes before the end; then the
// object end marker must follow.
int ParsePairs(AmfCursor& cursor, bool keyed, AmfKeyHandler& handler, int depth) {
    while (cursor.Position() + 2 < cursor.Size()) {
        uint16_t length = 0;
        cursor.ReadU16(&length);
        if (length == 0) break;
        std::string_view key;
        if (!cursor.ReadBytes(length, &key)) return kAmfMalformed;
        if (keyed && length >= kAmfMaxString) break;
        if (ParseAmfValue(cursor, keyed ? &key : nullptr, handler, depth + 1) != kAmfOk)
            return kAmfMalformed;
    }
    uint8_t end = 0;
    return cursor.ReadU8(&end) && end == kAmfObjectEnd ? kAmfOk : kAmfMalformed;
}

int ParseStrictArray(AmfCursor& cursor, AmfKeyHandler& handler, int depth) {
    uint32_t count = 0;
    if (!cursor.ReadU32(&count)) return kAmfMalformed;
    for (uint32_t i = 0; i < count && cursor.Position() + 1 < cursor.Size(); ++i) {
        if (ParseAmfValue(cursor, nullptr, handler, depth + 1) != kAmfOk) return kAmfMalformed;
    }
    return kAmfOk;
}

int ParseString(AmfCursor& cursor, const std::string_view* key, AmfKeyHandler& handler) {
    uint16_t length = 0;
    std::string_view text;
    if (!cursor.ReadU16(&length) || !cursor.ReadBytes(length, &text)) return kAmfMalformed;
    if (length >= kAmfMaxString) return kAmfMalformed;
    if (key) handler.OnString(*key, text);
    return kAmfOk;
}

}  // namespace

int ParseAmfValue(AmfCursor& cursor, const std::string_view* key, AmfKeyHandler& handler,
                  int depth) {
    if (depth > kAmfMaxDepth) return kAmfMalformed;
    uint8_t type = 0;
    if (!cursor.ReadU8(&type)) return kAmfMalformed;
    switch (type) {
        case kAmfNumber: {
            double value = 0;
            if (!cursor.ReadDouble(&value)) return kAmfMalformed;
            if (key) handler.OnNumber(*key, value);
            return kAmfOk;
        }
        case kAmfBoolean: {
            uint8_t value = 0;
            if (!cursor.ReadU8(&value)) return kAmfMalformed;
            if (key) handler.OnBoolean(*key, value);
            return kAmfOk;
        }
        case kAmfString:
            return ParseString(cursor, key, handler);
        case kAmfObject:
            return ParsePairs(cursor, false, handler, depth);
        case kAmfNull:
        case kAmfUndefined:
        case kAmfUnsupported:
            return kAmfOk;
        case kAmfEcmaArray:
            return cursor.Skip(4) ? ParsePairs(cursor, true, handler, depth) : kAmfMalformed;
        case kAmfStrictArray:
            return ParseStrictArray(cursor, handler, depth);
        case kAmfDate:
            return cursor.Skip(10) ? kAmfOk : kAmfMalformed;
        default:
            return kAmfMalformed;
    }
}

int64_t AmfToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int32_t AmfToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
