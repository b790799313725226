#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What the reader threads reach beyond the engine: the panels' record
// entries and the windows they tell about recordings and exports. Every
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
    // Export progress window: shown when a writer opens, percent after each
    // exported video packet, hidden when the export ends.
    virtual void ShowExportProgress(bool shown) = 0;
    virtual void ExportProgress(int percent) = 0;
    // AVI sources: a writer was opened (the owner shows its overlay), and the
    // first export after start-up ended (the owner closes the overlay).
    virtual void ExportWriterOpened() = 0;
    virtual void CloseExportOverlay() = 0;
    // The speed control moves to a position (the reader returns to x1 after a
    // seek, and an AVI export runs at x16).
    virtual void SpeedPositionChanged(int position) = 0;
    // An AVI export names channels whose source file is absent: the owner
    // shows the invalid-channel message with this list ("%d  " per channel)
    // under the clip-saving-failed caption, in the interface language.
    virtual void ShowInvalidExportChannels(const std::string& channels) = 0;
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
    void ShowExportProgress(bool) override {}
    void ExportProgress(int) override {}
    void ExportWriterOpened() override {}
    void CloseExportOverlay() override {}
    void SpeedPositionChanged(int) override {}
    void ShowInvalidExportChannels(const std::string&) override {}
};

// Panels that take every record and keep the export progress and the
// refused picture sizes reported.
class RecordingReaderPanels : public NullReaderPanels {
  public:
    struct RefusedSize {
        int slot, width, height;
    };
    void ExportProgress(int percent) override {
        std::lock_guard lock(mutex_);
        progress_.push_back(percent);
    }
    void PictureSizeRefused(int slot, int width, int height) override {
        std::lock_guard lock(mutex_);
        refused_.push_back({slot, width, height});
    }
    std::vector<int> Progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    std::vector<RefusedSize> Refused() const {
        std::lock_guard lock(mutex_);
        return refused_;
    }

  private:
    mutable std::mutex mutex_;  // guards progress_ and refused_
    std::vector<int> progress_;
    std::vector<RefusedSize> refused_;
};
