#pragma once

#include <cstdint>
#include <string>

#include "catalogue/ScanTypes.h"

// What a quick look into a recording file tells the catalogue.
struct ProbedRecording {
    int64_t duration_seconds = 0;
    std::string car_number;
    StreamParameters params;
    uint32_t channel_mask = 0;  // KVR: channels present (bit i = channel i + 1)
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
};

// The probes of the container readers.
RecordingProber& ContainerProber();
