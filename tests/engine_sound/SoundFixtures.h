#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/SoundServers.h"

namespace soundfixtures {

// Voice-codec frames (IMA ADPCM, 401 samples each at 8 kHz) of a sine tone.
std::vector<std::vector<uint8_t>> ToneFrames(double frequency, double seconds,
                                             int amplitude = 12000);

// A null sink of its own on the test's sound server, so that parallel tests
// never hear each other. Removed with the object.
class PrivateSink {
  public:
    PrivateSink();
    ~PrivateSink();
    const std::string& name() const { return name_; }
    bool ok() const { return module_ >= 0; }
    // Records the sink's monitor for the given time as 8 kHz mono samples.
    std::vector<int16_t> Record(double seconds) const;

  private:
    std::string name_;
    int module_ = -1;
};

// Zero-crossing frequency of the loud part of a recording; 0 when it is silent.
double ToneFrequency(const std::vector<int16_t>& samples, int rate = 8000);
int PeakLevel(const std::vector<int16_t>& samples);

}  // namespace soundfixtures
