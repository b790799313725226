/*
 * Keeps the files the pre-scan works through and the position among them, under one lock.
 * CurrentFile only looks, while FileDone moves on. cleared_ and hand_over run with the lock held,
 * so they must not call back into the list; wake_ and complete_ run after it is released.
 */
#include "playback/TrackScanFiles.h"

bool TrackScanFiles::Reset(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    // Needs the old list's length, so it comes before the move. A first list of 3 files gets the
    // indices 1 to 3, and the next list starts at 5.
    base_ += static_cast<int>(paths_.size()) + 1;
    paths_ = std::move(paths);
    current_ = 0;
    if (cleared_) cleared_();
    return !paths_.empty();
}

// The caller holds mutex_.
bool TrackScanFiles::IsCurrent(int index) const {
    return index == base_ + current_ && current_ < static_cast<int>(paths_.size());
}

bool TrackScanFiles::WhileCurrent(int index, const std::function<void()>& hand_over) {
    std::lock_guard lock(mutex_);
    if (!IsCurrent(index)) return false;
    hand_over();
    return true;
}

bool TrackScanFiles::Complete() const {
    std::lock_guard lock(mutex_);
    return current_ >= static_cast<int>(paths_.size());
}

std::optional<TrackFileList::File> TrackScanFiles::CurrentFile() {
    std::lock_guard lock(mutex_);
    if (current_ >= static_cast<int>(paths_.size())) return std::nullopt;
    return File{base_ + current_, paths_[current_]};
}

void TrackScanFiles::FileDone(int index) {
    bool more = false;
    bool finished = false;
    {
        std::lock_guard lock(mutex_);
        const bool ours = IsCurrent(index);
        if (ours) ++current_;
        more = current_ < static_cast<int>(paths_.size());
        finished = ours && !more;
    }
    // A stale notice still wakes the thread: the scan it ended may have
    // swallowed the wake-up of a newer list.
    if (more) wake_();
    if (finished) complete_();
}
