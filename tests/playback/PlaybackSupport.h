#pragma once

// What the playback tests share: a generated recording of any family, playing
// it through the window's player assembly, and waiting for a condition.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "fixtures/RecordingFamilies.h"
#include "playback/HeadlessPlayer.h"

namespace playtest {

struct Recording {
    RecordingContainer family;
    std::array<std::string, kPlaybackSlots> paths;  // KVR: paths[0]
};

// Writes a recording of the family under root (emptied first).
inline Recording WriteRecording(RecordingContainer family, const std::filesystem::path& root,
                                const fixture::RecordingSpec& spec) {
    std::filesystem::remove_all(root);
    fixture::WrittenRecording written;
    std::string error;
    const bool ok = testsupport::WriteRecordingOf(family, root, spec, &written, &error);
    EXPECT_TRUE(ok) << error;
    Recording r{family, {}};
    for (size_t i = 0; i < written.files.size() && i < kPlaybackSlots; ++i)
        r.paths[i] = written.files[i];
    return r;
}

inline void Play(PlayerCore& player, const Recording& r, int second = -1, bool reverse = false) {
    if (r.family == RecordingContainer::Kvr)
        player.PlayKvr(r.paths[0], second, reverse);
    else
        player.PlayChannelSet(r.family, r.paths, 0, second, reverse);
}

inline HeadlessPlayer::Options Silent() {
    HeadlessPlayer::Options o;
    o.sound = false;
    return o;
}

inline bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace playtest
