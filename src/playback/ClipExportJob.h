#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "container/RecordingContainer.h"
#include "playback/PlaybackState.h"

// What a clip export cuts: a span of chosen channels of one recording.
struct ClipExportRequest {
    RecordingContainer family = RecordingContainer::Kvr;
    std::string kvr;                                  // the KVR file
    std::array<std::string, kPlaybackSlots> sources;  // AVI or FLV: the file of each slot
    // The clip of each slot; shorter than 5 characters: the slot is not exported.
    std::array<std::string, kPlaybackSlots> targets;
    int from_second = 0;  // [from, to) on the recording's own time line
    int to_second = 0;
    bool overwrite = false;  // existing clips may be replaced (a source never)
    bool evidence = false;   // track sidecars, export record and SHA256SUMS beside the clips
};

struct ClipExportResult {
    enum class Outcome { kDone, kFailed, kCancelled };
    Outcome outcome = Outcome::kFailed;
    std::string error;               // names the file and the cause
    std::vector<std::string> clips;  // the finished clips, in channel order
    std::vector<std::string> files;  // everything the export wrote (clips first)
};

// A clip export on a thread of its own, with its own reader of the
// recording: playback, seeks and other recordings never touch it. Each
// channel's clip starts at the channel's last key frame at or before the
// start second (the pictures of the span need it) and ends before the first
// packet at or after the end second. The sound of the channel is copied under
// its real codec and block size where AVI has a label for it (MS ADPCM, the
// voice codec's IMA ADPCM blocks) and decoded to PCM otherwise.
//
// Every file is written under a hidden temporary name beside its target,
// read back, and moved into place only when the whole export succeeded; a
// failed or cancelled export leaves nothing behind. An existing target is
// replaced only with `overwrite`, a source never.
//
// Threads: Start, Cancel, Wait and Running on the owner's thread; the
// callbacks run on the job's thread.
class ClipExportJob {
  public:
    using ProgressCallback = std::function<void(int percent)>;
    using DoneCallback = std::function<void(const ClipExportResult&)>;

    ClipExportJob(ProgressCallback progress, DoneCallback done);
    ~ClipExportJob();  // cancels a running export and waits for it
    ClipExportJob(const ClipExportJob&) = delete;
    ClipExportJob& operator=(const ClipExportJob&) = delete;

    // Checks the request, opens its inputs and starts the thread. False with
    // `error` when an export runs already or the request is refused (nothing
    // is written then).
    bool Start(const ClipExportRequest& request, std::string* error);
    // Asks a running export to stop; its files are removed.
    void Cancel();
    // Waits for the thread to end.
    void Wait();
    bool Running() const { return running_.load(); }

    // Why the request cannot be carried out, or "": an empty span, no chosen
    // channel, a target that is not a local file path, names a source or
    // exists (without overwrite), a source that cannot be opened or lacks a
    // chosen channel.
    static std::string Check(const ClipExportRequest& request);
    // The chosen targets that exist already, and with `evidence` the sidecars
    // of those names (replaced too when the request may overwrite).
    static std::vector<std::string> ExistingTargets(const ClipExportRequest& request);
    // Runs an export on the calling thread.
    static ClipExportResult RunNow(const ClipExportRequest& request,
                                   const std::atomic<bool>* cancel = nullptr,
                                   const ProgressCallback& progress = {});

  private:
    ProgressCallback progress_;
    DoneCallback done_;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
};
