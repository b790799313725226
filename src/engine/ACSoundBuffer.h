#pragma once

#include <cstdint>
#include <vector>

#include "engine/ACObject.h"

// Ring of decoded PCM between the audio decoding thread (Write) and the output
// thread (Read). Every chunk is stored contiguously: a chunk that does not fit
// before the end wraps to the start when it fits before the read position,
// and the data then ends at the logical end. Callers hold the object lock
// around every operation; the operations take no lock themselves.
class ACSoundBuffer : public virtual ACObject {
  public:
    // 6.4 s of 8 kHz 16-bit mono: bounds how far decoding runs ahead of the sound heard.
    static constexpr uint32_t kCapacity = 102400;

    explicit ACSoundBuffer(uint32_t capacity = kCapacity);
    ~ACSoundBuffer() override = default;

    // True when the ring offers a contiguous space of size bytes now.
    bool HasSpace(uint32_t size) const;
    // Stores the chunk contiguously; false (nothing stored) without space.
    bool Write(const uint8_t* data, uint32_t size);
    // Copies up to size bytes of the oldest data; returns the bytes copied.
    uint32_t Read(uint8_t* out, uint32_t size);
    uint32_t Queued() const;
    // Both positions 0, not full.
    void Reset();

    uint32_t ReadPosition() const { return read_; }
    uint32_t WritePosition() const { return write_; }
    uint32_t LogicalEnd() const { return end_; }
    bool IsFull() const { return full_; }

  private:
    // Where a chunk of size bytes goes, or -1 when there is no space;
    // *wraps is set when it goes to the start.
    int64_t ChunkPosition(uint32_t size, bool* wraps) const;

    std::vector<uint8_t> buffer_;  // guarded by the object lock, as is everything below
    uint32_t read_ = 0;
    uint32_t write_ = 0;
    uint32_t end_;  // data wraps here; the capacity except after an early wrap
    uint32_t capacity_;
    uint32_t full_ = 0;
};
