#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/HeapTuning.h"

namespace {

using namespace std::chrono_literals;

bool WaitForTrims(const FreedMemoryTrimmer& trimmer, int trims) {
    for (int i = 0; i < 300 && trimmer.Trims() < trims; ++i) std::this_thread::sleep_for(10ms);
    return trimmer.Trims() >= trims;
}

// Pokes in quick succession (a play changed several times) give one trim,
// after the last of them; a later poke gives another.
TEST(FreedMemoryTrimmer, TrimsOnceAfterTheLastPoke) {
    FreedMemoryTrimmer trimmer(300ms);
    for (int i = 0; i < 3; ++i) {
        trimmer.Poke();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(trimmer.Trims(), 0);
    ASSERT_TRUE(WaitForTrims(trimmer, 1));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(trimmer.Trims(), 1);
    trimmer.Poke();
    EXPECT_TRUE(WaitForTrims(trimmer, 2));
}

// A trimmer that was never poked, or whose poke is still waiting, ends at once.
TEST(FreedMemoryTrimmer, EndsWithoutWaitingForAPendingTrim) {
    const auto began = std::chrono::steady_clock::now();
    {
        FreedMemoryTrimmer idle(10s);
    }
    {
        FreedMemoryTrimmer pending(10s);
        pending.Poke();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

}  // namespace
