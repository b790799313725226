/*
 * Appends AMF0 values to one growing byte vector. The writing methods return the object, so calls
 * can be chained, and nothing checks their order, which lets a test write broken records too. A
 * key needs a value after it; End closes an object or ECMA array, while a strict array goes by its
 * count.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

// Builds AMF0 bytes for the tests: records, nested values, broken values.
class Amf0 {
  public:
    Amf0& Number(double v) {
        Byte(0);
        Big(std::bit_cast<uint64_t>(v), 8);
        return *this;
    }
    Amf0& Bool(bool v) {
        Byte(1);
        return Byte(v ? 1 : 0);
    }
    Amf0& String(const std::string& s) {
        Byte(2);
        return Raw16(s);
    }
    Amf0& BeginEcma() {
        Byte(8);
        Big(0, 4);
        return *this;
    }
    Amf0& BeginObject() { return Byte(3); }
    Amf0& BeginStrict(uint32_t count) {
        Byte(10);
        Big(count, 4);
        return *this;
    }
    Amf0& Key(const std::string& k) { return Raw16(k); }
    Amf0& End() {
        Big(0, 2);
        return Byte(9);
    }
    Amf0& Byte(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    // Writes the low n bytes of v, highest first: Big(300, 2) appends 1 and 44.
    Amf0& Big(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Amf0& Raw16(const std::string& s) {
        // The length takes two bytes, so s may have at most 65535.
        Big(s.size(), 2);
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    const uint8_t* data() const { return bytes.data(); }
    int size() const { return static_cast<int>(bytes.size()); }

    std::vector<uint8_t> bytes;
};

// A "GPS" record with the given ECMA entries written by fill.
template <typename F>
Amf0 GpsRecordOf(F fill) {
    Amf0 a;
    a.String("GPS").BeginEcma();
    fill(a);
    a.End();
    return a;
}
