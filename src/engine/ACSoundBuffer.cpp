/*
 * Keeps PCM chunks in a fixed ring without splitting any across its end. Write takes a place from
 * ChunkPosition and advances the write position; Read drains from the read position and follows
 * the logical end back to the start. Equal positions mean empty unless the full flag is set.
 */
#include "engine/ACSoundBuffer.h"

#include <algorithm>
#include <cstring>

ACSoundBuffer::ACSoundBuffer(uint32_t capacity)
    : buffer_(capacity), end_(capacity), capacity_(capacity) {}

int64_t ACSoundBuffer::ChunkPosition(uint32_t size, bool* wraps) const {
    *wraps = false;
    // The full flag is tested first, because a full ring also has equal positions and would pass
    // for empty below.
    if (full_ || size == 0 || size > capacity_) return -1;
    if (read_ == write_) return 0;  // empty: Write starts over at 0
    if (write_ >= read_) {
        if (write_ + size <= capacity_) return write_;
        // With capacity 100, read 60 and write 90, a chunk of 20 goes to 0; Write then sets the
        // end to 90, and Queued gives 90 - 60 + 20 = 50.
        if (size <= read_) {
            *wraps = true;
            return 0;
        }
        return -1;
    }
    return size <= read_ - write_ ? int64_t(write_) : -1;
}

bool ACSoundBuffer::HasSpace(uint32_t size) const {
    bool wraps;
    return ChunkPosition(size, &wraps) >= 0;
}

bool ACSoundBuffer::Write(const uint8_t* data, uint32_t size) {
    bool wraps;
    const int64_t at = ChunkPosition(size, &wraps);
    if (at < 0) return false;
    if (read_ == write_) Reset();
    if (wraps)
        end_ = write_;
    else if (write_ >= read_)
        end_ = capacity_;
    std::memcpy(buffer_.data() + at, data, size);
    write_ = uint32_t(at) + size;
    if (write_ == capacity_) write_ = 0;
    // Positions that meet after a write mean full, not empty.
    if (write_ == read_) full_ = 1;
    return true;
}

uint32_t ACSoundBuffer::Read(uint8_t* out, uint32_t size) {
    uint32_t copied = 0;
    while (copied < size && (full_ || read_ != write_)) {
        if (read_ >= end_) {  // the data wrapped early
            read_ = 0;
            end_ = capacity_;
            continue;
        }
        const uint32_t stop = (read_ < write_) ? write_ : end_;
        const uint32_t n = std::min(size - copied, stop - read_);
        std::memcpy(out + copied, buffer_.data() + read_, n);
        copied += n;
        read_ += n;
        full_ = 0;
        if (read_ == end_ && read_ != write_) {
            read_ = 0;
            end_ = capacity_;
        }
    }
    return copied;
}

uint32_t ACSoundBuffer::Queued() const {
    if (full_ || write_ < read_) return end_ - read_ + write_;
    return write_ - read_;
}

void ACSoundBuffer::Reset() {
    read_ = write_ = full_ = 0;
    end_ = capacity_;
}
