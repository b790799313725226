#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes KVR bytes tag by tag, for tests that need exact control over the
// layout (garbage, wrong sizes, odd flags).
class KvrBuilder {
  public:
    // One-byte header form with the stream count byte F.
    explicit KvrBuilder(uint8_t count_byte, uint32_t filler = 0);
    // Three-byte header form.
    KvrBuilder(uint8_t video, uint8_t audio, uint8_t data);

    // Appends one unit; returns its file position. `previous` replaces the
    // correct previous tag size.
    int64_t Tag(uint8_t type, uint32_t time_us, uint32_t stream, const std::string& data,
                std::optional<uint32_t> previous = std::nullopt);
    int64_t Video(uint32_t time_us, uint32_t stream, uint8_t flags, const std::string& payload,
                  std::optional<uint32_t> previous = std::nullopt);
    int64_t Audio(uint32_t time_us, uint32_t stream, uint8_t flags, const std::string& payload);
    int64_t Data(uint32_t time_us, uint32_t stream, const std::string& record);
    void Raw(const std::string& bytes) { bytes_ += bytes; }

    // onMetaData with an ECMA array for the file and one per stream entry.
    struct Entry {
        std::string key;
        double number;
    };
    static std::string Metadata(const std::vector<Entry>& file,
                                const std::vector<std::vector<Entry>>& streams);
    static std::string GpsRecord(double lat, double lon, const std::string& car);

    uint32_t LastTagSize() const { return last_size_; }
    const std::string& Bytes() const { return bytes_; }
    int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }

  private:
    void Header(const std::string& counts, uint32_t filler);
    void U8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    void U24(uint32_t v);
    void U32(uint32_t v);

    std::string bytes_;
    uint32_t last_size_ = 0;
};
