#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "container/RecordingContainer.h"
#include "platform/Event.h"

// The file list the pre-scan works through. Both
// calls come from the pre-scan thread and must be thread-safe.
class TrackFileList {
  public:
    struct File {
        int index = 0;
        std::string path;
    };
    virtual ~TrackFileList() = default;
    // The file to scan now; none when the list has nothing left.
    virtual std::optional<File> CurrentFile() = 0;
    // The file at `index` has been scanned (or skipped); the owner moves on
    // and wakes the thread again when there is another file.
    virtual void FileDone(int index) = 0;
    // Runs hand_over and returns true while the file at `index` is still
    // the one to scan; false, without running it, once the list was
    // replaced, so that no point of a previous list follows a new one.
    virtual bool WhileCurrent(int index, const std::function<void()>& hand_over) {
        (void)index;
        hand_over();
        return true;
    }
};

// Receives the track: each "GPS" record with its time in seconds since 1970
// (UTC), and time -1 without data at the end of each scanned file.
class TrackLoader {
  public:
    virtual ~TrackLoader() = default;
    virtual int AddTrackRecord(int64_t time, const uint8_t* data, int size) = 0;
    // Whether the list's last file has been read (from the pre-scan thread,
    // or the owner's when a list starts).
    virtual void SetTrackComplete(bool complete) {}
    // A new list replaces the previous one: its track is dropped (owner's
    // thread, while the pre-scan cannot hand over a point).
    virtual void ClearTrack() {}
};

// The track pre-scan thread: reads whole recordings ahead of playback so
// that the map can draw the complete route. It waits on its event; each time
// it is woken it scans the list's current file to the end. Files of another
// extension, and files that cannot be opened, are reported done at once.
class TrackPreScan {
  public:
    TrackPreScan(TrackFileList& files, TrackLoader& loader);
    ~TrackPreScan();
    TrackPreScan(const TrackPreScan&) = delete;
    TrackPreScan& operator=(const TrackPreScan&) = delete;

    // Starts the thread when it is not running.
    void Start();
    // The list has a file to scan.
    void Wake() { wake_.Set(); }
    // Stops the thread (also in the middle of a file) and waits for it.
    void Stop();
    bool Running() const { return thread_.joinable(); }

  private:
    void Loop();
    // Scans one file to the end: false when it was skipped (not a
    // recording, or not readable) or left (the list was replaced), so no
    // end marker is due.
    bool ScanFile(const TrackFileList::File& file);
    bool ScanKvr(const std::string& path, int64_t start_s);
    bool ScanChannelFile(const std::string& path, RecordingContainer family, int64_t start_s);
    // False when the list was replaced: the scan of the file ends.
    bool HandOver(const uint8_t* data, int size, int64_t time_s);

    TrackFileList& files_;
    int scanning_ = 0;  // index of the file being scanned; the thread's own
    TrackLoader& loader_;
    Event wake_{Event::Reset::Manual};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
