/*
 * Runs one checksum check at a time on a worker thread and keeps its outcome for the owner to
 * read. Start clears the previous results and launches Run, which finds the list, checks it and
 * stores the result under the mutex before clearing the running flag.
 */
#include "evidence/VerifyJob.h"

VerifyJob::~VerifyJob() {
    Cancel();
}

bool VerifyJob::Start(const std::string& folder_or_list, std::function<void()> finished) {
    if (running_.load()) return false;
    // Joins a thread that has ended but was not yet waited for; assigning to a joinable
    // std::thread would terminate the program.
    Wait();
    {
        std::lock_guard lock(mutex_);
        succeeded_ = false;
        error_.clear();
        list_path_.clear();
        summary_ = {};
        items_.clear();
    }
    progress_.bytes_done = progress_.bytes_total = 0;
    progress_.files_done = progress_.files_total = 0;
    cancel_ = false;
    // Set before the thread exists; set afterwards, it could overwrite the false of a job that
    // ended at once.
    running_ = true;
    thread_ = std::thread(&VerifyJob::Run, this, folder_or_list, std::move(finished));
    return true;
}

void VerifyJob::Cancel() {
    cancel_ = true;
    Wait();
}

// Must not be reached from the finished callback, where the thread would join itself.
void VerifyJob::Wait() {
    if (thread_.joinable()) thread_.join();
}

void VerifyJob::Run(std::string target, std::function<void()> finished) {
    std::string list, error;
    VerifySummary summary;
    bool ok = FindSums(target, &list, &error);
    if (ok) {
        {
            std::lock_guard lock(mutex_);
            list_path_ = list;
        }
        ok = VerifySums(
            list,
            [this](const VerifyItem& item) {
                std::lock_guard lock(mutex_);
                items_.push_back(item);
            },
            &summary, &error, &cancel_, &progress_);
    }
    {
        std::lock_guard lock(mutex_);
        succeeded_ = ok;
        error_ = error;
        summary_ = summary;
    }
    running_ = false;
    if (finished) finished();
}

bool VerifyJob::Succeeded() const {
    std::lock_guard lock(mutex_);
    return succeeded_;
}

std::string VerifyJob::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

VerifySummary VerifyJob::Summary() const {
    std::lock_guard lock(mutex_);
    return summary_;
}

std::string VerifyJob::ListPath() const {
    std::lock_guard lock(mutex_);
    return list_path_;
}

std::vector<VerifyItem> VerifyJob::Items() const {
    std::lock_guard lock(mutex_);
    return items_;
}
