#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/ACH264Decoder.h"
#include "engine/ACMovieFilter.h"
#include "engine/EngineSettings.h"
#include "engine/ReaderRunEvents.h"
#include "engine/TimestampMarkers.h"
#include "fixture/H264Encoder.h"

namespace {

using namespace std::chrono_literals;

constexpr int kW = 176;
constexpr int kH = 144;
constexpr int kGop = 5;
constexpr int kFrames = 15;
constexpr int kSize = kW * kH * 3 / 2;

struct PoolFrame {
    int64_t timestamp;
    int height;
    std::string picture;
};

// Real H.264 from libx264: three groups of five pictures.
const std::vector<fixture::EncodedFrame>& Stream() {
    static const std::vector<fixture::EncodedFrame> frames = [] {
        fixture::VideoFormat format{kW, kH, 25, kGop};
        std::vector<fixture::EncodedFrame> out;
        std::string error;
        EXPECT_TRUE(fixture::EncodeTestStream(format, 1, 0, kFrames, out, &error)) << error;
        return out;
    }();
    return frames;
}

// Every picture of the stream decoded in order by a decoder of its own (the
// key-frame flag is set only when a picture comes out), drained at the end.
std::vector<std::string> ReferencePictures() {
    std::vector<std::string> pictures;
    std::vector<uint8_t> out(kSize);
    ACH264Decoder sequential;
    for (const auto& f : Stream()) {
        int k = -1;
        sequential.Decode(0, reinterpret_cast<const uint8_t*>(f.data.data()),
                          static_cast<int>(f.data.size()), &k, kW, kH, out.data());
        if (k != -1) pictures.emplace_back(reinterpret_cast<char*>(out.data()), kSize);
    }
    for (int k = 0; sequential.Drain(&k, out.data());)
        pictures.emplace_back(reinterpret_cast<char*>(out.data()), kSize);
    return pictures;
}

// The frames of the slot's ready list up to (not including) the segment mark.
std::vector<PoolFrame> Visible(ACMovieList& pool) {
    ACObjectLock lock(pool);
    std::vector<PoolFrame> frames;
    for (ACMovieFrame* f = pool.ReadyHead(); f && f != pool.SegmentMark(); f = f->next)
        frames.push_back(
            {f->timestamp, f->height, std::string(reinterpret_cast<char*>(f->payload), f->length)});
    return frames;
}

template <typename F>
bool Eventually(F condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(5ms);
    return condition();
}

// A frozen filter (nothing is taken from the pools) with reader 0 running.
class FilterDecodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        runs.For(RecordingContainer::Kvr).Set();
        filter.InitFilter(nullptr);
        filter.PushFrame(1);
    }
    void Feed(int index, int64_t timestamp, uint32_t reverse, int announced_height = kH) {
        const auto& f = Stream()[index];
        while (!filter.InputData(0, 28, timestamp, reinterpret_cast<const uint8_t*>(f.data.data()),
                                 static_cast<int>(f.data.size()), kW, announced_height, reverse))
            std::this_thread::sleep_for(1ms);
    }
    ReaderRunEvents runs;
    FixedEngineSettings settings;
    ACMovieFilter filter{runs, &settings};
};

// Each picture is stored with the timestamp of its own packet, although the
// threaded decoder hands it out a few packets later, and at its own size
// when the stream announces a larger one.
TEST_F(FilterDecodeTest, PicturesKeepTheirTimestamps) {
    ASSERT_EQ(Stream().size(), static_cast<size_t>(kFrames));
    const auto reference = ReferencePictures();
    ASSERT_EQ(reference.size(), static_cast<size_t>(kFrames));
    auto& pool = filter.PicturePool(0);
    for (int announced_height : {kH, kH + 16}) {
        filter.EmptyData();
        for (int i = 0; i < kFrames; ++i) Feed(i, 40 * (i + 1), 0, announced_height);
        filter.InputData(kMarkerEndOfStream);
        // The end marker, with nothing after it, becomes visible behind the pictures.
        ASSERT_TRUE(
            Eventually([&] { return Visible(pool).size() == static_cast<size_t>(kFrames + 1); }));
        const auto frames = Visible(pool);
        EXPECT_EQ(frames.back().timestamp, kMarkerEndOfStream);
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(frames[i].timestamp, 40 * (i + 1));
            EXPECT_EQ(frames[i].height, kH) << "announced " << announced_height;
            EXPECT_TRUE(frames[i].picture == reference[i]) << "picture " << i;
        }
    }
}

// Reverse play: the groups arrive last first, each in decoding order, with
// timestamps counted back from the end. A group stays unseen until the key
// picture of the group before it arrives, and is then shown last picture
// first; the end of the stream releases the final group.
TEST_F(FilterDecodeTest, ReverseGroupsShowLastPictureFirst) {
    const auto reference = ReferencePictures();
    ASSERT_EQ(reference.size(), static_cast<size_t>(kFrames));
    auto reverse_time = [](int index) { return static_cast<int64_t>(kFrames - index) * 40; };
    auto feed_group = [&](int first) {
        for (int i = first; i < first + kGop; ++i) Feed(i, reverse_time(i), 1);
    };
    auto& pool = filter.PicturePool(0);
    feed_group(10);
    feed_group(5);
    ASSERT_TRUE(Eventually([&] { return Visible(pool).size() == 5u; }));
    std::this_thread::sleep_for(50ms);
    auto frames = Visible(pool);
    ASSERT_EQ(frames.size(), 5u);  // nothing of the group of pictures 5 to 9 yet
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(frames[k].timestamp, reverse_time(14 - k));
        EXPECT_TRUE(frames[k].picture == reference[14 - k]) << "picture " << 14 - k;
    }

    feed_group(0);
    filter.InputData(kMarkerEndOfStream);
    ASSERT_TRUE(
        Eventually([&] { return Visible(pool).size() == static_cast<size_t>(kFrames + 1); }));
    frames = Visible(pool);
    EXPECT_EQ(frames.back().timestamp, kMarkerEndOfStream);
    for (int k = 0; k < kFrames; ++k) {
        EXPECT_EQ(frames[k].timestamp, reverse_time(14 - k));
        EXPECT_TRUE(frames[k].picture == reference[14 - k]) << "picture " << 14 - k;
    }
}

}  // namespace
