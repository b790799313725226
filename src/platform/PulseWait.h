#pragma once

#include <functional>

#include <pulse/pulseaudio.h>

// Time limits of the calls to the sound server. A server may accept the
// connection and then never answer, or stop answering in the middle of
// play; no call waits longer than these for it.
inline constexpr int kPulseConnectTimeoutMs = 1500;    // connecting, creating a stream
inline constexpr int kPulseOperationTimeoutMs = 1000;  // one request and its answer

// Waits on a threaded main loop, whose lock the caller holds, until `done`
// holds or `timeout_ms` has passed; returns `done()`. The loop's callbacks
// must signal it when the state `done` looks at changes; a timer of the loop
// ends the wait at the time-out.
bool PulseWaitFor(pa_threaded_mainloop* loop, int timeout_ms, const std::function<bool()>& done);

// Waits (lock held) until the operation is no longer running, the context
// has failed, or `timeout_ms` passed; cancels it then. Unreferences it.
// True when it completed.
bool PulseAwait(pa_threaded_mainloop* loop, pa_context* context, pa_operation* op,
                int timeout_ms = kPulseOperationTimeoutMs);
