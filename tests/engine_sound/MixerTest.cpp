/*
 * Drives the volume and mute controls against a PulseAudio server and uses pactl as a second view
 * of the sink, so that a control cannot confirm its own mistake. The scale test needs no server,
 * and the fixture tests skip when PULSE_SERVER is unset. The remaining tests point PULSE_SERVER at
 * a server that is missing, killed or silent. That variable is shared by the whole process, so it
 * is set before a control is opened and put back afterwards.
 */
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/volumcontrol.h"
#include "fixtures/SoundFixtures.h"
#include "fixtures/TestSupport.h"
#include "platform/MessageTarget.h"
#include "platform/WindowMessages.h"

using namespace soundfixtures;
using testsupport::PrivateServer;
using testsupport::ScopedEnv;
using testsupport::SilentServer;

namespace {

// Error output is merged in and the exit status dropped, so a failed command shows up only as text
// in the result. args goes into the command line as it is, and callers must quote where needed.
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
    // One slider step is 512 volume units: 64 gives 32768, and 127 gives 65024, just short of the
    // top. Converting back must reach the same step, and a right channel of 0 must not pull the
    // slider down.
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
    // The sink is a member and is built before this runs, so the variable is checked first. A
    // missing server then skips the test and does not fail it on sink.ok().
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "no PULSE_SERVER (run through scripts/test.sh)";
        ASSERT_TRUE(sink.ok());
    }
    MixerFactory OnSink() {
        // The name is captured by value, so the factory does not refer back to the fixture.
        return [name = sink.name()] { return std::make_unique<PulseMixer>(name); };
    }
    PrivateSink sink;
    // Passed to Open by address. As a fixture member it outlives the controls, which are local to
    // the test bodies.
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
    // Drops messages caused by opening, so that they do not satisfy the wait below.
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
    // This Open reports failure as a negative number, so 0 counts as success.
    ASSERT_GE(mute.Open(&owner, kMixerLineSpeakers), 0);
    ASSERT_TRUE(mute.SetMute(1));
    EXPECT_NE(Pactl("get-sink-mute " + sink.name()).find("yes"), std::string::npos);
    EXPECT_EQ(mute.GetMute(), 1u);
    ASSERT_TRUE(mute.SetMute(0));
    EXPECT_EQ(mute.GetMute(), 0u);
}

TEST_F(MixerTest, DefaultSinkOpens) {
    // No factory is given, so this opens the default sink. The test only reads, which leaves that
    // sink's volume alone; the start value -1 shows whether GetVolume wrote anything.
    volumcontrol volume;
    ASSERT_TRUE(volume.Open(&owner, kMixerLineSpeakers));
    int left = -1, right = -1;
    EXPECT_TRUE(volume.GetVolume(&left, &right));
    EXPECT_GE(left, 0);
}

TEST(MixerNoServerTest, NoDeviceMeansNoControls) {
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer serves only to tell an unset variable from an empty one.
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

namespace {

// Runs a mixer call on a thread of its own; false when it has not returned
// within the limit (a call that hangs for good is left behind).
bool ReturnsWithin(std::chrono::milliseconds limit, std::function<bool()> call, bool* result) {
    // The promise is shared with the thread, so a call that finishes after the limit can still set
    // it when this function has gone. The thread is detached because joining would wait for the
    // very hang being tested. After a timeout result is left untouched.
    auto done = std::make_shared<std::promise<bool>>();
    auto answer = done->get_future();
    std::thread([call = std::move(call), done] { done->set_value(call()); }).detach();
    if (answer.wait_for(limit) != std::future_status::ready) return false;
    *result = answer.get();
    return true;
}

}  // namespace

// Mute and volume with the server killed return at once (mute once froze the
// window for good); the mixer works again once the server is back; a server
// that accepts and never answers holds nothing either.
TEST(MixerServerFaults, CallsReturnWhenTheServerDiesAndWorkWhenItIsBack) {
    PrivateServer server;
    ASSERT_TRUE(server.Start());
    ScopedEnv env("PULSE_SERVER", server.Address());
    // The calls below capture this pointer by value, so a call left behind keeps its control
    // alive.
    auto mute = std::make_shared<mutecontrol>();
    ASSERT_GE(mute->Open(nullptr, kMixerLineSpeakers), 0);
    ASSERT_TRUE(mute->SetMute(1));
    server.Kill();
    // Starts as true, so a false afterwards must come from SetMute itself.
    bool ok = true;
    ASSERT_TRUE(ReturnsWithin(
        std::chrono::seconds(3), [mute] { return mute->SetMute(0); }, &ok))
        << "mute waits for a dead server";
    EXPECT_FALSE(ok);
    // The second call starts after one has already failed, which is a different state from the
    // first, and it must be just as quick.
    ASSERT_TRUE(ReturnsWithin(
        std::chrono::seconds(3), [mute] { return mute->SetMute(0); }, &ok));
    EXPECT_FALSE(ok);

    ASSERT_TRUE(server.Start());
    // Reconnecting may take more than one call, so SetMute is retried every 200 ms for up to 12
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (!mute->SetMute(0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The loop left the sink unmuted, so the "yes" that pactl reports must come from this call.
    ASSERT_TRUE(mute->SetMute(1)) << "the mixer did not come back with the server";
    EXPECT_NE(Pactl("-s '" + server.Address() + "' get-sink-mute private").find("yes"),
              std::string::npos);

    SilentServer silent;
    // Overrides the first address until the end of the test and is undone before it, in reverse
    // order of declaration.
    ScopedEnv hung("PULSE_SERVER", silent.Address());
    volumcontrol volume;
    ASSERT_TRUE(ReturnsWithin(
        std::chrono::seconds(3), [&volume] { return volume.Open(nullptr, kMixerLineSpeakers); },
        &ok));
    EXPECT_FALSE(ok);
    // Shows that Open did reach the silent server, so the false above is not just a failure to
    // connect.
    EXPECT_GT(silent.Accepted(), 0);
}
