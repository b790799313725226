#include "SoundFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <pulse/simple.h>
#include <unistd.h>

#include "fixtures/TestSupport.h"

namespace soundfixtures {

namespace {

constexpr int kStepSizes[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct Ima {
    int predicted = 0;
    int index = 0;

    int Expand(int code) {
        const int step = kStepSizes[index];
        int diff = step >> 3;
        if (code & 4) diff += step;
        if (code & 2) diff += step >> 1;
        if (code & 1) diff += step >> 2;
        predicted = std::clamp(predicted + ((code & 8) ? -diff : diff), -32768, 32767);
        index = std::clamp(index + kIndexAdjust[code & 7], 0, 88);
        return predicted;
    }
    int Encode(int sample) {
        int diff = sample - predicted;
        int code = diff < 0 ? 8 : 0;
        diff = std::abs(diff);
        int step = kStepSizes[index];
        for (int bit = 4; bit; bit >>= 1, step >>= 1)
            if (diff >= step) {
                code |= bit;
                diff -= step;
            }
        Expand(code);
        return code;
    }
};

constexpr int kWords = 102;  // 4 x (102 - 2) + 1 = 401 samples a frame

}  // namespace

std::vector<std::vector<uint8_t>> ToneFrames(double frequency, double seconds, int amplitude) {
    const int samples_per_frame = 4 * (kWords - 2) + 1;
    const int frames = int(seconds * 8000 / samples_per_frame);
    std::vector<std::vector<uint8_t>> out;
    int n = 0;
    auto sample = [&] {
        return int(std::lround(amplitude * std::sin(2 * M_PI * frequency * n++ / 8000)));
    };
    Ima ima;
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> frame(4 + 2 * kWords);
        frame[1] = 0x01;
        frame[2] = kWords;
        const int first = sample();
        ima.predicted = first;
        frame[4] = uint8_t(first & 0xFF);
        frame[5] = uint8_t((first >> 8) & 0xFF);
        frame[6] = uint8_t(ima.index);
        for (int i = 8; i < int(frame.size()); ++i) {
            const int low = ima.Encode(sample());
            const int high = ima.Encode(sample());
            frame[i] = uint8_t(low | high << 4);
        }
        out.push_back(std::move(frame));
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
    const int threshold = std::max(500, PeakLevel(samples) / 4);
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) > threshold) {
            first = std::min(first, i);
            last = i;
        }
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
    return double(crossings - 1) * rate / double(last_cross - first_cross);
}

}  // namespace soundfixtures
