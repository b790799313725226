#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What the reader threads reach beyond the engine: the panels' record
// entries and the windows they tell about recordings. Every
// operation is called on a reader thread and must be thread-safe; windows are
// reached by posted or sent messages only.
class ReaderPanels {
  public:
    virtual ~ReaderPanels() = default;
    // The record entries; 0 when the panel's ring is full (the reader retries).
    virtual int PutMapRecord(int64_t time_ms, const uint8_t* data, int size) = 0;
    virtual int PutSensorRecord(int64_t time_ms, const uint8_t* data, int size) = 0;
    // A file or file set was opened: its start read as UTC, seconds since 1970.
    virtual void SetRecordingStart(int64_t utc_seconds) = 0;
    // The speed control moves to a position (the reader returns to x1 after a
    // seek).
    virtual void SpeedPositionChanged(int position) = 0;
    // A slot's stream declares pictures larger than the player shows; its
    // pictures are not fed. Told once per slot and recording.
    virtual void PictureSizeRefused(int slot, int width, int height) {}
    // A file of the recording being opened cannot be played: it cannot be
    // read (a negative container code: damaged, not of its kind, gone) or
    // holds no picture the player decodes (kNoDecodablePictures). Its slot
    // stays empty.
    virtual void FileUnplayable(int slot, const std::string& path, int reason) {}
    // No file of the recording could be played: the reader plays nothing and
    // waits for the next recording.
    virtual void NothingPlayable() {}
};

// FileUnplayable's reason for a file that opens but holds no video stream
// whose codec the player decodes.
constexpr int kNoDecodablePictures = -1000;

// Panels that take every record and ignore everything else.
class NullReaderPanels : public ReaderPanels {
  public:
    int PutMapRecord(int64_t, const uint8_t*, int) override { return 1; }
    int PutSensorRecord(int64_t, const uint8_t*, int) override { return 1; }
    void SetRecordingStart(int64_t) override {}
    void SpeedPositionChanged(int) override {}
};

// Panels that take every record and keep the refused picture sizes reported.
class RecordingReaderPanels : public NullReaderPanels {
  public:
    struct RefusedSize {
        int slot, width, height;
    };
    void PictureSizeRefused(int slot, int width, int height) override {
        std::lock_guard lock(mutex_);
        refused_.push_back({slot, width, height});
    }
    std::vector<RefusedSize> Refused() const {
        std::lock_guard lock(mutex_);
        return refused_;
    }

  private:
    mutable std::mutex mutex_;  // guards refused_
    std::vector<RefusedSize> refused_;
};
