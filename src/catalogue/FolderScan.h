#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "catalogue/RecordingProber.h"
#include "catalogue/ScanTypes.h"
#include "platform/Event.h"

// Folders below the start folder that a scan walks into; deeper ones are
// left out and counted (recorder disks are a few levels deep).
constexpr int kMaxScanDepth = 32;

// What a walk left out, for the user.
struct WalkSkips {
    int too_deep = 0;                     // folders below kMaxScanDepth
    int other_file_systems = 0;           // mount points of other file systems, when not crossed
    std::string first_other_file_system;  // the first of them
    // "" when nothing was left out; otherwise one sentence per kind.
    std::string Notice() const;
};

// The folder walk of one scan: depth first, entries of a folder in name
// order, a subfolder walked where it is met. Recording files are recognised
// by their extension (".kvr", ".avi", ".flv" and the other video files
// libavformat reads, any case); each one becomes a ScanRecord handed to
// `on_record`, a file that cannot be listed one marked as skipped. Only
// regular files are looked at, and nothing is opened in a way that could
// wait (a pipe named like a recording is skipped). Each folder is walked
// once, whatever the links leading to it; pseudo file systems (/proc, /sys,
// /dev and the like) are never entered, and other file systems only when
// the request says so. Run returns false when `stop` ended the walk early.
class FolderWalk {
  public:
    using Emit = std::function<void(std::unique_ptr<ScanRecord>)>;

    FolderWalk(const ScanRequest& request, RecordingProber& prober, Emit on_record,
               const std::atomic<bool>* stop = nullptr);
    bool Run();
    const WalkSkips& Skips() const { return skips_; }

    // The record for one file, or nothing when it is no regular recording
    // file or the kind filter drops it.
    std::unique_ptr<ScanRecord> RecordFor(const std::string& path);

  private:
    struct FolderId {
        uint64_t device;
        uint64_t inode;
        bool operator==(const FolderId& o) const { return device == o.device && inode == o.inode; }
    };
    struct FolderIdHash {
        size_t operator()(const FolderId& id) const {
            return std::hash<uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
        }
    };

    bool WalkFolder(const std::string& folder, int depth);
    // Whether to walk into a folder of this device met below a folder of `parent_device`.
    bool EntersFileSystem(const std::string& path, uint64_t device, uint64_t parent_device);
    // `folder` ends with '/'; `dir_fd` is that folder open; `size` the file's.
    std::unique_ptr<ScanRecord> RecordFor(const std::string& folder, std::string_view name,
                                          RecordingContainer container, uint64_t size);

    const ScanRequest& request_;
    RecordingProber& prober_;
    Emit on_record_;
    const std::atomic<bool>* stop_;
    uint64_t start_device_ = 0;
    std::unordered_set<FolderId, FolderIdHash> walked_;
    WalkSkips skips_;
};

// Whether a folder lies on a pseudo file system (proc, sysfs, devtmpfs and
// the like), which holds no recordings and which a walk must never enter.
bool IsPseudoFileSystem(const std::string& folder);

// The channel column text: every channel of a KVR mask (bits 0-11 as 1-12)
// joined by ",", or the channel index + 1 of a per-channel file.
std::string ChannelText(RecordingContainer container, int32_t channel);

// The folder-scan thread. At most one scan runs; a scan lock serialises the
// thread bodies. Each record is sent (mainmsg::kScanRecord) to the request's
// window, which copies it; mainmsg::kScanFinished is posted at the end.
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
    // What the last finished scan left out (see WalkSkips::Notice).
    std::string LastNotice() const;

  private:
    void Run(std::unique_ptr<ScanRequest> request);
    void Join();

    RecordingProber& prober_;
    Event scan_lock_{Event::Reset::Manual, true};  // reset while a scan body runs
    std::atomic<bool> running_{false};             // set by Start, cleared by the thread
    std::atomic<bool> stop_{false};                // set by Stop, cleared by Start
    std::thread thread_;                           // touched by the owner's thread only
    mutable std::mutex notice_mutex_;              // guards last_notice_
    std::string last_notice_;                      // written by the scan thread at its end
};
