#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "SoundFixtures.h"
#include "engine/volumcontrol.h"
#include "fixtures/TestSupport.h"
#include "platform/MessageTarget.h"
#include "platform/WindowMessages.h"

using namespace soundfixtures;

namespace {

std::string Pactl(const std::string& args) {
    std::string out;
    testsupport::RunCommand("pactl " + args + " 2>&1", &out);
    return out;
}

TEST(MixerScaleTest, SliderAndPulseScales) {
    struct Case {
        int slider, volume;
        unsigned pulse;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{64, 32768, 32768}, Case{127, 65024, 65024}}) {
        EXPECT_EQ(SliderToVolume(c.slider), c.volume);
        EXPECT_EQ(PulseMixer::ToPulse(c.volume), c.pulse);
        EXPECT_EQ(VolumeToSlider(PulseMixer::FromPulse(c.pulse), 0), c.slider);
    }
    EXPECT_EQ(PulseMixer::ToPulse(65535), 65536u);   // full scale is the sink's 100 %
    EXPECT_EQ(PulseMixer::FromPulse(90000), 65535);  // louder than 100 % reads as the top
}

class MixerTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "no PULSE_SERVER (run through scripts/test.sh)";
        ASSERT_TRUE(sink.ok());
    }
    MixerFactory OnSink() {
        return [name = sink.name()] { return std::make_unique<PulseMixer>(name); };
    }
    PrivateSink sink;
    RecordingMessageTarget owner;
};

TEST_F(MixerTest, SliderSetsBothChannelsAndPactlReadsThemBack) {
    volumcontrol volume(OnSink());
    ASSERT_TRUE(volume.Open(&owner, kMixerLineSpeakers));
    const int v = SliderToVolume(64);
    ASSERT_TRUE(volume.SetVolume(v, v));
    const std::string reported = Pactl("get-sink-volume " + sink.name());
    EXPECT_NE(reported.find("32768"), std::string::npos) << reported;
    int left = 0, right = 0;
    ASSERT_TRUE(volume.GetVolume(&left, &right));
    EXPECT_EQ(VolumeToSlider(left, right), 64);
}

TEST_F(MixerTest, OutsideChangesAreNotified) {
    volumcontrol volume(OnSink());
    ASSERT_TRUE(volume.Open(&owner, kMixerLineHeadphones));
    owner.Clear();
    Pactl("set-sink-volume " + sink.name() + " 20000");
    ASSERT_TRUE(owner.WaitFor(mainmsg::kMixerChange, 3000));
    EXPECT_EQ(owner.MessagesOf(mainmsg::kMixerChange)[0].lparam, LParam(kMixerControlVolume));
    int left = 0, right = 0;
    ASSERT_TRUE(volume.GetVolume(&left, &right));
    EXPECT_EQ(VolumeToSlider(left, right), 39);  // (20000 + 1) / 512
}

TEST_F(MixerTest, MuteToggles) {
    mutecontrol mute(OnSink());
    ASSERT_GE(mute.Open(&owner, kMixerLineSpeakers), 0);
    ASSERT_TRUE(mute.SetMute(1));
    EXPECT_NE(Pactl("get-sink-mute " + sink.name()).find("yes"), std::string::npos);
    EXPECT_EQ(mute.GetMute(), 1u);
    ASSERT_TRUE(mute.SetMute(0));
    EXPECT_EQ(mute.GetMute(), 0u);
}

TEST_F(MixerTest, DefaultSinkOpens) {
    volumcontrol volume;
    ASSERT_TRUE(volume.Open(&owner, kMixerLineSpeakers));
    int left = -1, right = -1;
    EXPECT_TRUE(volume.GetVolume(&left, &right));
    EXPECT_GE(left, 0);
}

TEST(MixerNoServerTest, NoDeviceMeansNoControls) {
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string server = saved ? saved : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/varrow-no-server", 1);
    volumcontrol volume;
    EXPECT_FALSE(volume.Open(nullptr, kMixerLineSpeakers));
    EXPECT_TRUE(volume.NoDevice());
    mutecontrol mute;
    EXPECT_LT(mute.Open(nullptr, kMixerLineSpeakers), 0);
    EXPECT_EQ(mute.GetMute(), mutecontrol::kNoValue);
    if (saved)
        setenv("PULSE_SERVER", server.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

}  // namespace
