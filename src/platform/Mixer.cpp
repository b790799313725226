/*
 * Turns blocking volume and mute calls into asynchronous PulseAudio requests. A call first checks
 * the connection, or reopens it, then takes the mainloop lock, starts an operation and waits until
 * a callback on the mainloop thread has filled the shared State and signalled. It unlocks before
 * the result is judged, because a failure closes the connection, and the mainloop thread cannot be
 * stopped by a thread that holds its lock. Changes made elsewhere take the other direction: a
 * subscription event on the mainloop thread runs the owner's callback.
 */
#include "platform/Mixer.h"

#include <algorithm>
#include <chrono>

#include <pulse/pulseaudio.h>

#include "platform/PulseWait.h"

namespace {
// After the server was lost, a call tries to reach it again at most this
// often (each try may take up to kPulseConnectTimeoutMs).
constexpr auto kReconnectEvery = std::chrono::seconds(5);
}  // namespace

// One connection and the last sink data received over it. PulseAudio's callbacks hold a raw
// pointer to it, so it lives on the heap at a fixed address and is freed only after the mainloop
// thread has stopped.
struct PulseMixer::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::string sink;  // resolved sink name
    uint32_t sink_index = PA_INVALID_INDEX;
    ChangeCallback on_change;
    // Filled by the sink-info callback, read under the mainloop lock.
    pa_cvolume volume{};
    // Entry i names the speaker position of volume.values[i].
    pa_channel_map map{};
    bool muted = false;
    bool have_info = false;
};

namespace {

using State = PulseMixer::State;

// Runs at every change of the connection state, so that the wait in Connect looks at its condition
// again.
void WakeOnContext(pa_context*, void* data) {
    pa_threaded_mainloop_signal(static_cast<State*>(data)->loop, 0);
}

// The caller holds the mainloop lock.
bool Await(State& s, pa_operation* op) {
    return PulseAwait(s.loop, s.context, op);
}

void OnSuccess(pa_context*, int, void* data) {
    pa_threaded_mainloop_signal(static_cast<State*>(data)->loop, 0);
}

// Keeps a sink name that is already set. It signals even without info, or the waiting call would
// not learn that the query ended.
void OnServerInfo(pa_context*, const pa_server_info* info, void* data) {
    auto* s = static_cast<State*>(data);
    if (info && info->default_sink_name && s->sink.empty()) s->sink = info->default_sink_name;
    pa_threaded_mainloop_signal(s->loop, 0);
}

// PulseAudio calls this once per sink found and then once more with eol set and no info; an error
// also arrives as a nonzero eol. Only that last call wakes the waiter, and have_info then tells a
// found sink from a missing one.
void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* s = static_cast<State*>(data);
    if (info) {
        s->sink_index = info->index;
        s->volume = info->volume;
        s->map = info->channel_map;
        s->muted = info->mute != 0;
        s->have_info = true;
    }
    if (eol) pa_threaded_mainloop_signal(s->loop, 0);
}

// Runs with the mainloop lock held, on the very thread that must deliver replies. Events of other
// sinks are dropped by comparing with the index the latest refresh stored.
void OnSubscribe(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* data) {
    auto* s = static_cast<State*>(data);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_CHANGE &&
        index == s->sink_index && s->on_change)
        s->on_change();
}

// Within kPulseConnectTimeoutMs, so a server that never answers cannot hold Open.
bool Connect(State& s, std::string* error) {
    if (pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = pa_strerror(pa_context_errno(s.context));
        return false;
    }
    // Ends on success and also on a failed or terminated context, so a refused connection does not
    // use up the whole time-out.
    PulseWaitFor(s.loop, kPulseConnectTimeoutMs, [&] {
        const pa_context_state_t state = pa_context_get_state(s.context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    // A state that is still good but not ready means the time ran out; a bad one carries
    // PulseAudio's own error.
    const pa_context_state_t state = pa_context_get_state(s.context);
    if (state == PA_CONTEXT_READY) return true;
    *error = PA_CONTEXT_IS_GOOD(state) ? "the sound server does not answer"
                                       : pa_strerror(pa_context_errno(s.context));
    return false;
}

// Clears have_info first, so that data from an earlier query cannot pass for an answer to this
// one.
bool RefreshSink(State& s) {
    s.have_info = false;
    return Await(s, pa_context_get_sink_info_by_name(s.context, s.sink.c_str(), OnSinkInfo, &s)) &&
           s.have_info;
}

}  // namespace

PulseMixer::PulseMixer(std::string sink_name) : sink_name_(std::move(sink_name)) {}

PulseMixer::~PulseMixer() {
    Close();
}

// Rounds down: with PA_VOLUME_NORM at 65536, 32768 gives 32768 (from 32768.5) and 65535 gives
// 65536.
unsigned PulseMixer::ToPulse(int volume) {
    volume = std::clamp(volume, 0, kMaxVolume);
    return unsigned(uint64_t(volume) * PA_VOLUME_NORM / kMaxVolume);
}

// Rounds up to undo ToPulse's rounding down, so that a volume reads back as it was set: 1 becomes
// 1, where rounding down would give 0, and 65536 becomes 65535.
int PulseMixer::FromPulse(unsigned volume) {
    const uint64_t v = std::min<uint64_t>(volume, PA_VOLUME_NORM);
    return int((v * kMaxVolume + PA_VOLUME_NORM - 1) / PA_VOLUME_NORM);
}

bool PulseMixer::Open(ChangeCallback on_change) {
    Close();
    on_change_ = on_change;
    error_.clear();
    auto s = std::make_unique<State>();
    s->sink = sink_name_;
    s->loop = pa_threaded_mainloop_new();
    if (!s->loop) return false;
    s->context = pa_context_new(pa_threaded_mainloop_get_api(s->loop), "Varrow mixer");
    pa_context_set_state_callback(s->context, WakeOnContext, s.get());
    pa_threaded_mainloop_start(s->loop);
    pa_threaded_mainloop_lock(s->loop);
    bool ok = Connect(*s, &error_);
    // The default sink's name goes into State only; sink_name_ stays empty, so a reconnect asks
    // for the default afresh.
    if (ok && s->sink.empty())
        ok = Await(*s, pa_context_get_server_info(s->context, OnServerInfo, s.get()));
    ok = ok && !s->sink.empty() && RefreshSink(*s);
    if (ok) {
        // Set only after RefreshSink has stored the sink's index, which OnSubscribe compares with.
        s->on_change = std::move(on_change);
        pa_context_set_subscribe_callback(s->context, OnSubscribe, s.get());
        Await(*s, pa_context_subscribe(s->context, PA_SUBSCRIPTION_MASK_SINK, OnSuccess, s.get()));
    } else if (error_.empty()) {
        error_ = "no output line";
    }
    pa_threaded_mainloop_unlock(s->loop);
    // Stored even after a failure, so that Close can take down the half-open connection. Moving
    // the pointer leaves the State where the callbacks expect it.
    state_ = std::move(s);
    if (!ok) Close();
    return ok;
}

// Must be called without the mainloop lock and not from a callback. Stopping the loop first ends
// its thread, so no callback can touch the context or the State while they are released. A second
// call does nothing.
void PulseMixer::Close() {
    if (!state_) return;
    pa_threaded_mainloop_stop(state_->loop);
    pa_context_disconnect(state_->context);
    pa_context_unref(state_->context);
    pa_threaded_mainloop_free(state_->loop);
    state_.reset();
}

// A mixer whose server died (or stopped answering) fails its calls at once;
// at most every kReconnectEvery one of them tries to reach the server again.
bool PulseMixer::Reachable() {
    if (state_) {
        pa_threaded_mainloop_lock(state_->loop);
        const bool ready = pa_context_get_state(state_->context) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(state_->loop);
        if (ready) return true;
        // The call that discovers the loss fails without a retry and starts the waiting time.
        Close();
        lost_at_ = std::chrono::steady_clock::now();
        return false;
    }
    // Without lost_at_ there was no loss to recover from, so a mixer whose first Open failed is
    // not retried here. After a loss at 0 s, a call at 3 s fails at once and one at 5 s tries
    // again.
    if (!lost_at_ || std::chrono::steady_clock::now() - *lost_at_ < kReconnectEvery) return false;
    lost_at_ = std::chrono::steady_clock::now();
    ChangeCallback on_change = on_change_;
    const bool ok = Open(std::move(on_change));
    // Counted from the end of the failed try, so that a slow one does not use up the pause before
    // the next.
    if (!ok) lost_at_ = std::chrono::steady_clock::now();
    return ok;
}

// A call that failed on a live context (no answer in time) drops the
// connection, as a server that does not answer counts as gone.
bool PulseMixer::Finish(bool ok) {
    // The caller has released the mainloop lock, as Close requires. A sink that has disappeared
    // also ends up here, since RefreshSink then finds no info.
    if (ok) return true;
    Close();
    lost_at_ = std::chrono::steady_clock::now();
    return false;
}

bool PulseMixer::GetVolume(int* left, int* right) {
    if (!Reachable()) return false;
    pa_threaded_mainloop_lock(state_->loop);
    const bool ok = RefreshSink(*state_);
    if (ok) {
        const pa_cvolume& v = state_->volume;
        // Fallbacks for a map without front left or right: the first and second channels, or the
        // only channel for both sides when the sink is mono.
        int li = 0, ri = v.channels > 1 ? 1 : 0;
        for (int i = 0; i < state_->map.channels; ++i) {
            if (state_->map.map[i] == PA_CHANNEL_POSITION_FRONT_LEFT) li = i;
            if (state_->map.map[i] == PA_CHANNEL_POSITION_FRONT_RIGHT) ri = i;
        }
        if (left) *left = FromPulse(v.values[li]);
        if (right) *right = FromPulse(v.values[ri]);
    }
    pa_threaded_mainloop_unlock(state_->loop);
    return Finish(ok);
}

// Refreshes first, because the channel count, map and index must be the sink's current ones.
bool PulseMixer::SetVolume(int left, int right) {
    if (!Reachable()) return false;
    pa_threaded_mainloop_lock(state_->loop);
    bool ok = RefreshSink(*state_);
    if (ok) {
        pa_cvolume v = state_->volume;
        for (int i = 0; i < v.channels; ++i) {
            const auto pos = state_->map.map[i];
            // Channels other than front left and right take the louder side: with left 20000 and
            // right 40000, a centre or mono channel gets 40000.
            const int value = pos == PA_CHANNEL_POSITION_FRONT_LEFT    ? left
                              : pos == PA_CHANNEL_POSITION_FRONT_RIGHT ? right
                                                                       : std::max(left, right);
            v.values[i] = ToPulse(value);
        }
        ok = Await(*state_, pa_context_set_sink_volume_by_index(state_->context, state_->sink_index,
                                                                &v, OnSuccess, state_.get()));
    }
    pa_threaded_mainloop_unlock(state_->loop);
    return Finish(ok);
}

// Stays true while a lost server is away, without asking it.
bool PulseMixer::HasMute() {
    return state_ != nullptr || lost_at_.has_value();
}

bool PulseMixer::GetMute(bool* muted) {
    if (!Reachable()) return false;
    pa_threaded_mainloop_lock(state_->loop);
    const bool ok = RefreshSink(*state_);
    if (ok && muted) *muted = state_->muted;
    pa_threaded_mainloop_unlock(state_->loop);
    return Finish(ok);
}

// Needs no refresh: Reachable returns true only for a connection whose Open has already stored the
// sink's index.
bool PulseMixer::SetMute(bool muted) {
    if (!Reachable()) return false;
    pa_threaded_mainloop_lock(state_->loop);
    const bool ok =
        Await(*state_, pa_context_set_sink_mute_by_index(state_->context, state_->sink_index, muted,
                                                         OnSuccess, state_.get()));
    pa_threaded_mainloop_unlock(state_->loop);
    return Finish(ok);
}
