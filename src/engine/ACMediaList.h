#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/ACObject.h"

// One compressed packet (or a marker) in a packet queue.
struct ACMediaPacket {
    // Largest payload a slot accepts: one 1920 x 1080 picture at two bytes per pixel.
    static constexpr int32_t kMaxLength = 1920 * 1080 * 2;

    uint32_t reverse = 0;             // 1 when read while playing backwards
    uint32_t codec_id = 0;            // the stream's codec number (audio decoder choice)
    int64_t timestamp = 0;            // ms, or a timestamp marker
    std::unique_ptr<uint8_t[]> data;  // owned by the slot; `capacity` bytes, `length` of them used
    int32_t length = 0;
    int32_t capacity = 0;  // grows to the largest packet the slot has held
    int32_t max_length = kMaxLength;
    int32_t width = 0;  // picture size from the container; 0 for audio and markers
    int32_t height = 0;
};

// Fixed ring of packets between one producer (a reader thread) and one consumer
// (a decoding thread). Callers hold the object lock around every operation and
// every read of the fields; the operations take no lock themselves.
class ACMediaList : public virtual ACObject {
  public:
    // Ring size: bounds how far a reader may run ahead of its decoder.
    static constexpr uint32_t kCapacity = 15;

    ACMediaList() = default;
    ~ACMediaList() override = default;

    // 0 when full (nothing stored); 1 when stored, and 1 with nothing stored
    // when the length exceeds ACMediaPacket::kMaxLength. data may be null with
    // length 0 (markers).
    int PutPacket(uint32_t codec_id, int64_t timestamp, const uint8_t* data, int32_t length,
                  int32_t width, int32_t height, uint32_t reverse);
    // On entry *length is the buffer's capacity; copies min(stored, capacity)
    // bytes and sets *length to that amount. 0 when empty. Any out pointer but
    // buffer and length may be null.
    int GetPacket(uint32_t* codec_id, int64_t* timestamp, int32_t* width, int32_t* height,
                  uint32_t* reverse, uint8_t* buffer, int32_t* length);
    // The packet at the read index, read in place (null when empty); PopFront
    // then advances past it. Together they do what GetPacket does.
    const ACMediaPacket* Front() const;
    void PopFront();
    // Empties the ring; payload bytes are zeroed, allocations kept.
    void Clear();

    bool IsEmpty() const { return read_ == write_ && !full_; }
    bool IsFull() const { return full_; }
    uint32_t Count() const;

  private:
    std::array<ACMediaPacket, kCapacity> slots_;  // guarded by the object lock
    uint32_t write_ = 0;
    uint32_t read_ = 0;
    uint32_t full_ = 0;
};
