#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A read-only file read through one buffer of 32 KiB. Positions are absolute
// file offsets; seeking anywhere (also past the end) is allowed, and reads
// there return nothing.
class ByteStream {
  public:
    static constexpr size_t kBufferSize = 32768;

    ByteStream();
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Returns false when the file cannot be opened (errno tells why).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    int64_t Position() const { return position_; }
    int64_t Size() const { return size_; }  // length at open
    bool AtEnd() const { return position_ >= size_; }
    void Seek(int64_t position) { position_ = position < 0 ? 0 : position; }
    // Moves forward; false (position at the end) when fewer bytes are left.
    bool Skip(int64_t count);

    // Reads up to `count` bytes; returns how many were read.
    size_t Read(uint8_t* out, size_t count);
    // Big-endian numbers; false at the end of the file (position unchanged).
    bool ReadU8(uint8_t* value);
    bool ReadU24(uint32_t* value);
    bool ReadU32(uint32_t* value);

  private:
    bool Fill();
    bool ReadBig(size_t count, uint32_t* value);

    int fd_ = -1;
    int64_t size_ = 0;
    int64_t position_ = 0;
    std::vector<uint8_t> buffer_;
    int64_t buffer_start_ = 0;  // file offset of buffer_[0]
    size_t buffer_length_ = 0;  // valid bytes in buffer_
};
