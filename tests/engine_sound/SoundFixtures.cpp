/*
 * Makes encoded sine tones for a player to play, captures what reaches a private null sink, and
 * measures the captured samples. The sink's constructor loads a PulseAudio module and its
 * destructor unloads it, so a recording must be made within the object's life. Failures come back
 * as values: a negative module index, an empty recording or a frequency of 0.
 */
#include "SoundFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <pulse/simple.h>
#include <unistd.h>

#include "fixture/VoiceFrameEncoder.h"
#include "fixtures/TestSupport.h"

namespace soundfixtures {

namespace {

constexpr int kWords = 102;  // 4 x (102 - 2) + 1 = 401 samples a frame

}  // namespace

std::vector<std::vector<uint8_t>> ToneFrames(double frequency, double seconds, int amplitude) {
    fixture::VoiceFrameEncoder encoder(kWords);
    const int samples_per_frame = encoder.SamplesPerFrame();
    // Rounds down to whole frames: 0.21 s is 1680 samples, which gives 4 frames of 401.
    const int frames = int(seconds * 8000 / samples_per_frame);
    std::vector<std::vector<uint8_t>> out;
    std::vector<int16_t> samples(samples_per_frame);
    int n = 0;
    for (int f = 0; f < frames; ++f) {
        // n runs on across frames, so the sine has no phase jump where they join.
        for (int16_t& s : samples)
            s = int16_t(std::lround(amplitude * std::sin(2 * M_PI * frequency * n++ / 8000)));
        const std::string frame = encoder.EncodeFrame(samples);
        out.emplace_back(frame.begin(), frame.end());
    }
    return out;
}

PrivateSink::PrivateSink() : name_("varrow_test_" + std::to_string(getpid())) {
    std::string out;
    if (testsupport::RunCommand("pactl load-module module-null-sink sink_name=" + name_ +
                                    " rate=8000 channels=1 2>/dev/null",
                                &out) == 0)
        module_ = std::atoi(out.c_str());
}

PrivateSink::~PrivateSink() {
    if (module_ >= 0) testsupport::RunCommand("pactl unload-module " + std::to_string(module_));
}

std::vector<int16_t> PrivateSink::Record(double seconds) const {
    // A record stream on the monitor, read for exactly the time asked.
    pa_sample_spec spec{PA_SAMPLE_S16LE, 8000, 1};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = 320;  // 20 ms
    const std::string monitor = name_ + ".monitor";
    int error = 0;
    pa_simple* record = pa_simple_new(nullptr, "varrow-test", PA_STREAM_RECORD, monitor.c_str(),
                                      "monitor", &spec, nullptr, &attr, &error);
    if (!record) return {};
    std::vector<int16_t> samples(size_t(seconds * 8000));
    // The length is in bytes, two a sample. The call blocks until the buffer is full; a failed
    // read returns nothing rather than a partly filled buffer.
    if (pa_simple_read(record, samples.data(), samples.size() * 2, &error) < 0) samples.clear();
    pa_simple_free(record);
    return samples;
}

int PeakLevel(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
}

double ToneFrequency(const std::vector<int16_t>& samples, int rate) {
    // A quarter of the peak cuts off quiet edges; the floor of 500 makes faint noise count as
    // silence.
    const int threshold = std::max(500, PeakLevel(samples) / 4);
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    // With no loud sample, first stays at the size and last at 0.
    if (first >= last) return 0;
    int crossings = 0;
    size_t first_cross = 0, last_cross = 0;
    for (size_t i = first + 1; i <= last; ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings == 0) first_cross = i;
            last_cross = i;
            ++crossings;
        }
    if (crossings < 2) return 0;
    // N rising crossings enclose N - 1 periods: 11 crossings over 80 samples at 8000 Hz give 10 *
    // 8000 / 80 = 1000 Hz.
    return double(crossings - 1) * rate / double(last_cross - first_cross);
}

}  // namespace soundfixtures
