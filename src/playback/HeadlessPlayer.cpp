#include "playback/HeadlessPlayer.h"

#include <algorithm>
#include <chrono>

#include "platform/AudioOutput.h"
#include "platform/MessageTarget.h"
#include "playback/ReaderThread.h"

namespace {
constexpr int kSkewSampleMs = 10;
constexpr int kEndPollMs = 5;  // WaitForEnd looks this often
constexpr int kOutputStartMs = 3000;
using Clock = std::chrono::steady_clock;
}  // namespace

void ShownPicturesSink::Present(VideoImage image) {
    if (image.blank) return;
    std::lock_guard lock(mutex_);
    if (shown_.empty() || shown_.back() != image.timestamp) shown_.push_back(image.timestamp);
}

std::vector<int64_t> ShownPicturesSink::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

size_t ShownPicturesSink::ShownCount() const {
    std::lock_guard lock(mutex_);
    return shown_.size();
}

bool ShownPicturesSink::Latest(int64_t* timestamp) const {
    std::lock_guard lock(mutex_);
    if (shown_.empty()) return false;
    *timestamp = shown_.back();
    return true;
}

void ShownPicturesSink::Clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
}

// Receives the clock's position messages.
class HeadlessPlayer::Owner : public MessageTarget {
  public:
    explicit Owner(HeadlessPlayer& player) : player_(player) {}
    bool Post(uint32_t msg, WParam, LParam lparam) override {
        if (msg == ACPlayClock::kPositionMessage) {
            ++player_.positions_;
            if (lparam >= 0) player_.last_position_ = lparam;
            std::lock_guard lock(player_.positions_mutex_);
            player_.position_values_.push_back(lparam);
        }
        return true;
    }
    MessageResult Send(uint32_t msg, WParam wparam, LParam lparam) override {
        Post(msg, wparam, lparam);
        return 0;
    }

  private:
    HeadlessPlayer& player_;
};

// The sound device's stream, counting the sound (not the silence) written.
class HeadlessPlayer::CountingOutput : public AudioOutput {
  public:
    CountingOutput(std::unique_ptr<AudioOutput> inner, std::atomic<int64_t>& played_us)
        : inner_(std::move(inner)), played_us_(played_us) {}
    bool Open(int channels, int rate, int bits) override {
        frame_bytes_ = std::max(1, channels * bits / 8);
        rate_ = std::max(1, rate);
        return inner_->Open(channels, rate, bits);
    }
    void Close() override { inner_->Close(); }
    bool SetRate(int rate) override {
        rate_ = std::max(1, rate);
        return inner_->SetRate(rate);
    }
    // Counts the duration of sound that is not silence, at the stream's
    // current rate (FLV sound plays at 11025 Hz, the others at 8000 Hz).
    bool Write(const uint8_t* data, size_t size) override {
        if (std::any_of(data, data + size, [](uint8_t b) { return b != 0; }))
            played_us_ += static_cast<int64_t>(size / frame_bytes_) * 1000000 / rate_;
        return inner_->Write(data, size);
    }
    void Discard() override { inner_->Discard(); }
    void Interrupt() override { inner_->Interrupt(); }

  private:
    std::unique_ptr<AudioOutput> inner_;
    std::atomic<int64_t>& played_us_;
    int frame_bytes_ = 2;
    int rate_ = 8000;
};

class HeadlessPlayer::NoSleep : public Sleeper {
  public:
    void SleepMs(int) override {}
};

HeadlessPlayer::HeadlessPlayer(Options options)
    : options_(options),
      owner_(std::make_unique<Owner>(*this)),
      filter_(state_.run_events, &settings_) {
    ACParam param;
    param.channel_count = kPlaybackSlots;
    for (int s = 0; s < kPlaybackSlots; ++s) param.windows[s] = &sinks_[s];
    filter_.InitFilter(&param);
    if (options_.sound) {
        sound_ = std::make_unique<ACSoundPlayer>(
            &state_.run_events, [this]() -> std::unique_ptr<AudioOutput> {
                return std::make_unique<CountingOutput>(std::make_unique<PulseAudioOutput>(),
                                                        audio_us_);
            });
        sound_->Open(owner_.get(), 1, 8000, 16);
        sound_->Start();
        // Playing starts once the device takes sound, as it long does in
        // the program by the time a recording is chosen; a sink that is
        // still starting would hold the sound, and the clock with it.
        sound_->WaitForOutput(kOutputStartMs);
    }
    if (options_.untimed) {
        sleeper_ = std::make_unique<NoSleep>();
        filter_.SetUnpaced(true);
    }
    clock_ = std::make_unique<ACPlayClock>(owner_.get(), state_.run_events, sleeper_.get());
    clock_->Start(&filter_, sound_.get());
    player_ = std::make_unique<Player>(state_, PlaybackEngine{&filter_, sound_.get(), clock_.get()},
                                       panels_);
    sampler_ = std::thread([this] { SampleSkew(); });
}

HeadlessPlayer::~HeadlessPlayer() {
    Shutdown();
}

HeadlessPlayer::ShutdownTimes HeadlessPlayer::Shutdown() {
    ShutdownTimes times;
    if (shut_down_) return times;
    shut_down_ = true;
    stop_sampling_ = true;
    sampler_.join();
    auto since = Clock::now();
    auto step = [&since](int64_t* ms) {
        const auto now = Clock::now();
        *ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
        since = now;
    };
    player_->Shutdown();
    step(&times.readers);
    clock_->Stop();
    step(&times.clock);
    filter_.FinalFilter();
    step(&times.filter);
    if (sound_) sound_->Stop();
    step(&times.sound);
    return times;
}

void HeadlessPlayer::SampleSkew() {
    while (!stop_sampling_.load()) {
        int64_t low = INT64_MAX, high = INT64_MIN;
        int playing = 0;
        for (const ShownPicturesSink& sink : sinks_) {
            int64_t t;
            if (!sink.Latest(&t)) continue;
            ++playing;
            low = std::min(low, t);
            high = std::max(high, t);
        }
        if (playing >= 2) max_skew_ms_ = std::max(max_skew_ms_.load(), high - low);
        std::this_thread::sleep_for(std::chrono::milliseconds(kSkewSampleMs));
    }
}

size_t HeadlessPlayer::TotalShown() const {
    size_t total = 0;
    for (const ShownPicturesSink& sink : sinks_) total += sink.ShownCount();
    return total;
}

bool HeadlessPlayer::WaitForEnd(int timeout_ms, int quiet_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t last_total = TotalShown();
    auto last_change = Clock::now();
    while (Clock::now() < deadline && !ReaderGaveUp()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kEndPollMs));
        const size_t total = TotalShown();
        if (total != last_total) {
            last_total = total;
            last_change = Clock::now();
        }
        if (!state_.at_end.load()) continue;
        if (filter_.AllAtStreamEnd() ||
            Clock::now() - last_change >= std::chrono::milliseconds(quiet_ms))
            return true;
    }
    return false;
}

bool HeadlessPlayer::ReaderGaveUp() const {
    const int family = state_.reader_format.load();
    const int code = player_->ReaderExitCode(family);
    return !player_->ReaderRunning(family) && (code == kReaderOpenFailed || code == kReaderNoFile);
}

std::vector<HeadlessPlayer::SlotStats> HeadlessPlayer::Stats() const {
    std::vector<SlotStats> stats;
    for (int s = 0; s < kPlaybackSlots; ++s) {
        std::vector<int64_t> shown = sinks_[s].Shown();
        if (shown.empty()) continue;
        stats.push_back({s, shown.size(), shown.front(), shown.back()});
    }
    return stats;
}

int64_t HeadlessPlayer::AudioMs() const {
    return audio_us_.load() / 1000;
}

std::vector<int64_t> HeadlessPlayer::PositionValues() const {
    std::lock_guard lock(positions_mutex_);
    return position_values_;
}

bool HeadlessPlayer::Export(const std::array<std::string, kPlaybackSlots>& paths, int from, int to,
                            int timeout_ms, std::string* error) {
    {
        std::lock_guard lock(state_.names_mutex);
        state_.export_paths = paths;
    }
    if (!player_->RequestExport(from, to, error)) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (state_.export_active.load()) {
        if (Clock::now() > deadline) {
            if (error) *error = "the export did not finish in time";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
