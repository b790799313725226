#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Timed records carried in data packets: an AMF0 string naming the record,
// then the record's AMF0 value.
enum class TimedRecordType { None, Gps, GSensor, OtherSensors };

// A data packet is a timed record when it starts with an AMF0 string of at
// most 255 bytes (all inside the packet) naming "GPS", "GSensor" or
// "otherSensors". Any other packet gives None.
TimedRecordType RecognizeTimedRecord(const uint8_t* data, size_t size);
const char* TimedRecordName(TimedRecordType type);

// Receives the keyed values of a record walk: numbers and strings that are
// ECMA-array entries at any depth of ECMA nesting.
class AmfRecordHandler {
  public:
    virtual ~AmfRecordHandler() = default;
    virtual void OnNumber(std::string_view key, double value) {}
    virtual void OnString(std::string_view key, std::string_view value) {}
};

// Walks the AMF0 values of a record one after another (the record name is the
// first, an ordinary string) until the bytes are used up or a value fails.
// Returns 0, or -1 on a malformed value; values handed on before it stay.
int WalkAmfRecord(const uint8_t* data, size_t size, AmfRecordHandler& handler);

// Current GPS values of one consumer; a record updates only the keys it carries.
struct GpsRecordValues {
    enum Key : uint32_t {
        kLat = 1 << 0,
        kLon = 1 << 1,
        kAlt = 1 << 2,
        kSpeed = 1 << 3,
        kCourse = 1 << 4,
        kMode = 1 << 5,
        kSatUsed = 1 << 6,
        kSatVisible = 1 << 7,
        kTime = 1 << 8,
        kCarInfo = 1 << 9,
    };
    double lat = 0, lon = 0, alt = 0, speed = 0, course = 0, mode = 0;
    int32_t sat_used = 0, sat_visible = 0;
    int32_t time = 0;      // seconds since 1970 UTC
    std::string car_info;  // at most 255 bytes
    uint32_t set = 0;      // keys set so far (Key bits)
};

// Current sensor values ("GSensor" and "otherSensors" records).
struct SensorRecordValues {
    enum Key : uint32_t {
        kX = 1 << 0,
        kY = 1 << 1,
        kZ = 1 << 2,
        kTemperature = 1 << 3,
        kSpeed = 1 << 4
    };
    double x = 0, y = 0, z = 0;
    double temperature = 0;  // degrees Celsius
    double speed = 0;        // km/h
    uint32_t set = 0;
};

// Walk a whole record (from its name string on) and update the values.
int ApplyGpsRecord(const uint8_t* data, size_t size, GpsRecordValues& values);
int ApplySensorRecord(const uint8_t* data, size_t size, SensorRecordValues& values);
