#pragma once

#include <atomic>
#include <string>

#include "engine/SnapshotEncoder.h"

// The settings the engine reads at the moment of use: the per-channel mirror
// flags ("MirrorCh1" to "MirrorCh8"), the snapshot folder ("SnapshotPath")
// and the snapshots' file format ("SnapshotFormat"). The application implements it over its
// settings store.
class EngineSettings {
  public:
    static constexpr int kMirroredSlots = 8;  // slots 9 to 12 are never mirrored

    virtual ~EngineSettings() = default;
    // Nonzero "MirrorCh<slot + 1>"; always false for slots 8 and up.
    virtual bool IsMirrored(int slot) const = 0;
    // The snapshot folder, ending with a separator.
    virtual std::string SnapshotFolder() const = 0;
    virtual SnapshotFormat GetSnapshotFormat() const { return SnapshotFormat::kBmp; }
};

// Fixed values: no slot mirrored unless set, a given snapshot folder.
class FixedEngineSettings : public EngineSettings {
  public:
    explicit FixedEngineSettings(std::string snapshot_folder = {})
        : folder_(std::move(snapshot_folder)) {}
    bool IsMirrored(int slot) const override {
        return slot >= 0 && slot < kMirroredSlots && mirrored_[slot];
    }
    std::string SnapshotFolder() const override { return folder_; }
    SnapshotFormat GetSnapshotFormat() const override { return format_.load(); }
    void SetSnapshotFormat(SnapshotFormat format) { format_ = format; }
    void SetMirrored(int slot, bool on) {
        if (slot >= 0 && slot < kMirroredSlots) mirrored_[slot] = on;
    }

  private:
    std::string folder_;
    std::atomic<SnapshotFormat> format_{SnapshotFormat::kBmp};
    std::atomic<bool> mirrored_[kMirroredSlots] = {};  // set by tests while slots draw
};
