#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/RecordingProber.h"
#include "catalogue/ScanTypes.h"
#include "platform/Event.h"

// The folder walk of one scan: depth first, entries of a folder in name
// order, a subfolder walked where it is met. Recording files are recognised
// by their extension (".kvr", ".avi", ".flv", any case); each one becomes a
// ScanRecord handed to `on_record`. Returns false when `stop` ended the walk early.
class FolderWalk {
  public:
    using Emit = std::function<void(std::unique_ptr<ScanRecord>)>;

    FolderWalk(const ScanRequest& request, RecordingProber& prober, Emit on_record,
               const std::atomic<bool>* stop = nullptr);
    bool Run();

    // The record for one file, or nothing when it is no recording or the
    // kind filter drops it.
    std::unique_ptr<ScanRecord> RecordFor(const std::string& path);

  private:
    bool WalkFolder(const std::string& folder);
    // `folder` ends with '/'; `dir_fd` is that folder open.
    std::unique_ptr<ScanRecord> RecordFor(const std::string& folder, const std::string& name,
                                          int dir_fd);

    const ScanRequest& request_;
    RecordingProber& prober_;
    Emit on_record_;
    const std::atomic<bool>* stop_;
    std::vector<std::pair<uint64_t, uint64_t>> visiting_;  // (device, inode) of open folders
};

// The channel column text: every channel of a KVR mask (bits 0-11 as 1-12)
// joined by ",", or the channel index + 1 of a per-channel file.
std::string ChannelText(RecordingContainer container, int32_t channel);

// The folder-scan thread. At most one scan runs; a scan lock serialises the
// thread bodies. Records are sent (mainmsg::kScanRecord) to the request's window,
// which owns them; mainmsg::kScanFinished is posted at the end.
class FolderScanner {
  public:
    explicit FolderScanner(RecordingProber& prober = ContainerProber());
    ~FolderScanner();
    FolderScanner(const FolderScanner&) = delete;
    FolderScanner& operator=(const FolderScanner&) = delete;

    // Starts a scan unless one runs; false when one runs or the request has
    // no window.
    bool Start(std::unique_ptr<ScanRequest> request);
    bool IsRunning() const;
    // Waits until the running scan has ended. On a thread with Qt events,
    // the events posted to it are delivered meanwhile, so that a record the
    // scan is sending to a window of this thread is taken.
    void Wait();
    // Ends a running scan after the file it is at, and waits for it.
    void Stop();

  private:
    void Run(std::unique_ptr<ScanRequest> request);
    void Join();

    RecordingProber& prober_;
    Event scan_lock_{Event::Reset::Manual, true};  // reset while a scan body runs
    std::atomic<bool> running_{false};             // set by Start, cleared by the thread
    std::atomic<bool> stop_{false};                // set by Stop, cleared by Start
    std::thread thread_;                           // touched by the owner's thread only
};
