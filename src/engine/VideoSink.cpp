#include "engine/VideoSink.h"

#include <chrono>

ClientSize RecordingVideoSink::GetClientSize() const {
    std::lock_guard lock(mutex_);
    return size_;
}

void RecordingVideoSink::Present(VideoImage image) {
    std::lock_guard lock(mutex_);
    records_.push_back({image.width, image.height, image.timestamp, image.text});
    last_ = std::move(image);
    cv_.notify_all();
}

void RecordingVideoSink::SetClientSize(ClientSize size) {
    std::lock_guard lock(mutex_);
    size_ = size;
}

VideoImage RecordingVideoSink::LastImage() const {
    std::lock_guard lock(mutex_);
    return last_;
}

std::vector<RecordingVideoSink::Record> RecordingVideoSink::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

size_t RecordingVideoSink::Count() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

void RecordingVideoSink::Clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
    last_ = VideoImage{};
}

bool RecordingVideoSink::WaitForCount(size_t count, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                        [&] { return records_.size() >= count; });
}
