#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/FlvDemuxer.h"
#include "fixtures/TestSupport.h"
#include "playback/ChannelSource.h"
#include "playback/PlaybackSupport.h"

namespace {

struct Seen {
    int stream_id;
    int64_t pts;
    int size;
    bool operator==(const Seen&) const = default;
};

// A freshly opened FLV channel knows its length before anything is read (the
// reader serves a seek asked for at once, and the window shows the length),
// a seek then is served, and no packet is lost to the early read of the
// metadata.
TEST(FlvChannelSource, KnowsItsLengthAtOnceAndLosesNoPacket) {
    fixture::RecordingSpec spec;
    spec.channels = 1;
    spec.seconds = 4;
    spec.video = {160, 120, 25, 25};
    const playtest::Recording r = playtest::WriteRecording(
        RecordingContainer::Flv, testsupport::FixtureCacheDir() / "channel_source_flv", spec);
    ASSERT_FALSE(r.paths[0].empty());

    FlvDemuxer plain;
    ASSERT_GE(plain.Open(r.paths[0]), 0);
    std::vector<Seen> expected;
    MediaPacket packet;
    for (int i = 0; i < 20 && plain.ReadPacket(packet) >= 0; ++i)
        expected.push_back({packet.stream_id, packet.pts, packet.size});

    auto source = MakeChannelSource(RecordingContainer::Flv, r.paths[0]);
    ASSERT_GE(source->Open(r.paths[0], false), 0);
    EXPECT_NEAR(double(source->DurationMs()), 4000.0, 100.0);
    std::vector<Seen> read;
    for (size_t i = 0; i < expected.size() && source->Read(packet, false) >= 0; ++i)
        read.push_back({packet.stream_id, packet.pts, packet.size});
    EXPECT_EQ(read, expected);

    auto seeking = MakeChannelSource(RecordingContainer::Flv, r.paths[0]);
    ASSERT_GE(seeking->Open(r.paths[0], false), 0);
    ASSERT_TRUE(seeking->SeekToSecond(2));
    ASSERT_GE(seeking->Read(packet, false), 0);
    EXPECT_EQ(packet.pts, 2000);
}

}  // namespace
