#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageTarget.h"

// Refresh message from the copy thread to the backup dialog.

inline constexpr const char* kBackupReadError = "read error,source file is not exist";
inline constexpr const char* kBackupCreateError = "create file error,please check dist dir";
inline constexpr const char* kBackupWriteError = "write error,Disk space maybe  not enough";
inline constexpr const char* kBackupSuccessText = "back up success";
// The success line once every copy was read back and matched its source.
inline constexpr const char* kBackupVerifiedText = "back up success, every copy verified";
inline constexpr const char* kBackupVerifyError =
    "verify error,the copy read back differs from the source";
inline constexpr const char* kBackupSumsError = "cannot write SHA256SUMS in the backup folder";
inline constexpr const char* kBackupCancelledText = "back up cancelled";
inline constexpr const char* kBackupKeptText =
    "a different file of the same name is in the backup folder and was not replaced";

// Bytes read and written per step; Cancel takes effect between steps.
constexpr size_t kBackupChunkBytes = 102400;

// The file-system calls of a copy that tests replace to make a disk full.
class BackupFiles {
  public:
    virtual ~BackupFiles() = default;
    virtual ssize_t Write(int fd, const void* data, size_t size);
};
BackupFiles& SystemBackupFiles();

// What to do when the backup already holds a different file under a
// recording's name.
enum class ReplaceAnswer { kReplace, kKeep, kCancel };

// Asks the user about such a file. Called on the copy thread; an answer that
// takes long must give up (kCancel) once `running` is cleared.
class BackupQuestions {
  public:
    virtual ~BackupQuestions() = default;
    virtual ReplaceAnswer AskReplace(const std::string& target,
                                     const std::atomic<bool>& running) = 0;
};

// What became of one file.
enum class CopyOutcome {
    kCopied,     // written anew
    kReplaced,   // written over a different file, as the user agreed
    kIdentical,  // the backup already held the same bytes, or it is the source itself
    kKept,       // a different file of that name stays; the recording is not in the backup
    kCancelled,  // stopped by Cancel; nothing of it was left behind
    kFailed      // see the error text
};

struct CopyResult {
    CopyOutcome outcome = CopyOutcome::kFailed;
    int code = 0;  // 0, or -1 read error, -2 create error, -3 write error, -4 verify error
    const char* error = "";
};

// How far the check of one copy has come, and what it found.
struct CopyCheck {
    std::atomic<bool> verifying{false};  // set while the written copy is read back
    std::string sha256;  // after kCopied, kReplaced, kIdentical: the SHA-256 of the backup's file
};

// Copies one recording to `target`, creating the folders it needs. The copy
// is written under a hidden temporary name beside the target (locked while it
// is written), then read back from the disk and compared by SHA-256 with the
// bytes read from the source, and renamed only when they match, so a failed,
// cancelled, killed or corrupted copy never leaves a partial recording and
// never harms an earlier good copy. A target that holds the same bytes is
// left alone; one that differs is replaced only when `questions` says so
// (none: kept). `bytes_done` counts the bytes copied, then those read back.
CopyResult CopyRecordingTo(const std::string& source, const std::string& target,
                           const std::atomic<bool>& running, BackupFiles& files,
                           BackupQuestions* questions = nullptr,
                           std::atomic<uint64_t>* bytes_done = nullptr, CopyCheck* check = nullptr);

// Removes the temporary files that copies of earlier runs left in `folder`
// when they were killed: hidden "*.part" files of this program that no copy
// holds locked and that are older than a few seconds. Returns how many.
int RemoveStaleBackupParts(const std::string& folder);

// Where a recording goes: below `destination`, at its path relative to the
// scanned folder `source_root`; the file name alone when it lies elsewhere.
std::string BackupTarget(const std::string& source, const std::string& source_root,
                         const std::string& destination);

// The copy thread of the backup dialog and the state it shows: which file is
// being copied or verified, and at the end success or what went wrong. A
// failing copy ends the backup; a file the user keeps is counted, and the
// backup goes on but does not report success. Success is reported only once
// every listed recording is in the backup folder, verified, and listed with
// its SHA-256 in the destination's SHA256SUMS (written or extended).
class BackupCopy {
  public:
    struct Counts {
        int copied = 0;
        int replaced = 0;
        int identical = 0;
        int kept = 0;
    };

    explicit BackupCopy(MessageTarget* dialog, BackupFiles& files = SystemBackupFiles());
    ~BackupCopy();
    BackupCopy(const BackupCopy&) = delete;
    BackupCopy& operator=(const BackupCopy&) = delete;

    // `source_root`: the scanned folder whose layout the backup keeps ("":
    // every file goes straight into the destination). `questions` may be null.
    void Prepare(std::vector<std::string> files, std::string destination,
                 std::string source_root = {}, BackupQuestions* questions = nullptr);
    // Starts the copy thread; false when one runs.
    bool Start();
    // Stops the copy after the current chunk and waits for the thread.
    void Cancel();
    // Waits until the copy thread has ended.
    void Wait();

    bool IsRunning() const { return running_.load(); }
    bool WorkerActive() const { return worker_active_.load(); }
    bool Success() const { return success_.load(); }
    int Current() const { return current_.load(); }
    int Total() const { return total_; }
    Counts GetCounts() const;
    std::string ErrorText() const;
    // Bytes of the current file copied so far, and its size.
    uint64_t BytesDone() const { return bytes_done_.load(); }
    uint64_t BytesTotal() const { return bytes_total_.load(); }
    // "copying NAME i/n" and "verifying NAME i/n", then the verified success
    // line or "copy error:CAUSE".
    std::string StatusText() const;
    // After the end: "N copied, N already in the backup, ..." (only the
    // counts that are not 0); "" while copying.
    std::string SummaryText() const;

  private:
    void Run();
    bool CopyOne(int index);
    std::string VerifyAll() const;
    // Adds the hashes of the files copied so far to SHA256SUMS; false when
    // it cannot be written.
    bool FlushSums();
    void Finish(bool success, const std::string& error = {});

    MessageTarget* dialog_;
    BackupFiles& files_;
    // Written by Prepare before the thread starts.
    std::vector<std::string> file_list_;
    std::string destination_;
    std::string source_root_;
    BackupQuestions* questions_ = nullptr;
    int total_ = 0;
    std::set<std::string> cleaned_folders_;                          // copy thread only
    std::vector<std::pair<std::string, std::string>> pending_sums_;  // copy thread only
    std::chrono::steady_clock::time_point sums_flushed_;             // copy thread only
    CopyCheck check_;                   // written by the copy thread, its flag read by the owner
    std::atomic<bool> running_{false};  // cleared by the thread at its end and by Cancel
    std::atomic<bool> worker_active_{false};  // set by Start, cleared by the thread
    std::atomic<bool> success_{true};
    std::atomic<int> current_{0};
    std::atomic<uint64_t> bytes_done_{0};
    std::atomic<uint64_t> bytes_total_{0};
    mutable std::mutex mutex_;  // guards error_text_ and counts_
    std::string error_text_;
    Counts counts_;
    std::thread worker_;  // started and joined by the owner's thread
};

// The file name of a path: the text after its last separator.
std::string BackupFileName(const std::string& path);
