#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "engine/ACSoundPlayer.h"
#include "engine/volumcontrol.h"
#include "playback/ClipExportJob.h"
#include "playback/PlaybackState.h"

class ACMovieFilter;
class ACPlayClock;
class ACSnapshotFilter;
class EngineSettings;
class FixedEngineSettings;
class FreedMemoryTrimmer;
class MessageTarget;
class Player;
class ReaderPanels;
class Sleeper;
class TrackLoader;
class TrackPreScan;
class TrackScanFiles;
class VideoSink;

// The one player assembly: the shared playback state, the snapshot writer,
// the channel filter, the sound player, the master clock, the player with
// its reader threads, the track pre-scan and the mixer controls, created
// and torn down in the designed order. The main window and the headless
// player each hold one; what differs between them is injected (Setup).
//
// Threads: every method runs on the owner's thread. The engine's worker
// threads report through the signals below, emitted on the worker's thread;
// a window connects them queued, a headless owner directly (thread-safe
// slots). Signals marked "owner's thread" come from inside a method call.
class PlayerCore : public QObject {
    Q_OBJECT
  public:
    struct Setup {
        // The video window of each slot; null: the slot draws nowhere.
        std::array<VideoSink*, kPlaybackSlots> windows{};
        // The panels' record entries and the export and speed notices; null:
        // records are taken and dropped. Called on reader threads.
        ReaderPanels* panels = nullptr;
        // Mirror flags and the snapshot folder; null: none mirrored, no folder.
        const EngineSettings* settings = nullptr;
        bool sound = true;
        // Makes the sound device's stream; empty: PulseAudio.
        ACSoundPlayer::OutputFactory audio_output;
        // When above 0, the constructor waits up to this long for the sound
        // device to take sound, so that playing starts at the device's pace.
        int output_start_ms = 0;
        // Paces the clock; null: the 1 ms timer. A sleeper that does not
        // sleep with `unpaced` set plays as fast as decoding goes.
        Sleeper* sleeper = nullptr;
        bool unpaced = false;
        // Receives the pre-scanned track; null: no pre-scan thread.
        TrackLoader* track = nullptr;
        // Opens the output line's volume and mute controls.
        bool mixer = false;
        MixerFactory mixer_factory;  // empty: PulseAudio
    };

    // Milliseconds each step of the tear-down took.
    struct ShutdownTimes {
        int64_t readers = 0;
        int64_t clock = 0;
        int64_t filter = 0;
        int64_t sound = 0;
    };

    explicit PlayerCore(Setup setup, QObject* parent = nullptr);
    // Shuts down if Shutdown was not called.
    ~PlayerCore() override;
    PlayerCore(const PlayerCore&) = delete;
    PlayerCore& operator=(const PlayerCore&) = delete;

    // Stops the readers and the pre-scan, the clock, the channel filter's
    // threads, the sound player, the snapshot writer and the mixer controls,
    // in that order; only the first call does anything. No method may be
    // called afterwards but the read-only ones.
    ShutdownTimes Shutdown();
    bool IsShutDown() const { return shut_down_; }

    // Transport.
    void PlayForward();  // pauses while playing forward
    void PlayReverse();  // pauses while playing backwards
    // Pauses in the running direction; nothing when not playing.
    void Pause();
    void Stop();
    void Step();
    // One picture back or forward from the one on screen, paused there.
    void StepBack();
    void StepForward();
    // By `delta_ms` from the picture on screen (paused: stays paused there).
    void SeekBy(int64_t delta_ms);
    // The file time of the picture on screen (ms); -1 when none.
    int64_t ShownFileTimeMs() const;
    // A step or a jump while paused is still on its way to its picture (the
    // readers seek and the clock passes the pictures before it).
    bool Walking() const;
    void SecondPlay();
    void SetSpeedPosition(int position);
    void SeekToSecond(int second);
    void SelectAudioChannel(int slot);
    void SetChannelClosed(int slot, bool closed);
    // A KVR file, or an AVI or FLV set (one path per slot, "" for none) with
    // its master slot; from `second` on when it is >= 0.
    void PlayKvr(const std::string& path, int second = -1, bool reverse = false);
    void PlayChannelSet(RecordingContainer family,
                        const std::array<std::string, kPlaybackSlots>& paths, int master_slot,
                        int second = -1, bool reverse = false);
    // Where each slot's clip goes ("" or shorter than 5 characters: not exported).
    void SetExportPaths(const std::array<std::string, kPlaybackSlots>& paths);
    // The export of [start, end) seconds of the requested recording to the
    // export paths, for the owner to adjust and start.
    ClipExportRequest ExportRequest(int start_second, int end_second) const;
    // Starts a clip export on its own thread (playback goes on untouched).
    // False with a message when it is refused; nothing is written then.
    bool StartExport(const ClipExportRequest& request, std::string* error);
    // ExportRequest, then StartExport.
    bool RequestExport(int start_second, int end_second, std::string* error);
    // Cancels a running export; its files are removed.
    void CancelExport();
    bool ExportRunning() const;
    // Waits for a running export to end.
    void WaitForExport();
    // How the last export ended.
    ClipExportResult LastExportResult() const;
    // Saves the slot's next picture into the snapshot folder.
    void TakeSnapshot(int slot);

    int PlayMode() const;
    int SpeedPosition() const;
    bool ReaderRunning(RecordingContainer family) const;
    // The exit code of the family's last reader thread; 0 while none ended.
    int ReaderExitCode(RecordingContainer family) const;
    // The reader of the requested recording ended without playing it (no
    // file of it could be opened).
    bool ReaderGaveUp() const;

    // Track pre-scan: a new list of recordings to read the track of, in
    // list order (the previous list's track is cleared); false when it is
    // empty or there is no pre-scan.
    bool SetTrackFiles(std::vector<std::string> paths);
    // Wakes the pre-scan when the list still has files to read.
    void WakeTrackScan();
    bool TrackScanRunning() const;

    // Mixer of the output line (false without the control).
    bool HasVolumeControl() const { return volume_open_; }
    bool HasMuteControl() const { return mute_open_; }
    bool GetVolume(int* left, int* right);
    void SetVolume(int left, int right);
    void SetMute(bool muted);

    PlaybackState& State() { return state_; }
    const PlaybackState& State() const { return state_; }
    ACMovieFilter& Filter() { return *filter_; }
    ACSoundPlayer* Sound() { return sound_.get(); }
    // Null once shut down.
    ACSnapshotFilter* Snapshot() const { return snapshot_.get(); }
    // The target the engine's worker threads post their messages to; each
    // message becomes one of the signals below.
    MessageTarget* WorkerTarget() const;

  signals:
    // The clock's position (clock thread): the recording's duration in whole
    // seconds and `position` as the position message encodes it.
    void Position(int duration_seconds, qint64 position);
    // A file or file set was opened; its start read as UTC (reader thread).
    void RecordingStarted(qint64 utc_seconds);
    // Export progress: shown when an export starts (owner's thread), percent
    // as it reads (export thread), hidden when it ends (export thread).
    void ExportProgressShown(bool shown);
    void ExportProgress(int percent);
    // An export ended (export thread): outcome as ClipExportResult::Outcome,
    // the cause when it failed, and the files it wrote.
    void ExportFinished(int outcome, const QString& error, const QStringList& files);
    // A slot's recording declares pictures larger than the player shows
    // (reader thread); that slot is not fed. Once per slot and recording.
    void PictureSizeRefused(int slot, int width, int height);
    // A file of the recording being opened cannot be played (reader
    // thread); `reason` as ReaderPanels::FileUnplayable has it.
    void FileUnplayable(int slot, const QString& path, int reason);
    // No file of the recording could be played (reader thread).
    void NothingPlayable();
    // The speed control moves (owner's thread, or a reader's after a seek).
    void SpeedChanged(int position);
    // The mixer's volume or mute changed (mixer thread): the control's id.
    void MixerChanged(quint32 control);
    // The sound server went away (false: playing on silently) or is back
    // (true); on the sound player's threads.
    void SoundDeviceChanged(bool available);
    // The pre-scan read the last file of its list (pre-scan thread).
    void TrackScanComplete();
    // Play was pressed with no recording requested (owner's thread): the
    // owner may choose one with PlayKvr or PlayChannelSet.
    void RecordingWanted();
    // The requested KVR file does not exist (owner's thread).
    void FileMissing(const QString& path);
    // Stop was pressed (owner's thread).
    void Stopped();
    // A snapshot of channel `channel` (slot + 1) was written to `path`, or
    // could not be (`error` not empty); on the snapshot's worker thread.
    void SnapshotSaved(int channel, const QString& path, const QString& error);

  private:
    class Edge;
    class Panels;
    class TrackSide;

    Setup setup_;
    std::unique_ptr<FixedEngineSettings> own_settings_;
    PlaybackState state_;
    std::unique_ptr<Edge> edge_;
    std::unique_ptr<Panels> panels_;
    // Engine objects, created in this order and torn down by Shutdown.
    std::unique_ptr<ACSnapshotFilter> snapshot_;
    std::unique_ptr<ACMovieFilter> filter_;
    std::unique_ptr<ACSoundPlayer> sound_;
    std::unique_ptr<ACPlayClock> clock_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<TrackSide> track_;
    std::unique_ptr<TrackScanFiles> track_files_;
    std::unique_ptr<TrackPreScan> prescan_;
    std::unique_ptr<ClipExportJob> export_job_;
    mutable std::mutex export_mutex_;
    ClipExportResult last_export_;  // guarded by export_mutex_
    std::unique_ptr<volumcontrol> volume_;
    std::unique_ptr<mutecontrol> mute_;
    bool volume_open_ = false;
    bool mute_open_ = false;
    bool shut_down_ = false;
    // Gives the freed memory of a play's threads back after it changed.
    std::unique_ptr<FreedMemoryTrimmer> trimmer_;
};
