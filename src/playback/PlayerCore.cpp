/*
 * Assembles the playback engine, turns its callbacks into Qt signals and hands the owner's
 * commands to the player. The constructor builds from the bottom up: the snapshot writer, the
 * channel filter that is given it, the sound, the clock that is given filter and sound, then the
 * player that is given all three. These links are bare pointers, so Shutdown ends the threads
 * using an object before freeing it. Clip export and the track pre-scan run beside playback on
 * threads of their own. After Shutdown the engine pointers are null, which several queries test
 * for.
 */
#include "playback/PlayerCore.h"

#include <chrono>
#include <future>

#include "engine/ACMovieFilter.h"
#include "engine/ACPlayClock.h"
#include "engine/ACSnapshotFilter.h"
#include "engine/EngineSettings.h"
#include "platform/HeapTuning.h"
#include "platform/MsSleep.h"
#include "platform/WindowMessages.h"
#include "playback/Player.h"
#include "playback/ReaderPanels.h"
#include "playback/ReaderThread.h"
#include "playback/TrackPreScan.h"
#include "playback/TrackScanFiles.h"

namespace {
// The one sound format the device is opened with: mono, 8000 samples of 16 bits a second, so 8000
// x 2 = 16000 bytes for each second of sound.
constexpr int kSoundChannels = 1;
constexpr int kSoundRate = 8000;
constexpr int kSoundBits = 16;
using Clock = std::chrono::steady_clock;
}  // namespace

// Where the engine's worker threads post their messages: each becomes a
// signal, emitted on the poster's thread.
class PlayerCore::Edge : public MessageTarget {
  public:
    explicit Edge(PlayerCore& core) : core_(core) {}
    bool Post(uint32_t msg, WParam wparam, LParam lparam) override {
        if (msg == mainmsg::kPosition)
            emit core_.Position(int(wparam), qint64(lparam));
        else if (msg == mainmsg::kMixerChange)
            emit core_.MixerChanged(quint32(lparam));
        // True also for a message of another kind, which is dropped: the poster cannot tell from
        // the result whether a signal went out.
        return true;
    }
    // Runs the same path as Post, so directly connected slots have finished when it returns; the 0
    // carries no answer from them.
    MessageResult Send(uint32_t msg, WParam wparam, LParam lparam) override {
        Post(msg, wparam, lparam);
        return 0;
    }

  private:
    PlayerCore& core_;
};

// The readers' panels: records go to the owner's panels, every notice to
// them and to the matching signal.
class PlayerCore::Panels : public ReaderPanels {
  public:
    Panels(PlayerCore& core, ReaderPanels* inner) : core_(core), inner_(inner) {}
    int PutMapRecord(int64_t time_ms, const uint8_t* data, int size) override {
        // Without the owner's panels the record is reported as 1, the same as for sensor records
        // below, and its data is not looked at.
        return inner_ ? inner_->PutMapRecord(time_ms, data, size) : 1;
    }
    int PutSensorRecord(int64_t time_ms, const uint8_t* data, int size) override {
        return inner_ ? inner_->PutSensorRecord(time_ms, data, size) : 1;
    }
    void SetRecordingStart(int64_t utc_seconds) override {
        // The panels come first here and in the notices below, so a directly connected slot runs
        // after the owner's panels have handled the notice.
        if (inner_) inner_->SetRecordingStart(utc_seconds);
        emit core_.RecordingStarted(utc_seconds);
    }
    void SpeedPositionChanged(int position) override {
        if (inner_) inner_->SpeedPositionChanged(position);
        emit core_.SpeedChanged(position);
    }
    void PictureSizeRefused(int slot, int width, int height) override {
        if (inner_) inner_->PictureSizeRefused(slot, width, height);
        emit core_.PictureSizeRefused(slot, width, height);
    }
    void FileUnplayable(int slot, const std::string& path, int reason) override {
        if (inner_) inner_->FileUnplayable(slot, path, reason);
        emit core_.FileUnplayable(slot, QString::fromStdString(path), reason);
    }
    void NothingPlayable() override {
        if (inner_) inner_->NothingPlayable();
        emit core_.NothingPlayable();
    }

  private:
    PlayerCore& core_;
    // Not owned; may be null, so each call tests it.
    ReaderPanels* inner_;
};

// The pre-scan's receiver: the owner's track, and the completion signal.
class PlayerCore::TrackSide : public TrackLoader {
  public:
    TrackSide(PlayerCore& core, TrackLoader& inner) : core_(core), inner_(inner) {}
    int AddTrackRecord(int64_t time, const uint8_t* data, int size) override {
        return inner_.AddTrackRecord(time, data, size);
    }
    void SetTrackComplete(bool complete) override {
        inner_.SetTrackComplete(complete);
        // Only the change to complete is signalled; a reset to incomplete reaches the owner's
        // track alone.
        if (complete) emit core_.TrackScanComplete();
    }
    void ClearTrack() override { inner_.ClearTrack(); }

  private:
    PlayerCore& core_;
    TrackLoader& inner_;
};

// Clock, sound and pre-scan are already started when this returns. A signal emitted before then
// finds no slot, because the owner can connect only to a finished object; the starting state has
// to be read through the getters, such as HasVolumeControl.
PlayerCore::PlayerCore(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), edge_(std::make_unique<Edge>(*this)) {
    ReturnLargeBlocksToSystem();
    trimmer_ = std::make_unique<FreedMemoryTrimmer>();
    const EngineSettings* settings = setup_.settings;
    // The fallback is kept in a member because the snapshot writer and the filter below are both
    // handed the bare pointer.
    if (!settings) {
        own_settings_ = std::make_unique<FixedEngineSettings>();
        settings = own_settings_.get();
    }
    panels_ = std::make_unique<Panels>(*this, setup_.panels);
    export_job_ = std::make_unique<ClipExportJob>(
        [this](int percent) { emit ExportProgress(percent); },
        [this](const ClipExportResult& result) {
            {
                // The result is stored before ExportFinished goes out, so a slot calling
                // LastExportResult gets this export's result. The inner block frees the mutex
                // before the signals: a directly connected slot making that call would otherwise
                // lock it a second time on the same thread.
                std::lock_guard lock(export_mutex_);
                last_export_ = result;
            }
            emit ExportProgressShown(false);
            QStringList files;
            for (const std::string& file : result.files) files << QString::fromStdString(file);
            emit ExportFinished(int(result.outcome), QString::fromStdString(result.error), files);
        });

    ACParam param;
    param.channel_count = kPlaybackSlots;
    for (int s = 0; s < kPlaybackSlots; ++s) param.windows[s] = setup_.windows[s];
    snapshot_ = std::make_unique<ACSnapshotFilter>(settings);
    snapshot_->InitSnapshot(&param);
    snapshot_->SetSavedListener([this](int channel, const std::string& path,
                                       const std::string& error) {
        emit SnapshotSaved(channel, QString::fromStdString(path), QString::fromStdString(error));
    });
    filter_ = std::make_unique<ACMovieFilter>(state_.run_events, settings);
    filter_->InitFilter(&param);
    filter_->SetFilter(snapshot_.get());
    filter_->SetUnpaced(setup_.unpaced);
    // The sound output and the two mixer lines each connect to the sound
    // server; one that takes the connection and never answers holds each for
    // the connect time-out, so they connect side by side and the start waits
    // for one time-out instead of three.
    std::future<bool> volume_opening;
    // Both futures come from std::async, so their destructors wait for the task. If a later step
    // of the constructor throws, they are destroyed before the members, and neither task is left
    // using a freed mixer control or edge_.
    std::future<int> mute_opening;
    if (setup_.mixer) {
        volume_ = std::make_unique<volumcontrol>(setup_.mixer_factory);
        mute_ = std::make_unique<mutecontrol>(setup_.mixer_factory);
        // From here until the get() calls at the end, these tasks use volume_, mute_ and edge_;
        // none of the three may be replaced in between.
        volume_opening = std::async(
            std::launch::async, [this] { return volume_->Open(edge_.get(), kMixerLineSpeakers); });
        mute_opening = std::async(std::launch::async,
                                  [this] { return mute_->Open(edge_.get(), kMixerLineSpeakers); });
    }
    // Without sound, sound_ stays null, and the clock and the player are both handed that null
    // pointer.
    if (setup_.sound) {
        sound_ = std::make_unique<ACSoundPlayer>(&state_.run_events, setup_.audio_output);
        sound_->SetDeviceListener([this](bool available) { emit SoundDeviceChanged(available); });
        sound_->Open(kSoundChannels, kSoundRate, kSoundBits);
        sound_->Start();
        if (setup_.output_start_ms > 0) sound_->WaitForOutput(setup_.output_start_ms);
    }
    clock_ = std::make_unique<ACPlayClock>(edge_.get(), state_.run_events, setup_.sleeper);
    clock_->Start(filter_.get(), sound_.get());

    Player::Hooks hooks;
    hooks.pick_recording = [this] { emit RecordingWanted(); };
    hooks.file_missing = [this](const std::string& path) {
        emit FileMissing(QString::fromStdString(path));
    };
    hooks.stopped = [this] { emit Stopped(); };
    hooks.speed_changed = [this](int position) { emit SpeedChanged(position); };
    // Created after filter, sound and clock because it copies their bare pointers, and given the
    // same state_ whose run events the others were made with.
    player_ = std::make_unique<Player>(
        state_, PlaybackEngine{filter_.get(), sound_.get(), clock_.get()}, *panels_, hooks);

    if (setup_.track) {
        track_ = std::make_unique<TrackSide>(*this, *setup_.track);
        // The callbacks look up prescan_ and track_ when they are called, not now: prescan_ is
        // still null here, as it is made from these files just below. Nothing may trigger the wake
        // callback before that.
        track_files_ = std::make_unique<TrackScanFiles>([this] { prescan_->Wake(); },
                                                        [this] { track_->SetTrackComplete(true); },
                                                        [this] { track_->ClearTrack(); });
        prescan_ = std::make_unique<TrackPreScan>(*track_files_, *track_);
        prescan_->Start();
    }

    if (setup_.mixer) {
        // Waits for whichever control is still connecting. The two report success differently: the
        // volume control by a bool, the mute control by a number that is 0 or more.
        volume_open_ = volume_opening.get();
        mute_open_ = mute_opening.get() >= 0;
    }
}

// The call comes while the members and the QObject base still exist, so a worker that emits before
// it is stopped still has a whole object to emit from.
PlayerCore::~PlayerCore() {
    Shutdown();
}

PlayerCore::ShutdownTimes PlayerCore::Shutdown() {
    ShutdownTimes times;
    // A repeated call, such as the destructor's after an explicit one, returns all zeros.
    if (shut_down_) return times;
    // Set before any step, so StartExport, SetTrackFiles and WakeTrackScan refuse from the very
    // start of the tear-down.
    shut_down_ = true;
    auto since = Clock::now();
    // Stores the time since the last mark and moves the mark on, so the steps do not overlap. With
    // ends at 120 ms and 150 ms after the start, readers gets 120 and clock gets 30.
    auto step = [&since](int64_t* ms) {
        const auto now = Clock::now();
        *ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
        since = now;
    };
    // The export and the pre-scan are counted in the readers' time: a long value there need not
    // come from a reader thread.
    export_job_->Cancel();
    export_job_->Wait();
    player_->Shutdown();
    if (prescan_) prescan_->Stop();
    step(&times.readers);
    clock_->Stop();
    clock_.reset();
    step(&times.clock);
    filter_->FinalFilter();
    step(&times.filter);
    if (sound_) sound_->Stop();
    sound_.reset();
    step(&times.sound);
    // The player goes before the filter and the filter before the snapshot writer, as each was
    // handed a pointer to the next.
    player_.reset();
    filter_.reset();
    snapshot_.reset();
    if (volume_) volume_->Close();
    if (mute_) mute_->Close();
    volume_.reset();
    mute_.reset();
    // The volume and mute methods test only these flags before using the pointers, so the flags
    // must fall together with the controls.
    volume_open_ = mute_open_ = false;
    return times;
}

// Shutdown does not free the edge, so the pointer holds for as long as this object lives.
MessageTarget* PlayerCore::WorkerTarget() const {
    return edge_.get();
}

// This and the other plain transport calls below use player_ unchecked; Shutdown resets it.
void PlayerCore::PlayForward() {
    player_->PlayForward();
}

void PlayerCore::PlayReverse() {
    player_->PlayReverse();
}

void PlayerCore::Pause() {
    player_->Pause();
}

void PlayerCore::Stop() {
    player_->Stop();
    // Poked after the player has acted, here and when a recording is started; the other commands
    // leave the trimmer alone.
    trimmer_->Poke();
}

void PlayerCore::Step() {
    player_->Step();
}

void PlayerCore::StepBack() {
    player_->StepBack();
}

void PlayerCore::StepForward() {
    player_->StepForward();
}

void PlayerCore::SeekBy(int64_t delta_ms) {
    player_->SeekBy(delta_ms);
}

int64_t PlayerCore::ShownFileTimeMs() const {
    return player_->ShownFileTimeMs();
}

// False once the clock is gone.
bool PlayerCore::Walking() const {
    return clock_ && clock_->Walking();
}

void PlayerCore::SecondPlay() {
    player_->SecondPlay();
}

void PlayerCore::SetSpeedPosition(int position) {
    player_->SetSpeedPosition(position);
}

void PlayerCore::SeekToSecond(int second) {
    player_->SeekToSecond(second);
}

void PlayerCore::SelectAudioChannel(int slot) {
    player_->SelectAudioChannel(slot);
}

void PlayerCore::SetChannelClosed(int slot, bool closed) {
    player_->SetChannelClosed(slot, closed);
}

void PlayerCore::PlayKvr(const std::string& path, int second, bool reverse) {
    player_->PlayKvr(path, second, reverse);
    trimmer_->Poke();
}

void PlayerCore::PlayChannelSet(RecordingContainer family,
                                const std::array<std::string, kPlaybackSlots>& paths,
                                int master_slot, int second, bool reverse) {
    player_->PlayChannelSet(family, paths, master_slot, second, reverse);
    trimmer_->Poke();
}

// Takes effect for requests made from now on; one already built by ExportRequest carries its own
// copy of the paths.
void PlayerCore::SetExportPaths(const std::array<std::string, kPlaybackSlots>& paths) {
    std::lock_guard lock(state_.names_mutex);
    state_.export_paths = paths;
}

// Copies the names under their lock, so a recording requested later does not alter the result. A
// KVR recording fills the single path and leaves the per-slot sources as they were made; the other
// families do the reverse. With 10 and 25 the clip runs from second 10 up to, but not including,
// second 25.
ClipExportRequest PlayerCore::ExportRequest(int start_second, int end_second) const {
    ClipExportRequest request;
    request.family = state_.reader_format.load();
    request.from_second = start_second;
    request.to_second = end_second;
    std::lock_guard lock(state_.names_mutex);
    if (request.family == RecordingContainer::Kvr)
        request.kvr = state_.requested_kvr;
    else
        request.sources =
            state_.requested_channels[size_t(PlaybackState::ChannelIndex(request.family))];
    request.targets = state_.export_paths;
    return request;
}

bool PlayerCore::StartExport(const ClipExportRequest& request, std::string* error) {
    if (shut_down_) return false;
    if (!export_job_->Start(request, error)) return false;
    // Reached only when the job has accepted the request, so a refused export shows no progress.
    emit ExportProgressShown(true);
    return true;
}

bool PlayerCore::RequestExport(int start_second, int end_second, std::string* error) {
    return StartExport(ExportRequest(start_second, end_second), error);
}

void PlayerCore::CancelExport() {
    export_job_->Cancel();
}

bool PlayerCore::ExportRunning() const {
    return export_job_->Running();
}

void PlayerCore::WaitForExport() {
    export_job_->Wait();
}

// Returns a copy, because the export thread may store a new result as soon as the lock is
// released.
ClipExportResult PlayerCore::LastExportResult() const {
    std::lock_guard lock(export_mutex_);
    return last_export_;
}

void PlayerCore::TakeSnapshot(int slot) {
    if (snapshot_) snapshot_->RequestSnapshot(slot);
}

int PlayerCore::PlayMode() const {
    return player_ ? player_->PlayMode() : kStopped;
}

int PlayerCore::SpeedPosition() const {
    return player_ ? player_->SpeedPosition() : kNormalSpeedPosition;
}

bool PlayerCore::ReaderRunning(RecordingContainer family) const {
    return player_ && player_->ReaderRunning(family);
}

int PlayerCore::ReaderExitCode(RecordingContainer family) const {
    return player_ ? player_->ReaderExitCode(family) : 0;
}

bool PlayerCore::ReaderGaveUp() const {
    const RecordingContainer family = state_.reader_format.load();
    const int code = ReaderExitCode(family);
    // The code is that of the last reader that ended, so it says nothing about a reader of the
    // same family running now; hence the test for both.
    return !ReaderRunning(family) && (code == kReaderOpenFailed || code == kReaderNoFile);
}

bool PlayerCore::SetTrackFiles(std::vector<std::string> paths) {
    if (!track_files_ || shut_down_) return false;
    const bool has_files = track_files_->Reset(std::move(paths));
    // Goes straight to the owner's track, not through track_: an empty list is marked complete at
    // once without TrackScanComplete being emitted. The pointer is not null here, since
    // track_files_ exists only when a track was given.
    setup_.track->SetTrackComplete(!has_files);
    if (has_files) prescan_->Wake();
    return has_files;
}

void PlayerCore::WakeTrackScan() {
    // prescan_ and track_files_ are created together, so testing the first covers the second.
    if (prescan_ && !shut_down_ && !track_files_->Complete()) prescan_->Wake();
}

bool PlayerCore::TrackScanRunning() const {
    return prescan_ && prescan_->Running();
}

bool PlayerCore::GetVolume(int* left, int* right) {
    // Without an open control the call stops at the flag, and left and right keep the caller's
    // values.
    return volume_open_ && volume_->GetVolume(left, right);
}

void PlayerCore::SetVolume(int left, int right) {
    if (volume_open_) volume_->SetVolume(left, right);
}

void PlayerCore::SetMute(bool muted) {
    if (mute_open_) mute_->SetMute(muted ? 1 : 0);
}
