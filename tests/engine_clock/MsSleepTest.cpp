#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/MsSleep.h"

namespace {

using namespace std::chrono_literals;

// With and without the periodic timer: a sleep ends after its time, and an
// interrupt ends a very long sleep at once and every later one until Resume.
TEST(MsSleep, SleepsAndInterrupts) {
    for (bool timer : {true, false}) {
        MsSleep sleeper;
        if (timer) {
            ASSERT_TRUE(sleeper.StartTimer());
        }
        EXPECT_EQ(sleeper.HasTimer(), timer);

        const auto start = std::chrono::steady_clock::now();
        sleeper.SleepMs(5);
        sleeper.SleepMs(0);
        // Five ticks of a free-running 1 ms timer, the first possibly at once.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 3ms) << "timer " << timer;

        auto long_sleep = std::async(std::launch::async, [&] { sleeper.SleepMs(3'600'000); });
        std::this_thread::sleep_for(20ms);
        sleeper.Interrupt();
        ASSERT_EQ(long_sleep.wait_for(10s), std::future_status::ready) << "timer " << timer;
        sleeper.SleepMs(3'600'000);  // returns at once while interrupted
        sleeper.Resume();
        sleeper.SleepMs(2);
        sleeper.StopTimer();
        EXPECT_FALSE(sleeper.HasTimer());
    }
}

}  // namespace
