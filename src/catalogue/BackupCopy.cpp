#include "catalogue/BackupCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Pauses that keep a long backup from starving the rest of the program.
constexpr auto kPauseBetweenChunks = std::chrono::milliseconds(1);
constexpr auto kPauseBetweenFiles = std::chrono::milliseconds(100);
constexpr int kTempNameAttempts = 100;

// Closes a descriptor on every path out of a copy.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int Close() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A new hidden file beside `target` whose name ends in ".part", so that
// nothing takes it for a recording.
int CreateTempBeside(const std::string& folder, const std::string& name, std::string* temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        *temp = folder + "/." + name + "." + std::to_string(::getpid()) + "-" +
                std::to_string(counter++) + ".part";
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(BackupFiles& files, int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = files.Write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

ssize_t ReadSome(int fd, char* data, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

struct CopyFailure {
    int code;
    const char* text;
};
constexpr CopyFailure kReadFailure{-1, kBackupReadError};
constexpr CopyFailure kCreateFailure{-2, kBackupCreateError};
constexpr CopyFailure kWriteFailure{-3, kBackupWriteError};

int Fail(const CopyFailure& failure, const std::string& temp, std::string* error) {
    if (!temp.empty()) ::unlink(temp.c_str());
    if (error) *error = failure.text;
    return failure.code;
}

}  // namespace

ssize_t BackupFiles::Write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

BackupFiles& SystemBackupFiles() {
    static BackupFiles files;
    return files;
}

std::string BackupFileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int CopyRecordingFile(const std::string& source, const std::string& folder,
                      const std::atomic<bool>& running, BackupFiles& files, std::string* error,
                      std::atomic<uint64_t>* bytes_done) {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return Fail(kReadFailure, "", error);
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::string name = BackupFileName(source);
    const std::string target = dir + "/" + name;
    if (SameFile(source, target)) return 0;

    std::string temp;
    Fd out(CreateTempBeside(dir, name, &temp));
    if (out.get() < 0) return Fail(kCreateFailure, "", error);
    std::vector<char> chunk(kBackupChunkBytes);
    uint64_t copied = 0;
    while (running.load()) {
        const ssize_t n = ReadSome(in.get(), chunk.data(), chunk.size());
        if (n < 0) return Fail(kReadFailure, temp, error);
        if (n == 0) break;
        if (!WriteAll(files, out.get(), chunk.data(), static_cast<size_t>(n)))
            return Fail(kWriteFailure, temp, error);
        copied += static_cast<uint64_t>(n);
        if (bytes_done) bytes_done->store(copied);
        std::this_thread::sleep_for(kPauseBetweenChunks);
    }
    if (!running.load()) return Fail({0, ""}, temp, nullptr);

    struct stat src {
    }, dst{};
    if (::fstat(in.get(), &src) != 0 || static_cast<uint64_t>(src.st_size) != copied)
        return Fail(kReadFailure, temp, error);
    // Space the file system only reserves at these points can still run out here.
    if (::fsync(out.get()) != 0 || ::fstat(out.get(), &dst) != 0 ||
        static_cast<uint64_t>(dst.st_size) != copied || out.Close() != 0)
        return Fail(kWriteFailure, temp, error);
    if (::rename(temp.c_str(), target.c_str()) != 0) return Fail(kCreateFailure, temp, error);
    return 0;
}

BackupCopy::BackupCopy(MessageTarget* dialog, BackupFiles& files)
    : dialog_(dialog), files_(files) {}

BackupCopy::~BackupCopy() {
    Cancel();
}

void BackupCopy::Prepare(std::vector<std::string> files, std::string destination) {
    file_list_ = std::move(files);
    destination_ = std::move(destination);
    total_ = static_cast<int>(file_list_.size());
    running_ = true;
    success_ = true;
    current_ = 0;
    bytes_done_ = 0;
    bytes_total_ = 0;
    std::lock_guard<std::mutex> lock(error_mutex_);
    error_text_.clear();
}

bool BackupCopy::Start() {
    if (worker_active_.load()) return false;
    Wait();
    worker_active_ = true;
    worker_ = std::thread(&BackupCopy::Run, this);
    return true;
}

void BackupCopy::Cancel() {
    running_ = false;
    Wait();
}

void BackupCopy::Wait() {
    if (worker_.joinable()) worker_.join();
}

std::string BackupCopy::ErrorText() const {
    std::lock_guard<std::mutex> lock(error_mutex_);
    return error_text_;
}

std::string BackupCopy::StatusText() const {
    const bool ended = !worker_active_.load() && !running_.load();
    if (ended) return success_.load() ? kBackupSuccessText : "copy error:" + ErrorText();
    const int current = current_.load();
    if (!running_.load() || current >= total_) return "";
    return "copying " + BackupFileName(file_list_[static_cast<size_t>(current)]) + " " +
           std::to_string(current + 1) + "/" + std::to_string(total_);
}

void BackupCopy::Run() {
    for (int i = 0; i < total_ && running_.load(); ++i) {
        const std::string& source = file_list_[static_cast<size_t>(i)];
        struct stat st {};
        bytes_total_ = ::stat(source.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
        bytes_done_ = 0;
        current_ = i;
        if (dialog_) dialog_->Post(WM_BACKUP_REFRESH);
        std::string error;
        if (CopyRecordingFile(source, destination_, running_, files_, &error, &bytes_done_) < 0) {
            {
                std::lock_guard<std::mutex> lock(error_mutex_);
                error_text_ = error;
            }
            Finish(false);
            return;
        }
        if (dialog_) dialog_->Post(WM_BACKUP_REFRESH);
        std::this_thread::sleep_for(kPauseBetweenFiles);
    }
    Finish(true);
}

void BackupCopy::Finish(bool success) {
    success_ = success;
    running_ = false;
    worker_active_ = false;
    if (dialog_) dialog_->Post(WM_BACKUP_REFRESH);
}
