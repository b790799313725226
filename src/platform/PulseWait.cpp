/*
 * Puts a time limit on waits for a PulseAudio threaded main loop by adding a timer event that
 * wakes the waiter. PulseAwait uses PulseWaitFor with an operation's state as the condition, then
 * gives up its reference to the operation. The loop's lock is released while a wait sleeps, which
 * lets the callbacks run.
 */
#include "platform/PulseWait.h"

namespace {

struct Timer {
    pa_threaded_mainloop* loop;
    bool fired = false;  // written by the loop's thread under the loop's lock
};

void OnTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    auto* timer = static_cast<Timer*>(data);
    timer->fired = true;
    pa_threaded_mainloop_signal(timer->loop, 0);
}

}  // namespace

bool PulseWaitFor(pa_threaded_mainloop* loop, int timeout_ms, const std::function<bool()>& done) {
    if (done()) return true;
    Timer timer{loop};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    struct timeval at {};
    pa_gettimeofday(&at);
    pa_timeval_add(&at, static_cast<pa_usec_t>(timeout_ms) * PA_USEC_PER_MSEC);
    pa_time_event* event = api->time_new(api, &at, OnTimer, &timer);
    while (!done() && !timer.fired) pa_threaded_mainloop_wait(loop);
    // The event points at the local timer, so it has to be freed before this frame ends.
    if (event) api->time_free(event);
    // Asked again, so a condition met just as the timer fired still counts as success.
    return done();
}

bool PulseAwait(pa_threaded_mainloop* loop, pa_context* context, pa_operation* op, int timeout_ms) {
    if (!op) return false;
    const bool completed = PulseWaitFor(loop, timeout_ms, [&] {
        return pa_operation_get_state(op) != PA_OPERATION_RUNNING ||
               !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
    });
    const bool done = completed && pa_operation_get_state(op) == PA_OPERATION_DONE;
    // Cancelling keeps the operation's callback from running after the caller has moved on.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}
