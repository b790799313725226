/*
 * Checks that a wait on an auto-reset event consumes it, that a manual one stays set until Reset,
 * and that WaitAny gives the index of a set event or a timeout.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Event.h"

TEST(Event, AutoResetWakesOnceAndClears) {
    Event e(Event::Reset::Auto);
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, ManualResetStaysSet) {
    Event e(Event::Reset::Manual);
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.Wait(10));
}

TEST(Event, WaitAnyReturnsFirstSetAndTimesOut) {
    Event a(Event::Reset::Auto), b(Event::Reset::Manual);
    EXPECT_EQ(WaitAny({&a, &b}, 5), Event::kWaitTimeout);
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b.Set();
    });
    EXPECT_EQ(WaitAny({&a, &b}, 2000), 1);
    t.join();
    // b is manual and still set by the thread, so now both are ready.
    a.Set();
    EXPECT_EQ(WaitAny({&a, &b}, 0), 0);  // both set: the first index wins
    EXPECT_FALSE(a.IsSet());             // auto-reset consumed
}
