#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "evidence/Sha256Sums.h"

// Checks a SHA256SUMS list on a thread of its own, so that a window stays
// responsive while gigabytes are hashed: progress and the outcomes so far can
// be read at any time, and Cancel stops between chunks.
class VerifyJob {
  public:
    VerifyJob() = default;
    ~VerifyJob();
    VerifyJob(const VerifyJob&) = delete;
    VerifyJob& operator=(const VerifyJob&) = delete;

    // Starts checking the list (a SHA256SUMS file, or a folder holding one).
    // `finished` runs on the job's thread when it ends. False when a job runs.
    bool Start(const std::string& folder_or_list, std::function<void()> finished = {});
    // Stops the check and waits for the thread.
    void Cancel();
    // Waits for the thread.
    void Wait();

    bool Running() const { return running_.load(); }
    bool Cancelled() const { return cancel_.load(); }
    const VerifyProgress& Progress() const { return progress_; }
    // Once the job has ended.
    bool Succeeded() const;  // the list was read (whatever the files' outcomes)
    std::string Error() const;
    VerifySummary Summary() const;
    std::string ListPath() const;
    std::vector<VerifyItem> Items() const;

  private:
    void Run(std::string target, std::function<void()> finished);

    std::atomic<bool> running_{false};  // set by Start, cleared by the thread
    std::atomic<bool> cancel_{false};   // set by Cancel
    VerifyProgress progress_;
    mutable std::mutex mutex_;  // guards the members below
    bool succeeded_ = false;
    std::string error_;
    std::string list_path_;
    VerifySummary summary_;
    std::vector<VerifyItem> items_;
    std::thread thread_;  // started and joined by the owner's thread
};
