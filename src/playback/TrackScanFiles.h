#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "playback/TrackPreScan.h"

// The pre-scan's file list: the recordings of the last scan in list
// order. Indices keep counting across lists, so that a notice for a file of
// a replaced list is told apart from the new list's files.
class TrackScanFiles : public TrackFileList {
  public:
    // `wake`: the pre-scan has a file to scan; `complete`: the last file is
    // done; `cleared`: the track of the previous list is to be dropped (run
    // under the list's lock, so no point of that list follows).
    TrackScanFiles(std::function<void()> wake, std::function<void()> complete,
                   std::function<void()> cleared = {})
        : wake_(std::move(wake)), complete_(std::move(complete)), cleared_(std::move(cleared)) {}

    // Window thread: a new list, scanned from its first file; the previous
    // list's track is cleared. False when it is empty.
    bool Reset(std::vector<std::string> paths);
    bool Complete() const;

    std::optional<File> CurrentFile() override;
    void FileDone(int index) override;
    bool WhileCurrent(int index, const std::function<void()>& hand_over) override;

  private:
    bool IsCurrent(int index) const;

    const std::function<void()> wake_;
    const std::function<void()> complete_;
    const std::function<void()> cleared_;
    mutable std::mutex mutex_;  // guards the fields below
    std::vector<std::string> paths_;
    int base_ = 0;     // index of the list's first file
    int current_ = 0;  // position in paths_
};
