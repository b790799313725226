#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageTarget.h"

// Refresh message from the copy thread to the backup dialog.
constexpr uint32_t WM_BACKUP_REFRESH = WM_USER + 138;

inline constexpr const char* kBackupReadError = "read error,source file is not exist";
inline constexpr const char* kBackupCreateError = "create file error,please check dist dir";
inline constexpr const char* kBackupWriteError = "write error,Disk space maybe  not enough";
inline constexpr const char* kBackupSuccessText = "back up success";

// Bytes read and written per step; Cancel takes effect between steps.
constexpr size_t kBackupChunkBytes = 102400;

// The file-system calls of a copy that tests replace to make a disk full.
class BackupFiles {
  public:
    virtual ~BackupFiles() = default;
    virtual ssize_t Write(int fd, const void* data, size_t size);
};
BackupFiles& SystemBackupFiles();

// Copies one recording into a folder. The copy is written under a hidden
// temporary name beside its destination and renamed only when complete, so a
// failed or cancelled copy leaves no partial file and never replaces an
// earlier good copy. A file that would be copied onto itself is skipped.
// Returns 0 (copied, skipped or cancelled), -1 read error, -2 create error,
// -3 write error; `error` receives the message of a failure.
int CopyRecordingFile(const std::string& source, const std::string& folder,
                      const std::atomic<bool>& running, BackupFiles& files, std::string* error,
                      std::atomic<uint64_t>* bytes_done = nullptr);

// The copy thread of the backup dialog and the state it shows: which file is
// being copied, and at the end success or the error of the failed copy. The
// first failing file ends the backup.
class BackupCopy {
  public:
    explicit BackupCopy(MessageTarget* dialog, BackupFiles& files = SystemBackupFiles());
    ~BackupCopy();
    BackupCopy(const BackupCopy&) = delete;
    BackupCopy& operator=(const BackupCopy&) = delete;

    void Prepare(std::vector<std::string> files, std::string destination);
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
    std::string ErrorText() const;
    // Bytes of the current file copied so far, and its size.
    uint64_t BytesDone() const { return bytes_done_.load(); }
    uint64_t BytesTotal() const { return bytes_total_.load(); }
    // "copying NAME i/n", then "back up success" or "copy error:CAUSE".
    std::string StatusText() const;

  private:
    void Run();
    void Finish(bool success);

    MessageTarget* dialog_;
    BackupFiles& files_;
    std::vector<std::string> file_list_;  // written by Prepare before the thread starts
    std::string destination_;
    int total_ = 0;
    std::atomic<bool> running_{false};        // cleared by the thread at its end and by Cancel
    std::atomic<bool> worker_active_{false};  // set by Start, cleared by the thread
    std::atomic<bool> success_{true};
    std::atomic<int> current_{0};
    std::atomic<uint64_t> bytes_done_{0};
    std::atomic<uint64_t> bytes_total_{0};
    mutable std::mutex error_mutex_;  // guards error_text_
    std::string error_text_;
    std::thread worker_;  // started and joined by the owner's thread
};

// The file name of a path: the text after its last separator.
std::string BackupFileName(const std::string& path);
