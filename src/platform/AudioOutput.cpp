#include "platform/AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <pulse/pulseaudio.h>

#include "platform/PulseWait.h"

namespace {
// Server-side buffer: short enough that the ring's fill level is what the
// audio clock measures, long enough to ride over scheduling hiccups.
constexpr int kTargetLatencyMs = 60;
constexpr int kRequestMs = 10;
// A server that takes no sound for this long (it stopped answering, or its
// sink is stuck) counts as gone: the stream plays a tenth of a second ahead.
constexpr int kStalledMs = 1000;
// A new stream may be held longer while the server starts its sink (a null
// sink of a rate of its own took two seconds here).
constexpr int kStartHeldMs = 5000;

void SignalLoop(pa_threaded_mainloop* loop) {
    pa_threaded_mainloop_signal(loop, 0);
}

// The state and write callbacks of contexts, streams and operations: each
// wakes the thread waiting on the loop given as user data.
template <typename Object>
void WakeLoop(Object*, void* loop) {
    SignalLoop(static_cast<pa_threaded_mainloop*>(loop));
}
void WakeLoopOnWrite(pa_stream*, size_t, void* loop) {
    SignalLoop(static_cast<pa_threaded_mainloop*>(loop));
}
}  // namespace

// One playback stream with its own main-loop thread. Every member is used
// with the loop's lock held once the loop runs; the callbacks only wake the
// waiting thread. `interrupted` is atomic as well, being the one member that
// another thread writes.
struct PulseAudioOutput::Stream {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::atomic<bool> interrupted{false};
    bool timed_out = false;  // the server did not answer in time
    bool flowing = false;    // the server has asked for sound once the stream was full

    ~Stream() {
        if (loop) pa_threaded_mainloop_stop(loop);
        if (stream) pa_stream_unref(stream);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_threaded_mainloop_free(loop);
    }

    bool ContextReady() const { return pa_context_get_state(context) == PA_CONTEXT_READY; }
    bool Alive() const { return ContextReady() && pa_stream_get_state(stream) == PA_STREAM_READY; }
    int Errno() const { return context ? pa_context_errno(context) : PA_ERR_INTERNAL; }

    // Connects to the server within kPulseConnectTimeoutMs; false with the
    // lock released on failure.
    bool Connect(const char* name, pa_context_flags_t flags) {
        loop = pa_threaded_mainloop_new();
        if (!loop) return false;
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), name);
        if (!context) return false;
        pa_context_set_state_callback(context, WakeLoop<pa_context>, loop);
        if (pa_context_connect(context, nullptr, flags, nullptr) < 0) return false;
        pa_threaded_mainloop_lock(loop);
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_unlock(loop);
            return false;
        }
        PulseWaitFor(loop, kPulseConnectTimeoutMs, [this] {
            return ContextReady() || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
        });
        if (!ContextReady()) {
            timed_out = PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
            pa_threaded_mainloop_unlock(loop);
        }
        return ContextReady();
    }

    // With the lock held; releases it.
    bool Play(const pa_sample_spec& spec, const pa_buffer_attr& attr) {
        stream = pa_stream_new(context, "playback", &spec, nullptr);
        bool ready = false;
        if (stream) {
            pa_stream_set_state_callback(stream, WakeLoop<pa_stream>, loop);
            pa_stream_set_write_callback(stream, WakeLoopOnWrite, loop);
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                              PA_STREAM_ADJUST_LATENCY |
                                                              PA_STREAM_AUTO_TIMING_UPDATE);
            if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) >= 0) {
                PulseWaitFor(loop, kPulseConnectTimeoutMs, [this] {
                    return !ContextReady() || pa_stream_get_state(stream) != PA_STREAM_CREATING;
                });
                ready = Alive();
                timed_out =
                    !ready && ContextReady() && pa_stream_get_state(stream) == PA_STREAM_CREATING;
            }
        }
        pa_threaded_mainloop_unlock(loop);
        return ready;
    }
};

PulseAudioOutput::PulseAudioOutput(std::string app_name, bool autospawn)
    : app_name_(std::move(app_name)), autospawn_(autospawn) {}

PulseAudioOutput::~PulseAudioOutput() {
    Close();
}

bool PulseAudioOutput::Open(int channels, int rate, int bits) {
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
    auto stream = std::make_unique<Stream>();
    const auto flags = autospawn_ ? PA_CONTEXT_NOFLAGS : PA_CONTEXT_NOAUTOSPAWN;
    if (!stream->Connect(app_name_.c_str(), flags) || !stream->Play(spec, attr)) {
        error_ =
            stream->timed_out ? "the sound server does not answer" : pa_strerror(stream->Errno());
        Close();
        return false;
    }
    error_.clear();
    Replace(std::move(stream));
    return true;
}

void PulseAudioOutput::Replace(std::unique_ptr<Stream> stream) {
    std::unique_lock lock(stream_mutex_);
    stream_.swap(stream);
    lock.unlock();
    stream.reset();  // the old stream closes without holding the mutex
}

void PulseAudioOutput::Close() {
    Replace(nullptr);
}

bool PulseAudioOutput::SetRate(int rate) {
    // A stream's rate is fixed: a new rate is a new stream.
    if (!stream_) return false;
    return Open(channels_, rate, bits_);
}

bool PulseAudioOutput::Write(const uint8_t* data, size_t size) {
    if (!stream_) return false;
    Stream& s = *stream_;
    pa_threaded_mainloop_lock(s.loop);
    bool ok = true;
    bool stalled = false;
    while (size > 0 && ok) {
        size_t room = pa_stream_writable_size(s.stream);
        if (room == 0) {
            PulseWaitFor(s.loop, s.flowing ? kStalledMs : kStartHeldMs, [&] {
                return !s.Alive() || s.interrupted ||
                       (room = pa_stream_writable_size(s.stream)) != 0;
            });
            if (room != 0 && room != size_t(-1)) s.flowing = true;
        }
        if (s.interrupted) {
            s.interrupted = false;
            break;
        }
        stalled = s.Alive() && room == 0;
        if (stalled) {
            ok = false;
            break;
        }
        const size_t n = std::min(room, size);
        ok = s.Alive() && room != size_t(-1) &&
             pa_stream_write(s.stream, data, n, nullptr, 0, PA_SEEK_RELATIVE) >= 0;
        data += n;
        size -= n;
    }
    if (!ok) error_ = stalled ? "the sound server stopped taking sound" : pa_strerror(s.Errno());
    pa_threaded_mainloop_unlock(s.loop);
    return ok;
}

int PulseAudioOutput::LatencyMs() {
    if (!stream_) return 0;
    Stream& s = *stream_;
    pa_threaded_mainloop_lock(s.loop);
    pa_usec_t usec = 0;
    int negative = 0;
    const bool known = s.Alive() && pa_stream_get_latency(s.stream, &usec, &negative) >= 0;
    pa_threaded_mainloop_unlock(s.loop);
    return known && !negative ? static_cast<int>(usec / 1000) : 0;
}

void PulseAudioOutput::Discard() {
    if (!stream_) return;
    Stream& s = *stream_;
    pa_threaded_mainloop_lock(s.loop);
    if (pa_operation* op = s.Alive() ? pa_stream_flush(s.stream, nullptr, nullptr) : nullptr) {
        pa_operation_set_state_callback(op, WakeLoop<pa_operation>, s.loop);
        PulseAwait(s.loop, s.context, op);
    }
    pa_threaded_mainloop_unlock(s.loop);
}

void PulseAudioOutput::Interrupt() {
    std::lock_guard lock(stream_mutex_);
    if (!stream_) return;
    pa_threaded_mainloop_lock(stream_->loop);
    stream_->interrupted = true;
    SignalLoop(stream_->loop);
    pa_threaded_mainloop_unlock(stream_->loop);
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
