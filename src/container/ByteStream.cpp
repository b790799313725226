/*
 * Serves byte blocks and big-endian numbers from a regular file through a read buffer. position_
 * is the one read position; the buffer covers buffer_length_ bytes from buffer_start_, and reads
 * use it wherever position_ falls inside. Since pread names its own offset, a seek only changes
 * position_, and the buffer stays usable after short jumps. Close marks it empty, so bytes of one
 * file are not served for the next.
 */
#include "container/ByteStream.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ByteStream::ByteStream() : buffer_(kBufferSize) {}

ByteStream::~ByteStream() {
    Close();
}

bool ByteStream::Open(const std::string& path) {
    Close();
    // Opened without waiting: a pipe or a device named like a recording
    // would otherwise hold the open (and the scan or reader) for ever.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Chosen before Close, whose system call may change errno; the caller reads errno after a
        // failure.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        Close();
        errno = error;
        return false;
    }
    size_ = st.st_size;
    position_ = 0;
    buffer_length_ = 0;
    buffer_start_ = 0;
    return true;
}

void ByteStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    position_ = 0;
    buffer_length_ = 0;
}

bool ByteStream::Skip(int64_t count) {
    // Comparing with what is left avoids an overflow in position_ + count. At 90 of 100 bytes,
    // Skip(20) stops at 100 and returns false; a position already past the end stays there.
    if (count > size_ - position_) {
        position_ = std::max(position_, size_);
        return false;
    }
    position_ += count;
    return true;
}

// Loads the buffer so that it starts at the current position.
bool ByteStream::Fill() {
    if (fd_ < 0 || position_ >= size_) return false;
    ssize_t n;
    do {
        n = ::pread(fd_, buffer_.data(), buffer_.size(), position_);
    } while (n < 0 && errno == EINTR);
    buffer_start_ = position_;
    // A failed or empty read leaves length 0, so old bytes no longer count as valid.
    buffer_length_ = n > 0 ? static_cast<size_t>(n) : 0;
    return buffer_length_ > 0;
}

size_t ByteStream::Read(uint8_t* out, size_t count) {
    if (count == 0) return 0;  // `out` may be null then (the data of an empty buffer)
    const int64_t offset = position_ - buffer_start_;
    if (offset >= 0 && static_cast<size_t>(offset) + count <= buffer_length_) {
        std::memcpy(out, buffer_.data() + offset, count);  // the common case: all in the buffer
        position_ += static_cast<int64_t>(count);
        return count;
    }
    size_t done = 0;
    while (done < count) {
        int64_t offset = position_ - buffer_start_;
        if (offset < 0 || offset >= static_cast<int64_t>(buffer_length_)) {
            // Large reads go straight to the file instead of through the buffer.
            if (count - done >= buffer_.size() && fd_ >= 0 && position_ < size_) {
                // With 1000 bytes buffered, a read of 40000 copies those first and fetches the
                // other 39000 here, leaving the buffer's range as it was.
                ssize_t n = ::pread(fd_, out + done, count - done, position_);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<size_t>(n);
                position_ += n;
                continue;
            }
            if (!Fill()) break;
            offset = 0;
        }
        size_t take = std::min(count - done, buffer_length_ - static_cast<size_t>(offset));
        std::memcpy(out + done, buffer_.data() + offset, take);
        done += take;
        position_ += static_cast<int64_t>(take);
    }
    return done;
}

// count may be at most 4, the size of the local array. Bytes 01 02 03 become 0x010203 = 66051. The
// result is written only on success.
bool ByteStream::ReadBig(size_t count, uint32_t* value) {
    uint8_t bytes[4];
    const uint8_t* from = bytes;
    const int64_t offset = position_ - buffer_start_;
    if (offset >= 0 && static_cast<size_t>(offset) + count <= buffer_length_) {
        from = buffer_.data() + offset;
        position_ += static_cast<int64_t>(count);
    } else if (int64_t start = position_; Read(bytes, count) != count) {
        // A partial read has already moved the position; restoring it makes the number all or
        // nothing.
        position_ = start;
        return false;
    }
    uint32_t v = 0;
    for (size_t i = 0; i < count; ++i) v = v << 8 | from[i];
    *value = v;
    return true;
}

// Takes a buffered byte directly; otherwise ReadBig refills the buffer or reports the end.
bool ByteStream::ReadU8(uint8_t* value) {
    int64_t offset = position_ - buffer_start_;
    if (offset >= 0 && offset < static_cast<int64_t>(buffer_length_)) {
        *value = buffer_[static_cast<size_t>(offset)];
        ++position_;
        return true;
    }
    uint32_t v = 0;
    if (!ReadBig(1, &v)) return false;
    *value = static_cast<uint8_t>(v);
    return true;
}

bool ByteStream::ReadU24(uint32_t* value) {
    return ReadBig(3, value);
}
bool ByteStream::ReadU32(uint32_t* value) {
    return ReadBig(4, value);
}
