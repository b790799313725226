/*
 * Runs a PlayerCore with recording sinks in place of windows: the sinks keep the timestamps of
 * shown pictures, and a wrapper around the sound stream adds up the duration written. These
 * records are filled while other threads read them, so they sit behind mutexes or atomics. A
 * sampler thread compares the sinks to find how far the slots drift apart. WaitForEnd and Export
 * poll the core until it finishes or a timeout passes.
 */
#include "playback/HeadlessPlayer.h"

#include <algorithm>
#include <chrono>

#include "engine/ACMovieFilter.h"
#include "platform/AudioOutput.h"

namespace {
constexpr int kSkewSampleMs = 10;
constexpr int kEndPollMs = 5;  // WaitForEnd looks this often
constexpr int kOutputStartMs = 3000;
using Clock = std::chrono::steady_clock;
}  // namespace

void ShownPicturesSink::Present(VideoImage image) {
    if (image.blank) return;
    std::lock_guard lock(mutex_);
    // Only a repeat of the picture just before is dropped: 40, 40, 80, 40 is kept as 40, 80, 40,
    // so a jump back stays visible.
    if (shown_.empty() || shown_.back() != image.timestamp) shown_.push_back(image.timestamp);
}

// Returns a copy, so the caller can walk it without the lock while pictures still arrive.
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
    // With nothing shown yet, *timestamp is left unset; callers must test the result first.
    if (shown_.empty()) return false;
    *timestamp = shown_.back();
    return true;
}

void ShownPicturesSink::Clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
}

// The sound device's stream, counting the sound (not the silence) written.
class HeadlessPlayer::CountingOutput : public AudioOutput {
  public:
    CountingOutput(std::unique_ptr<AudioOutput> inner, std::atomic<int64_t>& played_us)
        : inner_(std::move(inner)), played_us_(played_us) {}
    bool Open(int channels, int rate, int bits) override {
        // 2 channels of 16 bits give 4 bytes a frame. The lower bound of 1, here and for the rate,
        // keeps Write from dividing by zero.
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
        // One nonzero byte makes the whole block count. 1600 bytes of 16-bit mono at 8000 Hz are
        // 800 frames, which adds 100000 microseconds.
        if (std::any_of(data, data + size, [](uint8_t b) { return b != 0; }))
            played_us_ += static_cast<int64_t>(size / frame_bytes_) * 1000000 / rate_;
        return inner_->Write(data, size);
    }
    void Discard() override { inner_->Discard(); }
    void Interrupt() override { inner_->Interrupt(); }
    int LatencyMs() override { return inner_->LatencyMs(); }

  private:
    std::unique_ptr<AudioOutput> inner_;
    // Refers to the player's own counter, so the player's counter must outlive this stream.
    std::atomic<int64_t>& played_us_;
    int frame_bytes_ = 2;
    int rate_ = 8000;
};

HeadlessPlayer::HeadlessPlayer(Options options) : options_(options) {
    PlayerCore::Setup setup;
    for (int s = 0; s < kPlaybackSlots; ++s) setup.windows[s] = &sinks_[s];
    setup.panels = &panels_;
    setup.settings = &settings_;
    setup.sound = options_.sound;
    setup.audio_output = [this]() -> std::unique_ptr<AudioOutput> {
        return std::make_unique<CountingOutput>(std::make_unique<PulseAudioOutput>(), audio_us_);
    };
    // Playing starts once the device takes sound, as it long does in the
    // program by the time a recording is chosen; a sink that is still
    // starting would hold the sound, and the clock with it.
    setup.output_start_ms = kOutputStartMs;
    // The core gets only a raw pointer to the sleeper; this object owns it and must keep it alive
    // as long as the core uses it.
    if (options_.untimed) {
        sleeper_ = std::make_unique<NoSleeper>();
        setup.sleeper = sleeper_.get();
        setup.unpaced = true;
    }
    core_ = std::make_unique<PlayerCore>(std::move(setup));
    // The counters are thread-safe: they run on the clock thread.
    QObject::connect(
        core_.get(), &PlayerCore::Position, core_.get(),
        [this](int, qint64 position) { CountPosition(position); }, Qt::DirectConnection);
    // Started last, once the core is built and connected; Shutdown must join it, since destroying
    // a joinable std::thread ends the program.
    sampler_ = std::thread([this] { SampleSkew(); });
}

HeadlessPlayer::~HeadlessPlayer() {
    Shutdown();
}

HeadlessPlayer::ShutdownTimes HeadlessPlayer::Shutdown() {
    // A second call, such as the destructor's after an explicit one, returns empty times and does
    // not join the sampler again.
    if (shut_down_) return {};
    shut_down_ = true;
    stop_sampling_ = true;
    sampler_.join();
    return core_->Shutdown();
}

void HeadlessPlayer::CountPosition(qint64 position) {
    ++positions_;
    // A negative position is still counted and listed, but does not replace the last real one.
    if (position >= 0) last_position_ = position;
    std::lock_guard lock(positions_mutex_);
    position_values_.push_back(position);
}

// Keeps the largest spread seen between the slots' newest timestamps: 1000, 1040 and 960 give 80.
// Slots that have shown nothing are left out, and a single slot has no spread. A spread that comes
// and goes between two samples can be missed.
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

// True needs at_end plus either every stream at its end in the filter or no new picture for
// quiet_ms. With quiet_ms 500 and the last picture at 2000 ms, the second case holds from about
// 2500 ms. The quiet time runs from the call itself when no picture arrives. A timeout or a reader
// that gave up gives false.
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
        if (!State().at_end.load()) continue;
        if (core_->Filter().AllAtStreamEnd() ||
            Clock::now() - last_change >= std::chrono::milliseconds(quiet_ms))
            return true;
    }
    return false;
}

bool HeadlessPlayer::ReaderGaveUp() const {
    return core_->ReaderGaveUp();
}

std::vector<HeadlessPlayer::SlotStats> HeadlessPlayer::Stats() const {
    std::vector<SlotStats> stats;
    for (int s = 0; s < kPlaybackSlots; ++s) {
        std::vector<int64_t> shown = sinks_[s].Shown();
        // Slots without pictures are left out, so an entry's index is not its slot number; the
        // entry carries that itself.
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
    // The paths are set before the request, which takes only the span.
    core_->SetExportPaths(paths);
    if (!core_->RequestExport(from, to, error)) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (core_->ExportRunning()) {
        if (Clock::now() > deadline) {
            // The cancel only asks the job to stop, so the wait follows to let it remove its files
            // before this returns.
            core_->CancelExport();
            core_->WaitForExport();
            if (error) *error = "the export did not finish in time";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    core_->WaitForExport();
    const ClipExportResult result = core_->LastExportResult();
    // Copied on success too, so the return value, not the text, tells whether the export worked.
    if (error) *error = result.error;
    return result.outcome == ClipExportResult::Outcome::kDone;
}
