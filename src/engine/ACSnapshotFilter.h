#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ACObject.h"

class EngineSettings;
struct ACParam;

// Saves the next picture shown on a requested channel slot as a 24-bit BMP
// (or PNG or JPEG, as the settings say). The channel filter offers every
// picture it shows (holding this object's lock); a requested slot's picture
// is copied into a free capture record and a worker thread converts and
// writes it, so presentation never waits for the disk. The listener hears
// where each file went, or why it could not be written; a request that finds
// no free record is lost.
class ACSnapshotFilter : public virtual ACObject {
  public:
    static constexpr int kSlots = 12;
    static constexpr int kRecords = 10;  // captures in flight at most

    // A snapshot's outcome, on the worker thread: the file written, or the
    // file that could not be written and why (`error` not empty).
    using SavedListener =
        std::function<void(int channel, const std::string& path, const std::string& error)>;

    explicit ACSnapshotFilter(const EngineSettings* settings);
    ~ACSnapshotFilter() override;  // waits for the workers in flight

    virtual int InitSnapshot(const ACParam* param);
    // Set before the first request.
    void SetSavedListener(SavedListener listener) { listener_ = std::move(listener); }
    // 1 when a capture of this planar YUV 4:2:0 picture started, else 0.
    // Called with the object lock held.
    virtual int OfferFrame(int slot, const uint8_t* picture, int width, int height);

    // From the main thread: save the slot's next picture.
    void RequestSnapshot(int slot);
    // Waits until no capture is in flight; false on time-out.
    bool WaitIdle(int timeout_ms);

    // The file of a snapshot: folder, channel number folder, local time and
    // counter ("%s%d/" then "%04d%02d%02d%02d%02d%02d%03d." and the extension).
    static std::string SnapshotPath(const std::string& folder, int channel, const std::tm& time,
                                    int counter, const char* extension = "bmp");
    // A complete bottom-up 24-bit BMP of the picture, BT.601 studio range.
    static std::string EncodeBmp(const uint8_t* yuv420, int width, int height);
    // The counter shared by every snapshot of the process.
    static int Counter();

  private:
    struct Record {
        std::atomic<int> in_use{0};  // set by OfferFrame, cleared by the worker after converting
        std::unique_ptr<uint8_t[]> buffer;
        size_t capacity = 0;
    };
    struct Job {
        int channel;
        int width;
        int height;
        Record* record;
    };

    Record* TakeRecord(size_t size);
    void StartWorker(Job job);
    void RunJob(const Job& job);
    static bool WriteWhole(const std::string& path, const std::string& bytes, std::string* error);

    const EngineSettings* settings_;
    SavedListener listener_;
    int channel_count_ = 0;
    std::atomic<int> requested_[kSlots] = {};  // set by the main thread, cleared by OfferFrame
    Record records_[kRecords];  // buffers guarded by the object lock until handed to a worker

    std::mutex workers_mutex_;  // guards workers_
    std::condition_variable workers_done_;
    int workers_ = 0;
};
