#include <cstdlib>

#include "FuzzTargets.h"
#include "engine/ACHisiVioceDecoder.h"

// A voice-codec packet as the audio decoding thread hands it over: whatever
// its header claims, nothing is read past the packet and at most one frame's
// samples come out.
int FuzzVoiceFrame(const uint8_t* data, size_t size) {
    ACHisiVioceDecoder decoder;
    int bytes = 0;
    const uint8_t* pcm =
        decoder.Decode(0x11000, data, static_cast<int>(size), &bytes, 0, 0, nullptr);
    if (pcm && (bytes <= 0 || bytes > 2 * ACHisiVioceDecoder::kMaxSamples)) std::abort();
    return 0;
}
