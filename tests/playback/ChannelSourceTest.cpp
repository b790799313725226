#include <string>

#include <gtest/gtest.h>

#include "container/MediaPacket.h"
#include "fixtures/TestSupport.h"
#include "playback/ChannelSource.h"
#include "playback/PlaybackSupport.h"

namespace {

// A freshly opened FLV channel knows its length before anything is read (the
// reader serves a seek asked for at once, and the window shows the length),
// reads from the first picture, and a seek then is served.
TEST(FlvChannelSource, KnowsItsLengthAtOnceAndReadsFromTheStart) {
    fixture::RecordingSpec spec;
    spec.channels = 1;
    spec.seconds = 4;
    spec.video = {160, 120, 25, 25};
    const playtest::Recording r = playtest::WriteRecording(
        RecordingContainer::Flv, testsupport::FixtureCacheDir() / "channel_source_flv", spec);
    ASSERT_FALSE(r.paths[0].empty());

    auto source = MakeChannelSource(RecordingContainer::Flv, r.paths[0]);
    ASSERT_GE(source->Open(r.paths[0], false), 0);
    EXPECT_NEAR(double(source->DurationMs()), 4000.0, 100.0);
    MediaPacket packet;
    ChannelSource::StreamInfo info;
    do {
        ASSERT_GE(source->Read(packet, false), 0);
    } while (!source->Stream(packet.stream_id, &info) || info.type != MediaStreamType::kVideo);
    EXPECT_EQ(source->TimeMs(packet), 0) << "the first picture was passed";
    EXPECT_TRUE(packet.key);

    auto seeking = MakeChannelSource(RecordingContainer::Flv, r.paths[0]);
    ASSERT_GE(seeking->Open(r.paths[0], false), 0);
    ASSERT_TRUE(seeking->SeekToSecond(2));
    ASSERT_GE(seeking->Read(packet, false), 0);
    EXPECT_EQ(packet.pts, 2000);
}

}  // namespace
