#pragma once

#include <cstdint>
#include <string>

#include "catalogue/ScanTypes.h"

// What a quick look into a recording file tells the catalogue.
struct ProbedRecording {
    // Why a probe failed: the file cannot be read, or it holds no pictures.
    enum class Failure { kUnreadable, kNoVideo };

    int64_t duration_seconds = 0;
    std::string car_number;
    StreamParameters params;
    uint32_t channel_mask = 0;  // KVR: channels present (bit i = channel i + 1)
    int64_t creation_time =
        -1;  // ProbeAnyFile: seconds since 1970 (UTC) the container names; -1 none
    Failure failure = Failure::kUnreadable;  // set when the probe returns false
};

// Reads a recording's duration, car number and stream parameters without
// decoding it. The folder scan calls it only where the name does not carry
// them; tests install their own.
class RecordingProber {
  public:
    virtual ~RecordingProber() = default;
    // Returns false when the file cannot be read as that container.
    virtual bool Probe(RecordingContainer container, const std::string& path,
                       ProbedRecording* out) = 0;
    // Reads any file libavformat can open (a recorder's AVI or FLV file too),
    // for files whose name does not say what they hold; false with
    // `out->failure` set when it holds no pictures or cannot be read.
    virtual bool ProbeAnyFile(const std::string& path, ProbedRecording* out) {
        return Probe(RecordingContainer::Avi, path, out);
    }
};

// The probes of the container readers.
RecordingProber& ContainerProber();
