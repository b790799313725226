#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// AMF0 type bytes.
enum AmfType : uint8_t {
    kAmfNumber = 0,
    kAmfBoolean = 1,
    kAmfString = 2,
    kAmfObject = 3,
    kAmfNull = 5,
    kAmfUndefined = 6,
    kAmfEcmaArray = 8,
    kAmfObjectEnd = 9,
    kAmfStrictArray = 10,
    kAmfDate = 11,
    kAmfUnsupported = 13,
};

// Strings (and keys) of this length or longer are refused.
constexpr size_t kAmfMaxString = 256;
// Nesting of objects and arrays deeper than this fails the parse, so that
// crafted input cannot exhaust the stack.
constexpr int kAmfMaxDepth = 64;

constexpr int kAmfOk = 0;
constexpr int kAmfMalformed = -1;

// A read position over a byte range that never moves past its end.
class AmfCursor {
  public:
    AmfCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Position() const { return pos_; }
    size_t Size() const { return size_; }
    size_t Left() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ >= size_; }

    // Strict reads: false when the bytes are not all there (nothing consumed).
    bool ReadU8(uint8_t* value);
    bool ReadU16(uint16_t* value);
    bool ReadU32(uint32_t* value);
    bool ReadDouble(double* value);
    bool ReadBytes(size_t count, std::string_view* bytes);
    bool Skip(size_t count);

    // Lenient reads: a byte past the end reads as 0 and does not move.
    uint8_t PeekOrZeroU8();
    uint64_t ReadOrZero(size_t count);

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Receives the values that arrive with a key, that is the entries of ECMA
// arrays at any depth of nesting. Values inside objects and strict arrays
// are passed over.
class AmfKeyHandler {
  public:
    virtual ~AmfKeyHandler() = default;
    virtual void OnNumber(std::string_view key, double value) {}
    virtual void OnBoolean(std::string_view key, uint8_t value) {}
    virtual void OnString(std::string_view key, std::string_view value) {}
};

// Parses one value of script data (metadata rules): every read is bounded by
// the end of the cursor; objects and ECMA arrays also end when the position
// reaches two bytes before the end, strict arrays one byte before. `key` is
// null for a value without a key. Returns kAmfOk or kAmfMalformed.
int ParseAmfValue(AmfCursor& cursor, const std::string_view* key, AmfKeyHandler& handler,
                  int depth = 0);

// Saturating conversions of AMF numbers (truncation toward zero; NaN gives 0).
int64_t AmfToInt64(double value);
int32_t AmfToInt32(double value);
