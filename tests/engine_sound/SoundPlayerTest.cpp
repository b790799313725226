#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "container/FileCodec.h"
#include "engine/ACSoundPlayer.h"
#include "engine/ReaderRunEvents.h"
#include "engine/TimestampMarkers.h"
#include "fixtures/SoundFixtures.h"
#include "fixtures/TestSupport.h"
#include "platform/AudioOutput.h"

using namespace soundfixtures;
using testsupport::PrivateServer;
using testsupport::ScopedEnv;
using testsupport::SilentServer;

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Push(ACSoundPlayer& player, int32_t codec, int64_t timestamp,
          const std::vector<uint8_t>& data) {
    ASSERT_TRUE(WaitUntil(
        [&] { return player.PushAudio(0, codec, timestamp, data.data(), int(data.size())) == 1; }));
}

void PushTone(ACSoundPlayer& player, const std::vector<std::vector<uint8_t>>& frames, int64_t start,
              int64_t spacing = 50) {
    for (size_t i = 0; i < frames.size(); ++i)
        Push(player, kFileCodecVoice, start + spacing * int64_t(i), frames[i]);
}

// A player on a paced null output: no sound server needed.
struct QuietPlayer {
    ReaderRunEvents run;
    ACSoundPlayer player{&run, [] { return std::make_unique<PacedNullOutput>(); }};
    QuietPlayer() {
        run.For(RecordingContainer::Kvr).Set();
        player.Open(1, 8000, 16);
        player.Start();
    }
};

TEST(SoundPlayerTest, AudioClockSubtractsWhatIsStillQueued) {
    // Four frames of 401 samples (200 ms in all) from 10000 ms, 3208 bytes
    // still queued: the sound heard is at 10000 ms. Frames stamped 40 ms
    // apart (the picture times they were read at, lagging their sound)
    // continue the sound before them and give the same clock.
    for (int64_t spacing : {50, 40}) {
        SCOPED_TRACE(spacing);
        QuietPlayer q;
        q.player.Pause(1);  // nothing leaves the ring
        PushTone(q.player, ToneFrames(1000, 0.21), 10000, spacing);
        // The heard time reads 10000 from the first frame on; the end-of-stream
        // marker behind the frames releases the decoder once all four are in.
        ASSERT_TRUE(WaitUntil([&] { return q.player.DecoderCodec() == kFileCodecVoice; }));
        Push(q.player, 0, kMarkerEndOfStream, {});
        ASSERT_TRUE(WaitUntil([&] { return q.player.DecoderCodec() == 0; }));
        EXPECT_EQ(q.player.GetAudioClock(), 10000);
        q.player.EmptyAudio();
        EXPECT_EQ(q.player.GetAudioClock(), 10200);  // nothing queued any more
    }
}

TEST(SoundPlayerTest, CodecChangesFollowTheRateRule) {
    struct Case {
        int32_t first, second;
        int rate;
    };
    const std::vector<uint8_t> junk(64, 0x11);
    for (const Case& c : {Case{kFileCodecVoice, kFileCodecAdpcmSwf, 11025},
                          Case{kFileCodecVoice, kFileCodecAdpcmMs, 8000},
                          Case{kFileCodecAdpcmSwf, kFileCodecVoice, 8000}}) {
        QuietPlayer q;
        Push(q.player, c.first, 0, junk);
        Push(q.player, c.second, 40, junk);
        EXPECT_TRUE(WaitUntil([&] { return q.player.DecoderCodec() == c.second; }));
        EXPECT_EQ(q.player.SampleRate(), c.rate) << std::hex << c.first << " -> " << c.second;
    }
}

TEST(SoundPlayerTest, EndOfStreamMarkerReleasesTheDecoder) {
    QuietPlayer q;
    const auto frames = ToneFrames(500, 0.2);
    Push(q.player, kFileCodecVoice, 0, frames[0]);
    ASSERT_TRUE(WaitUntil([&] { return q.player.DecoderCodec() == kFileCodecVoice; }));
    Push(q.player, 0, kMarkerEndOfStream, {});
    EXPECT_TRUE(WaitUntil([&] { return q.player.DecoderCodec() == 0; }));
    Push(q.player, kFileCodecVoice, 100, frames[1]);
    EXPECT_TRUE(WaitUntil([&] { return q.player.DecoderCodec() == kFileCodecVoice; }));
}

TEST(SoundPlayerTest, PushIsDiscardedWhileNoReaderRuns) {
    QuietPlayer q;
    q.run.ResetAll();
    q.player.Pause(1);
    const auto frames = ToneFrames(500, 0.2);
    for (int i = 0; i < 40; ++i)  // more than the queue holds: never refused
        EXPECT_EQ(
            q.player.PushAudio(0, kFileCodecVoice, 1000, frames[0].data(), int(frames[0].size())),
            1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(q.player.GetAudioClock(), 0);
}

TEST(SoundPlayerTest, WithoutServerPlaysOnSilentlyAndSaysSoOnce) {
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string server = saved ? saved : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/varrow-no-server", 1);
    ReaderRunEvents run;
    run.For(RecordingContainer::Avi).Set();
    ACSoundPlayer player(&run);
    testing::internal::CaptureStderr();
    EXPECT_EQ(player.Open(1, 8000, 16), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    if (saved)
        setenv("PULSE_SERVER", server.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    EXPECT_NE(err.find("no sound server"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_FALSE(player.HasSoundDevice());

    // The paced output still drains the ring, so the clock moves on.
    player.Start();
    PushTone(player, ToneFrames(1000, 0.5), 5000);
    const int64_t start = player.GetAudioClock();
    EXPECT_TRUE(WaitUntil([&] { return player.GetAudioClock() > start + 100; }));
}

// A device that takes no data: each write waits until interrupted (or ten
// seconds).
class StalledOutput : public AudioOutput {
  public:
    bool Open(int, int, int) override { return true; }
    void Close() override {}
    bool SetRate(int) override { return true; }
    bool Write(const uint8_t*, size_t) override {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, std::chrono::seconds(10), [this] { return interrupted_; });
        interrupted_ = false;
        return true;
    }
    void Discard() override {}
    void Interrupt() override {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
        wake_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool interrupted_ = false;
};

TEST(SoundPlayerTest, StopDoesNotWaitForADeviceThatTakesNoData) {
    ReaderRunEvents run;
    ACSoundPlayer player(&run, [] { return std::make_unique<StalledOutput>(); });
    player.Open(1, 8000, 16);
    player.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the output thread writes
    const auto began = std::chrono::steady_clock::now();
    player.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

// --- with the test's sound server ---------------------------------------------

class SoundServerTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "no PULSE_SERVER (run through scripts/test.sh)";
        ASSERT_TRUE(sink.ok());
        setenv("PULSE_SINK", sink.name().c_str(), 1);
        run.For(RecordingContainer::Flv).Set();
        player.Open(1, 8000, 16);
        ASSERT_TRUE(player.HasSoundDevice());
        player.Start();
    }
    void TearDown() override { unsetenv("PULSE_SINK"); }

    // Records while the tone is pushed.
    std::vector<int16_t> RecordTone(double seconds, int64_t start) {
        std::vector<int16_t> recorded;
        std::thread recorder([&] { recorded = sink.Record(seconds); });
        PushTone(player, ToneFrames(1000, seconds + 0.5), start);
        recorder.join();
        return recorded;
    }

    PrivateSink sink;
    ReaderRunEvents run;
    ACSoundPlayer player{&run};
};

TEST_F(SoundServerTest, DecodedToneIsHeardAtItsFrequency) {
    const auto recorded = RecordTone(1.5, 0);
    ASSERT_GT(recorded.size(), 4000u);
    EXPECT_GT(PeakLevel(recorded), 6000);
    EXPECT_NEAR(ToneFrequency(recorded), 1000.0, 15.0);
}

TEST_F(SoundServerTest, SilenceWhilePausedThenSound) {
    player.Pause(1);
    const auto paused = RecordTone(0.8, 0);
    ASSERT_GT(paused.size(), 2000u);
    EXPECT_LT(PeakLevel(paused), 50);
    player.Pause(0);
    const auto playing = sink.Record(0.8);
    EXPECT_NEAR(ToneFrequency(playing), 1000.0, 15.0);
}

// Ten seconds of sound into the stream's short buffer would hold the writer
// for ten seconds; an interrupt ends the write, and the next one plays again.
TEST_F(SoundServerTest, InterruptEndsAWriteThatWaitsForRoom) {
    PulseAudioOutput output;
    ASSERT_TRUE(output.Open(1, 8000, 16)) << output.Error();
    const std::vector<uint8_t> ten_seconds(8000 * 2 * 10);
    const auto began = std::chrono::steady_clock::now();
    std::thread writer([&] { EXPECT_TRUE(output.Write(ten_seconds.data(), ten_seconds.size())); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    output.Interrupt();
    writer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    EXPECT_TRUE(output.Write(ten_seconds.data(), 1600));
}

TEST_F(SoundServerTest, HalfSpeedHalvesThePitch) {
    player.SetSpeed(8);
    const auto recorded = RecordTone(1.5, 0);
    EXPECT_NEAR(ToneFrequency(recorded), 500.0, 10.0);
}

}  // namespace

// --- sound server faults --------------------------------------------------------

namespace {

// What the player said about its device, in order.
struct DeviceEvents {
    std::mutex mutex;  // guards seen
    std::vector<bool> seen;
    void Listen(ACSoundPlayer& player) {
        player.SetDeviceListener([this](bool available) {
            std::lock_guard lock(mutex);
            seen.push_back(available);
        });
    }
    std::vector<bool> Seen() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

// Pushes a 1 kHz tone, 50 ms a frame, as a reader does, until stopped.
class ToneFeeder {
  public:
    explicit ToneFeeder(ACSoundPlayer& player) {
        thread_ = std::thread([this, &player] {
            const auto frames = ToneFrames(1000, 1.0);
            for (int64_t t = 0; !stop_; t += 50) {
                const auto& frame = frames[size_t(t / 50) % frames.size()];
                while (!stop_ && player.PushAudio(0, kFileCodecVoice, t, frame.data(),
                                                  int(frame.size())) == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~ToneFeeder() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool ClockMoves(ACSoundPlayer& player) {
    const int64_t before = player.GetAudioClock();
    return WaitUntil([&] { return player.GetAudioClock() > before + 200; }, 2000);
}

}  // namespace

// A server that accepts the connection and never answers holds neither the
// opening nor the play: the player goes on silently, its clock moving, and
// stops at once.
TEST(SoundServerFaults, AServerThatNeverAnswersHoldsNothing) {
    SilentServer silent;
    ScopedEnv env("PULSE_SERVER", silent.Address());
    ReaderRunEvents run;
    run.For(RecordingContainer::Kvr).Set();
    ACSoundPlayer player(&run);
    const auto opening = std::chrono::steady_clock::now();
    player.Open(1, 8000, 16);
    EXPECT_LT(std::chrono::steady_clock::now() - opening, std::chrono::seconds(3));
    EXPECT_FALSE(player.HasSoundDevice());
    EXPECT_GT(silent.Accepted(), 0);
    player.Start();
    {
        ToneFeeder feeder(player);
        EXPECT_TRUE(ClockMoves(player));
    }
    const auto stopping = std::chrono::steady_clock::now();
    player.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(3));
}

// The server killed in the middle of play: within three seconds the player
// plays on silently (its clock moving) and says so once; the server started
// again: the player finds it by itself, says so, and the tone is heard again.
TEST(SoundServerFaults, AServerKilledMidPlayIsFoundAgainWhenItComesBack) {
    PrivateServer server;
    ASSERT_TRUE(server.Start());
    ScopedEnv env("PULSE_SERVER", server.Address());
    ReaderRunEvents run;
    run.For(RecordingContainer::Kvr).Set();
    ACSoundPlayer player(&run);
    DeviceEvents events;
    events.Listen(player);
    player.Open(1, 8000, 16);
    ASSERT_TRUE(player.HasSoundDevice());
    player.Start();
    ToneFeeder feeder(player);
    ASSERT_TRUE(player.WaitForOutput(5000));
    EXPECT_NEAR(ToneFrequency(server.Record(0.6)), 1000.0, 15.0);

    server.Kill();
    const auto killed = std::chrono::steady_clock::now();
    // The player tells its listener just after it changed the device flag.
    ASSERT_TRUE(WaitUntil([&] { return !player.HasSoundDevice() && !events.Seen().empty(); }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(3));
    EXPECT_TRUE(ClockMoves(player));
    EXPECT_EQ(events.Seen(), std::vector<bool>{false});

    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(WaitUntil([&] { return player.HasSoundDevice() && events.Seen().size() >= 2; }, 8000));
    EXPECT_EQ(events.Seen(), (std::vector<bool>{false, true}));
    std::vector<int16_t> heard;
    ASSERT_TRUE(WaitUntil(
        [&] {
            heard = server.Record(0.6);
            return PeakLevel(heard) > 6000;
        },
        8000));
    EXPECT_NEAR(ToneFrequency(heard), 1000.0, 15.0);

    // A server that hangs in the middle of play (its socket open, no answer)
    // counts as gone as well, and as back once it answers again.
    server.Hang();
    const auto hung = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return !player.HasSoundDevice(); }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - hung, std::chrono::seconds(3));
    EXPECT_TRUE(ClockMoves(player));
    server.Resume();
    ASSERT_TRUE(WaitUntil([&] { return player.HasSoundDevice() && events.Seen().size() >= 4; }, 8000));
    EXPECT_EQ(events.Seen(), (std::vector<bool>{false, true, false, true}));
}
