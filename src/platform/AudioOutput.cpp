#include "platform/AudioOutput.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <pulse/error.h>
#include <pulse/simple.h>

namespace {
// Server-side buffer: short enough that the ring's fill level is what the
// audio clock measures, long enough to ride over scheduling hiccups.
constexpr int kTargetLatencyMs = 60;
constexpr int kRequestMs = 10;
}  // namespace

struct PulseAudioOutput::Stream {
    pa_simple* simple = nullptr;
    ~Stream() {
        if (simple) pa_simple_free(simple);
    }
};

PulseAudioOutput::PulseAudioOutput(std::string app_name) : app_name_(std::move(app_name)) {}

PulseAudioOutput::~PulseAudioOutput() = default;

bool PulseAudioOutput::Open(int channels, int rate, int bits) {
    Close();
    return Connect(channels, rate, bits);
}

bool PulseAudioOutput::Connect(int channels, int rate, int bits) {
    channels_ = channels;
    bits_ = bits;
    pa_sample_spec spec{};
    spec.format = bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.channels = static_cast<uint8_t>(channels);
    spec.rate = static_cast<uint32_t>(rate);
    const uint32_t bytes_per_ms = uint32_t(rate) * channels * (bits / 8) / 1000;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = bytes_per_ms * kTargetLatencyMs;
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = bytes_per_ms * kRequestMs;
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* simple = pa_simple_new(nullptr, app_name_.c_str(), PA_STREAM_PLAYBACK, nullptr,
                                      "playback", &spec, nullptr, &attr, &error);
    if (!simple) {
        error_ = pa_strerror(error);
        return false;
    }
    auto stream = std::make_unique<Stream>();
    stream->simple = simple;
    stream_ = std::move(stream);  // frees the previous stream, if any
    error_.clear();
    return true;
}

void PulseAudioOutput::Close() {
    stream_.reset();
}

bool PulseAudioOutput::SetRate(int rate) {
    // The simple API fixes the rate per stream: a new rate is a new stream.
    // It connects while the old one still plays: a sink left without streams
    // can take seconds to accept the first writes of the next one, and those
    // seconds would hold the output thread and with it the audio clock.
    if (!stream_) return false;
    if (Connect(channels_, rate, bits_)) return true;
    Close();  // the writes that follow fail, as the server is gone
    return false;
}

bool PulseAudioOutput::Write(const uint8_t* data, size_t size) {
    if (!stream_) return false;
    int error = 0;
    if (pa_simple_write(stream_->simple, data, size, &error) < 0) {
        error_ = pa_strerror(error);
        return false;
    }
    return true;
}

void PulseAudioOutput::Discard() {
    if (stream_) pa_simple_flush(stream_->simple, nullptr);
}

bool PacedNullOutput::Open(int channels, int rate, int bits) {
    frame_bytes_ = std::max(1, channels * (bits / 8));
    bytes_per_second_ = std::max(1, rate * frame_bytes_);
    return true;
}

bool PacedNullOutput::SetRate(int rate) {
    bytes_per_second_ = std::max(1, rate * frame_bytes_);
    return true;
}

bool PacedNullOutput::Write(const uint8_t* data, size_t size) {
    std::this_thread::sleep_for(
        std::chrono::microseconds(int64_t(size) * 1000000 / bytes_per_second_));
    return true;
}
