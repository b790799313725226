#include "container/AmfRecord.h"

#include <bit>

#include "container/Amf0.h"

namespace {

constexpr uint8_t kAmfHighestType = 13;
constexpr size_t kDateSize = 10;
constexpr double kGpsTimeEpsilon = 0.0001;  // "time" below this counts as no time

// Record walk: a byte read past the end gives 0 and does not move; a skip
// larger than what is left is not performed.
class RecordWalker {
  public:
    RecordWalker(const uint8_t* data, size_t size, AmfRecordHandler& handler)
        : cursor_(data, size), handler_(handler) {}

    int WalkAll() {
        while (!cursor_.AtEnd()) {
            if (Value(nullptr, 0) != kAmfOk) return kAmfMalformed;
        }
        return kAmfOk;
    }

  private:
    int Value(const std::string_view* key, int depth) {
        if (depth > kAmfMaxDepth) return kAmfMalformed;
        uint8_t type = cursor_.PeekOrZeroU8();
        if (type > kAmfHighestType) return kAmfMalformed;
        switch (type) {
            case kAmfNumber: {
                double value = std::bit_cast<double>(cursor_.ReadOrZero(8));
                if (key) handler_.OnNumber(*key, value);
                return kAmfOk;
            }
            case kAmfBoolean:
                cursor_.PeekOrZeroU8();  // a boolean is never matched against a key
                return kAmfOk;
            case kAmfString: {
                std::string_view text;
                if (!String(&text)) return kAmfMalformed;
                if (key) handler_.OnString(*key, text);
                return kAmfOk;
            }
            case kAmfObject:
                return Object(depth);
            case kAmfEcmaArray:
                return EcmaArray(depth);
            case kAmfStrictArray:
                return StrictArray(depth);
            case kAmfDate:
                cursor_.Skip(kDateSize);
                return kAmfOk;
            case kAmfNull:
            case kAmfUndefined:
            case kAmfUnsupported:
                return kAmfOk;
            default:
                return kAmfMalformed;
        }
    }

    bool String(std::string_view* text) {
        size_t length = static_cast<size_t>(cursor_.ReadOrZero(2));
        if (length >= kAmfMaxString) return false;
        return cursor_.ReadBytes(length, text);
    }

    int EndMarker() { return cursor_.PeekOrZeroU8() == kAmfObjectEnd ? kAmfOk : kAmfMalformed; }

    int Object(int depth) {
        while (size_t length = static_cast<size_t>(cursor_.ReadOrZero(2))) {
            cursor_.Skip(length);
            if (Value(nullptr, depth + 1) != kAmfOk) return kAmfMalformed;
        }
        return EndMarker();
    }

    int EcmaArray(int depth) {
        cursor_.Skip(4);
        for (;;) {
            std::string_view key;
            if (!String(&key)) return kAmfMalformed;
            if (key.empty()) break;
            if (Value(&key, depth + 1) != kAmfOk) return kAmfMalformed;
        }
        return EndMarker();
    }

    // An array that claims more values than its bytes hold is malformed, so
    // that a huge count over zero bytes cannot spin.
    int StrictArray(int depth) {
        uint32_t count = static_cast<uint32_t>(cursor_.ReadOrZero(4));
        for (uint32_t i = 0; i < count; ++i) {
            if (cursor_.AtEnd()) return kAmfMalformed;
            if (Value(nullptr, depth + 1) != kAmfOk) return kAmfMalformed;
        }
        return kAmfOk;
    }

    AmfCursor cursor_;
    AmfRecordHandler& handler_;
};

class GpsKeys : public AmfRecordHandler {
  public:
    explicit GpsKeys(GpsRecordValues& v) : v_(v) {}

    void OnNumber(std::string_view key, double value) override {
        using K = GpsRecordValues;
        struct Entry {
            const char* name;
            double* target;
            uint32_t bit;
        };
        const Entry doubles[] = {
            {"lat", &v_.lat, K::kLat},          {"lon", &v_.lon, K::kLon},
            {"alt", &v_.alt, K::kAlt},          {"speed", &v_.speed, K::kSpeed},
            {"course", &v_.course, K::kCourse}, {"mode", &v_.mode, K::kMode}};
        for (const auto& e : doubles) {
            if (key == e.name) {
                *e.target = value;
                v_.set |= e.bit;
                return;
            }
        }
        if (key == "sat_used") {
            v_.sat_used = AmfToInt32(value);
            v_.set |= K::kSatUsed;
        } else if (key == "sat_visible") {
            v_.sat_visible = AmfToInt32(value);
            v_.set |= K::kSatVisible;
        } else if (key == "time") {
            v_.time = value < kGpsTimeEpsilon ? 0 : AmfToInt32(value);
            v_.set |= K::kTime;
        }
    }

    void OnString(std::string_view key, std::string_view value) override {
        if (key != "carInfo") return;
        v_.car_info = std::string(value);
        v_.set |= GpsRecordValues::kCarInfo;
    }

  private:
    GpsRecordValues& v_;
};

class SensorKeys : public AmfRecordHandler {
  public:
    explicit SensorKeys(SensorRecordValues& v) : v_(v) {}

    void OnNumber(std::string_view key, double value) override {
        using K = SensorRecordValues;
        struct Entry {
            const char* name;
            double* target;
            uint32_t bit;
        };
        const Entry entries[] = {{"x", &v_.x, K::kX},
                                 {"y", &v_.y, K::kY},
                                 {"z", &v_.z, K::kZ},
                                 {"temperature", &v_.temperature, K::kTemperature},
                                 {"speed", &v_.speed, K::kSpeed}};
        for (const auto& e : entries) {
            if (key == e.name) {
                *e.target = value;
                v_.set |= e.bit;
            }
        }
    }

  private:
    SensorRecordValues& v_;
};

}  // namespace

TimedRecordType RecognizeTimedRecord(const uint8_t* data, size_t size) {
    AmfCursor cursor(data, size);
    uint8_t type = 0;
    uint16_t length = 0;
    std::string_view name;
    if (!cursor.ReadU8(&type) || type != kAmfString || !cursor.ReadU16(&length)) {
        return TimedRecordType::None;
    }
    if (length >= kAmfMaxString || !cursor.ReadBytes(length, &name)) return TimedRecordType::None;
    if (name == "GPS") return TimedRecordType::Gps;
    if (name == "GSensor") return TimedRecordType::GSensor;
    if (name == "otherSensors") return TimedRecordType::OtherSensors;
    return TimedRecordType::None;
}

const char* TimedRecordName(TimedRecordType type) {
    switch (type) {
        case TimedRecordType::Gps:
            return "GPS";
        case TimedRecordType::GSensor:
            return "GSensor";
        case TimedRecordType::OtherSensors:
            return "otherSensors";
        case TimedRecordType::None:
            break;
    }
    return "";
}

int WalkAmfRecord(const uint8_t* data, size_t size, AmfRecordHandler& handler) {
    return RecordWalker(data, size, handler).WalkAll();
}

int ApplyGpsRecord(const uint8_t* data, size_t size, GpsRecordValues& values) {
    GpsKeys keys(values);
    return WalkAmfRecord(data, size, keys);
}

int ApplySensorRecord(const uint8_t* data, size_t size, SensorRecordValues& values) {
    SensorKeys keys(values);
    return WalkAmfRecord(data, size, keys);
}
