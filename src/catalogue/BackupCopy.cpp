/*
 * Copies a list of recordings into a backup folder on a worker thread and proves each new copy by
 * its SHA-256. Prepare sets up the job and Start launches Run, which passes each file through
 * CopyOne to CopyRecordingTo. A copy grows in a locked temporary file beside its target and is
 * moved into place once read back. CopyOne gathers checksums for FlushSums, and Finish publishes
 * the result. running_ is the stop flag polled throughout, mutex_ guards the counts and the error
 * text, and the file list must stay unchanged while the worker runs.
 */
#include "catalogue/BackupCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "evidence/Sha256.h"
#include "evidence/Sha256Sums.h"
#include "platform/WindowMessages.h"

namespace {

// Pauses that keep a long backup from starving the rest of the program.
constexpr auto kPauseBetweenChunks = std::chrono::milliseconds(1);
constexpr auto kPauseBetweenFiles = std::chrono::milliseconds(100);
constexpr int kTempNameAttempts = 100;
// A temporary file unlocked for this long belongs to a copy that was killed:
// a live copy locks its file the moment it creates it.
constexpr time_t kStalePartSeconds = 10;
constexpr char kPartSuffix[] = ".part";
// The checksum list is brought up to date at least this often during a long backup.
constexpr auto kSumsFlushInterval = std::chrono::seconds(2);

// Closes a descriptor on every path out of a copy.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Gives the result of close, because a write error can surface only there. Setting fd_ to -1
    // keeps the destructor from closing the number again after it may have been reused.
    int Close() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

// Device and inode also match when one file is reached through a link or another spelling of the
// path. If either file is missing the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// "/rec/a.avi" gives "/rec", "/a.avi" gives "/" and "a.avi" gives ".".
std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "/backup//" has become "/backup" here, while "/" keeps its one slash.
    return path;
}

// Creates the folder and the folders above it that are missing.
bool MakeFolders(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = ParentOf(folder);
    // The recursion climbs until it meets something that exists. "/" and "." are their own
    // parents, which ends it there at the latest.
    if (parent != folder && !MakeFolders(parent)) return false;
    // Another process may create the folder between the stat and this call, so EEXIST counts as
    // success.
    return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

// ".NAME.PID-COUNTER.part", the form CreateTempBeside gives.
bool IsOwnPartName(const std::string& name) {
    const size_t suffix_size = std::strlen(kPartSuffix);
    if (name.size() < suffix_size + 5 || name[0] != '.' ||
        name.compare(name.size() - suffix_size, std::string::npos, kPartSuffix) != 0)
        return false;
    // The name is read from its end, because NAME may itself hold dots, dashes and digits. In
    // ".a.avi.812-3.part" the walk takes "3", the dash and "812", then needs the dot before them.
    // That dot must not be the leading one, so ".812-3.part" does not match.
    size_t i = name.size() - suffix_size;
    auto digits_back = [&] {
        const size_t end = i;
        while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
        return i < end;
    };
    if (!digits_back() || i == 0 || name[--i] != '-') return false;
    return digits_back() && i > 1 && name[i - 1] == '.';
}

// A new hidden file in `folder` whose name ends in ".part", so that nothing
// takes it for a recording, locked for as long as this copy writes it.
int CreateTempBeside(const std::string& folder, const std::string& name, std::string* temp) {
    // The counter separates copies within this process and the process id separates processes.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        *temp = folder + "/." + name + "." + std::to_string(::getpid()) + "-" +
                std::to_string(counter++) + kPartSuffix;
        // O_EXCL refuses a name that exists instead of opening somebody's file; the loop then
        // tries the next counter value. The lock taken below belongs to this descriptor and ends
        // when it is closed, also when the process dies.
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// A write may take fewer bytes than asked, so the rest is offered again. A result of 0 counts as
// failure, since retrying it could go on forever.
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

// Reads exactly `size` bytes unless the file ends first.
ssize_t ReadFull(int fd, char* data, size_t size) {
    size_t done = 0;
    // SameBytes compares block by block, and a short read on one side alone would look like a
    // difference. A count below size therefore means that the file has ended.
    while (done < size) {
        const ssize_t n = ReadSome(fd, data + done, size - done);
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

enum class Compare { kSame, kDifferent, kStopped };

// Whether the regular file at `path` holds exactly the bytes of `source_fd`
// (read from its start); the source is left at its start again.
Compare SameBytes(int source_fd, const struct stat& source, const std::string& path,
                  const std::atomic<bool>& running, Sha256& hasher) {
    Fd other(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // A different size settles the question before any byte is read.
    if (other.get() < 0 || ::fstat(other.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != source.st_size)
        return Compare::kDifferent;
    std::vector<char> a(kBackupChunkBytes), b(kBackupChunkBytes);
    Compare result = Compare::kSame;
    for (;;) {
        if (!running.load()) {
            result = Compare::kStopped;
            break;
        }
        const ssize_t na = ReadFull(source_fd, a.data(), a.size());
        const ssize_t nb = ReadFull(other.get(), b.data(), b.size());
        // A read error on either side counts as a difference. The test for na < 0 must stand
        // before memcmp, where -1 would become a huge length.
        if (na != nb || na < 0 || std::memcmp(a.data(), b.data(), size_t(na)) != 0) {
            result = Compare::kDifferent;
            break;
        }
        if (na == 0) break;
        // Blocks are hashed once they are known to be equal, so after kSame the hasher has seen
        // the whole source and the caller needs no second read.
        hasher.Update(a.data(), static_cast<size_t>(na));
    }
    ::lseek(source_fd, 0, SEEK_SET);
    return result;
}

// lstat does not follow links, so even a link that points nowhere counts as existing.
bool Exists(const std::string& path, struct stat* st) {
    return ::lstat(path.c_str(), st) == 0;
}

// Moves the finished copy into place. Without `replace` an existing file is
// never overwritten, even one that appeared while the copy was written.
int MoveIntoPlace(const std::string& temp, const std::string& target, bool replace) {
    if (replace) return ::rename(temp.c_str(), target.c_str());
    // With RENAME_NOREPLACE the test for a taken name and the move are one step in the kernel.
    // Errors other than EINVAL and ENOSYS are final and go back to the caller in errno.
    const int moved =
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (moved == 0 || (errno != EINVAL && errno != ENOSYS)) return moved;
    // File systems without the flag: a hard link fails as well when the name
    // is taken; where links are not supported either, look before moving.
    if (::link(temp.c_str(), target.c_str()) == 0) return ::unlink(temp.c_str()), 0;
    if (errno == EEXIST) return -1;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        // The caller tells a taken name from other failures by errno, so this path has to report
        // it as the calls above do.
        errno = EEXIST;
        return -1;
    }
    return ::rename(temp.c_str(), target.c_str());
}

constexpr CopyResult kReadFailure{CopyOutcome::kFailed, -1, kBackupReadError};
constexpr CopyResult kCreateFailure{CopyOutcome::kFailed, -2, kBackupCreateError};
constexpr CopyResult kWriteFailure{CopyOutcome::kFailed, -3, kBackupWriteError};
constexpr CopyResult kVerifyFailure{CopyOutcome::kFailed, -4, kBackupVerifyError};

CopyResult Outcome(CopyOutcome outcome) {
    return {outcome, 0, ""};
}

// Used on the ways out between creating the temporary file and moving it, so that a failed or
// cancelled copy leaves no part file behind.
CopyResult Drop(const std::string& temp, const CopyResult& result) {
    ::unlink(temp.c_str());
    return result;
}

enum class ReadBack { kDone, kStopped, kFailed };

// The SHA-256 of a written file as the disk holds it: its pages are dropped
// from the cache first, so the bytes come from the disk, not from memory.
ReadBack HashWritten(const std::string& path, const std::atomic<bool>& running,
                     std::atomic<uint64_t>* bytes_done, std::string* hex) {
    // POSIX_FADV_DONTNEED does not drop pages that are still unwritten, so the file must have been
    // synced before this call, as CopyRecordingTo does. O_NOFOLLOW refuses a link put in the place
    // of the file.
    Fd in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0) return ReadBack::kFailed;
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 hasher;
    std::vector<char> chunk(kHashChunkBytes);
    uint64_t done = 0;
    for (;;) {
        if (!running.load()) return ReadBack::kStopped;
        const ssize_t n = ReadSome(in.get(), chunk.data(), chunk.size());
        if (n < 0) return ReadBack::kFailed;
        if (n == 0) break;
        hasher.Update(chunk.data(), static_cast<size_t>(n));
        done += static_cast<uint64_t>(n);
        if (bytes_done) bytes_done->store(done);
    }
    *hex = Sha256::Hex(hasher.Final());
    return ReadBack::kDone;
}

// Sets a flag for as long as the object lives.
class FlagWhile {
  public:
    // A null flag is allowed and does nothing. The destructor clears the flag on the early returns
    // of the read-back too.
    explicit FlagWhile(std::atomic<bool>* flag) : flag_(flag) {
        if (flag_) flag_->store(true);
    }
    ~FlagWhile() {
        if (flag_) flag_->store(false);
    }
    FlagWhile(const FlagWhile&) = delete;
    FlagWhile& operator=(const FlagWhile&) = delete;

  private:
    std::atomic<bool>* flag_;
};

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

// With root "/rec/" and destination "/backup", "/rec/cam1/a.avi" goes to "/backup/cam1/a.avi". A
// source outside the root, such as "/recs/a.avi", keeps only its name and goes to "/backup/a.avi";
// the slash at the end of prefix keeps "/recs" from matching "/rec".
std::string BackupTarget(const std::string& source, const std::string& source_root,
                         const std::string& destination) {
    const std::string root = WithoutTrailingSlashes(source_root);
    const std::string dest = WithoutTrailingSlashes(destination);
    const std::string prefix = root == "/" ? root : root + "/";
    std::string relative = BackupFileName(source);
    if (!root.empty() && source.size() > prefix.size() &&
        source.compare(0, prefix.size(), prefix) == 0) {
        const std::string rest = source.substr(prefix.size());
        // Scanned paths never climb; anything that does keeps only its name.
        const bool climbs = ("/" + rest + "/").find("/../") != std::string::npos;
        if (!climbs) relative = rest;
    }
    return (dest == "/" ? "" : dest) + "/" + relative;
}

int RemoveStaleBackupParts(const std::string& folder) {
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // CopyOne calls this before the target folder is made, so a folder that does not exist yet is
    // an ordinary case.
    if (dir_fd < 0) return 0;
    // On success the stream owns dir_fd and closedir closes it; only the failure branch may close
    // it directly.
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
        ::close(dir_fd);
        return 0;
    }
    // Names are collected first and removed after the scan, because readdir need not give a steady
    // result for entries that change under it.
    std::vector<std::string> stale;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsOwnPartName(name)) continue;
        // The lock attempt needs an open descriptor. It is closed at the end of each round, which
        // also releases a lock taken here.
        Fd part(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (part.get() < 0 || ::fstat(part.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            now - st.st_mtime < kStalePartSeconds)
            continue;
        // A copy that is still writing holds the lock.
        if (::flock(part.get(), LOCK_EX | LOCK_NB) == 0) stale.push_back(name);
    }
    int removed = 0;
    for (const std::string& name : stale)
        if (::unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
    ::closedir(dir);
    return removed;
}

// Ends with the target untouched unless the new copy was read back from disk and matched. A null
// questions keeps any differing file that is already there, and null bytes_done or check simply
// leaves out that report.
CopyResult CopyRecordingTo(const std::string& source, const std::string& target,
                           const std::atomic<bool>& running, BackupFiles& files,
                           BackupQuestions* questions, std::atomic<uint64_t>* bytes_done,
                           CopyCheck* check) {
    // Non-blocking, so that a pipe put in the recording's place cannot hold the copy.
    Fd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat src {};
    if (in.get() < 0 || ::fstat(in.get(), &src) != 0 || !S_ISREG(src.st_mode)) return kReadFailure;
    Sha256 source_hash;
    // Copying a file onto itself must be caught before anything is written. It counts as identical
    // and still yields a checksum for the list.
    if (SameFile(source, target)) {
        FileHash hash;
        std::atomic<bool> stop{false};
        if (HashFile(source, &hash, nullptr, &stop) != HashResult::kOk) return kReadFailure;
        if (check) check->sha256 = hash.hex;
        return Outcome(CopyOutcome::kIdentical);
    }
    const std::string dir = ParentOf(target);
    if (!MakeFolders(dir)) return kCreateFailure;

    bool replace = false;
    struct stat existing {};
    if (Exists(target, &existing)) {
        // Only a regular file may be replaced; a folder, a link or a device under that name ends
        // the copy.
        if (!S_ISREG(existing.st_mode)) return kCreateFailure;
        // An equal target is left alone and nothing is written, so running a backup again over the
        // same folder only reads those files.
        switch (SameBytes(in.get(), src, target, running, source_hash)) {
            case Compare::kSame:
                if (check) check->sha256 = Sha256::Hex(source_hash.Final());
                return Outcome(CopyOutcome::kIdentical);
            case Compare::kStopped:
                return Outcome(CopyOutcome::kCancelled);
            case Compare::kDifferent:
                source_hash.Final();  // the comparison may have hashed part of the source
                break;
        }
        const ReplaceAnswer answer =
            questions ? questions->AskReplace(target, running) : ReplaceAnswer::kKeep;
        if (answer == ReplaceAnswer::kKeep) return Outcome(CopyOutcome::kKept);
        // The stop flag may have been cleared while the question was open, so it is looked at
        // again even after a yes.
        if (answer == ReplaceAnswer::kCancel || !running.load())
            return Outcome(CopyOutcome::kCancelled);
        replace = true;
    }

    std::string temp;
    // The temporary file lies in the target's own folder, since a rename cannot cross file
    // systems.
    Fd out(CreateTempBeside(dir, BackupFileName(target), &temp));
    if (out.get() < 0) return kCreateFailure;
    std::vector<char> chunk(kBackupChunkBytes);
    uint64_t copied = 0;
    while (running.load()) {
        const ssize_t n = ReadSome(in.get(), chunk.data(), chunk.size());
        if (n < 0) return Drop(temp, kReadFailure);
        if (n == 0) break;
        // The hash covers the bytes as they were read. The later comparison with the disk
        // therefore tests the write as well as the storage.
        source_hash.Update(chunk.data(), static_cast<size_t>(n));
        if (!WriteAll(files, out.get(), chunk.data(), static_cast<size_t>(n)))
            return Drop(temp, kWriteFailure);
        copied += static_cast<uint64_t>(n);
        if (bytes_done) bytes_done->store(copied);
        std::this_thread::sleep_for(kPauseBetweenChunks);
    }
    // The loop ends at the end of the file or on a cleared flag; this tells the two apart before
    // the copy is taken as complete.
    if (!running.load()) return Drop(temp, Outcome(CopyOutcome::kCancelled));

    struct stat now {
    }, dst{};
    // A recording that is still growing, or was cut short, does not pass: with 1000 bytes copied
    // and a size of 1400 now, the copy is dropped as a read failure.
    if (::fstat(in.get(), &now) != 0 || static_cast<uint64_t>(now.st_size) != copied)
        return Drop(temp, kReadFailure);
    // Space the file system only reserves at these points can still run out here.
    if (::fsync(out.get()) != 0 || ::fstat(out.get(), &dst) != 0 ||
        static_cast<uint64_t>(dst.st_size) != copied || out.Close() != 0)
        return Drop(temp, kWriteFailure);

    // Nothing replaces anything before the copy on the disk is known to be the source.
    const std::string expected = Sha256::Hex(source_hash.Final());
    std::string written;
    {
        FlagWhile verifying(check ? &check->verifying : nullptr);
        // Progress runs twice over each new copy, once for writing and once for reading back. The
        // verifying flag tells StatusText which pass it is.
        if (bytes_done) bytes_done->store(0);
        switch (HashWritten(temp, running, bytes_done, &written)) {
            case ReadBack::kStopped:
                return Drop(temp, Outcome(CopyOutcome::kCancelled));
            case ReadBack::kFailed:
                return Drop(temp, kWriteFailure);
            case ReadBack::kDone:
                break;
        }
    }
    // The target has not been touched yet, so an older backup of that name survives a bad copy.
    if (written != expected) return Drop(temp, kVerifyFailure);
    if (check) check->sha256 = written;
    if (MoveIntoPlace(temp, target, replace) != 0) {
        // errno is saved because the unlink below may change it. On EEXIST the whole copy starts
        // over, and the file that appeared is then compared and, if it differs, asked about.
        const int error = errno;
        ::unlink(temp.c_str());
        // A file of that name appeared while this one was written: judged as above.
        if (error == EEXIST)
            return CopyRecordingTo(source, target, running, files, questions, bytes_done, check);
        return kCreateFailure;
    }
    return Outcome(replace ? CopyOutcome::kReplaced : CopyOutcome::kCopied);
}

BackupCopy::BackupCopy(MessageTarget* dialog, BackupFiles& files)
    : dialog_(dialog), files_(files) {}

// Destroying a std::thread that is still joinable ends the program, and the worker uses this
// object until it returns.
BackupCopy::~BackupCopy() {
    Cancel();
}

// Call this only while no worker runs, as Run reads the list and the folders without a lock.
// questions is kept as a pointer and used by the worker, so it must outlive the run.
void BackupCopy::Prepare(std::vector<std::string> files, std::string destination,
                         std::string source_root, BackupQuestions* questions) {
    file_list_ = std::move(files);
    destination_ = std::move(destination);
    source_root_ = std::move(source_root);
    questions_ = questions;
    total_ = static_cast<int>(file_list_.size());
    cleaned_folders_.clear();
    pending_sums_.clear();
    // Set here and not in Start, so a Cancel that comes between the two still holds: Run then
    // copies nothing and finishes as cancelled.
    running_ = true;
    success_ = true;
    current_ = 0;
    bytes_done_ = 0;
    bytes_total_ = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    error_text_.clear();
    counts_ = {};
}

bool BackupCopy::Start() {
    if (worker_active_.load()) return false;
    // A finished worker still has to be joined, because assigning to a joinable std::thread ends
    // the program.
    Wait();
    // Set before the thread exists, so a second Start or a status query sees the backup as active
    // at once.
    worker_active_ = true;
    worker_ = std::thread(&BackupCopy::Run, this);
    return true;
}

// Blocks until the worker has noticed the flag, which the copy loops test before each chunk. The
// worker must not call this, since it would wait for itself.
void BackupCopy::Cancel() {
    running_ = false;
    Wait();
}

void BackupCopy::Wait() {
    if (worker_.joinable()) worker_.join();
}

BackupCopy::Counts BackupCopy::GetCounts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

std::string BackupCopy::ErrorText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_text_;
}

std::string BackupCopy::StatusText() const {
    // Both flags must be down. After a cancel running_ is already false while the worker is still
    // cleaning up, and the text is empty until it has finished.
    const bool ended = !worker_active_.load() && !running_.load();
    if (ended) return success_.load() ? kBackupVerifiedText : "copy error:" + ErrorText();
    const int current = current_.load();
    if (!running_.load() || current >= total_) return "";
    // current_ counts from 0, so the second of three files reads "copying b.avi 2/3".
    return (check_.verifying.load() ? "verifying " : "copying ") +
           BackupFileName(file_list_[static_cast<size_t>(current)]) + " " +
           std::to_string(current + 1) + "/" + std::to_string(total_);
}

std::string BackupCopy::SummaryText() const {
    if (worker_active_.load()) return "";
    const Counts c = GetCounts();
    const std::pair<int, const char*> parts[] = {{c.copied, "copied"},
                                                 {c.replaced, "replaced"},
                                                 {c.identical, "already in the backup"},
                                                 {c.kept, "not copied"}};
    std::string text;
    for (const auto& [count, what] : parts) {
        // Counts of 0 are left out: three copied and one kept give "3 copied, 1 not copied".
        if (count == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(count) + " " + what;
    }
    return text;
}

void BackupCopy::Run() {
    // The chosen folder must exist; the folders below it are made as needed.
    struct stat st {};
    if (::stat(destination_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Finish(false, kBackupCreateError);
    sums_flushed_ = std::chrono::steady_clock::now();
    for (int i = 0; i < total_ && running_.load(); ++i) {
        if (!CopyOne(i)) return;
    }
    // This stands before the test for a cancel, so files finished by then are still entered in the
    // checksum list.
    if (!FlushSums()) return Finish(false, kBackupSumsError);
    if (!running_.load()) return Finish(false, kBackupCancelledText);
    const Counts counts = GetCounts();
    // A kept file makes the whole backup unsuccessful, because the folder then holds something
    // other than that recording.
    if (counts.kept > 0)
        return Finish(false, std::to_string(counts.kept) + " not copied: " + kBackupKeptText);
    const std::string missing = VerifyAll();
    if (!missing.empty()) return Finish(false, missing + " is missing from the backup folder");
    Finish(true);
}

// Copies file `index`; false when that ended the backup.
bool BackupCopy::CopyOne(int index) {
    const std::string& source = file_list_[static_cast<size_t>(index)];
    const std::string target = BackupTarget(source, source_root_, destination_);
    const std::string folder = ParentOf(target);
    // insert reports true only for a folder new to this run, so each folder is cleared of old part
    // files once and not for every file in it.
    if (cleaned_folders_.insert(folder).second) RemoveStaleBackupParts(folder);
    struct stat st {};
    // A source that cannot be examined shows a total of 0; the copy itself then decides whether it
    // failed.
    bytes_total_ = ::stat(source.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    bytes_done_ = 0;
    current_ = index;
    if (dialog_) dialog_->Post(winmsg::kBackupRefresh);
    // CopyRecordingTo leaves this field alone when, for example, a file is kept. Without the
    // clearing, the checksum of the file before would be listed for this target.
    check_.sha256.clear();
    const CopyResult result =
        CopyRecordingTo(source, target, running_, files_, questions_, &bytes_done_, &check_);
    if (!check_.sha256.empty()) pending_sums_.emplace_back(check_.sha256, target);
    {
        // The dialog reads these counts from its own thread through GetCounts.
        std::lock_guard<std::mutex> lock(mutex_);
        switch (result.outcome) {
            case CopyOutcome::kCopied:
                ++counts_.copied;
                break;
            case CopyOutcome::kReplaced:
                ++counts_.replaced;
                break;
            case CopyOutcome::kIdentical:
                ++counts_.identical;
                break;
            case CopyOutcome::kKept:
                ++counts_.kept;
                break;
            case CopyOutcome::kCancelled:
            case CopyOutcome::kFailed:
                break;
        }
    }
    // The files verified before a failure or a cancel keep their proof.
    if (result.outcome == CopyOutcome::kFailed) {
        FlushSums();
        Finish(false, result.error);
        return false;
    }
    if (result.outcome == CopyOutcome::kCancelled) {
        // A cancel given as the answer to a replace question arrives with the flag still set, so
        // it is cleared here for the whole backup.
        running_ = false;
        FlushSums();
        Finish(false, kBackupCancelledText);
        return false;
    }
    // The list is written only once the interval has passed, so many small files do not each
    // rewrite it. The last ones are written by Run after the loop.
    if (std::chrono::steady_clock::now() - sums_flushed_ >= kSumsFlushInterval && !FlushSums()) {
        Finish(false, kBackupSumsError);
        return false;
    }
    if (dialog_) dialog_->Post(winmsg::kBackupRefresh);
    // Files that were identical or kept wrote nothing, so they need no pause and a repeated backup
    // passes over them quickly.
    if (result.outcome == CopyOutcome::kCopied || result.outcome == CopyOutcome::kReplaced)
        std::this_thread::sleep_for(kPauseBetweenFiles);
    return true;
}

bool BackupCopy::FlushSums() {
    sums_flushed_ = std::chrono::steady_clock::now();
    if (pending_sums_.empty()) return true;
    // Names relative to the destination, as `sha256sum -c` run there reads them.
    const std::string dest = WithoutTrailingSlashes(destination_);
    const std::string prefix = dest == "/" ? dest : dest + "/";
    std::vector<SumEntry> entries;
    // With destination "/backup", "/backup/cam1/a.avi" is entered as "cam1/a.avi".
    for (const auto& [hex, target] : pending_sums_)
        if (target.compare(0, prefix.size(), prefix) == 0)
            entries.push_back({hex, target.substr(prefix.size())});
    std::string error;
    if (!ExtendSums(dest, entries, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    // Cleared only after the list was written; on failure the entries stay pending for a later
    // attempt.
    pending_sums_.clear();
    return true;
}

// The first listed recording that is not in the backup folder at its size, or "".
std::string BackupCopy::VerifyAll() const {
    // Catches copies that were removed or cut short after their own check, while later files were
    // being written. Sizes are enough here, as the bytes were compared when each file was handled.
    // A source that has gone since then is reported too.
    for (const std::string& source : file_list_) {
        const std::string target = BackupTarget(source, source_root_, destination_);
        struct stat s {
        }, t{};
        if (::stat(source.c_str(), &s) != 0 || ::stat(target.c_str(), &t) != 0 ||
            !S_ISREG(t.st_mode) || s.st_size != t.st_size)
            return BackupFileName(source);
    }
    return "";
}

// The error text and success_ are set before the two flags go down, because StatusText reads them
// once both are false. The message is posted last, so the dialog's refresh finds the final state.
void BackupCopy::Finish(bool success, const std::string& error) {
    if (!success) {
        std::lock_guard<std::mutex> lock(mutex_);
        error_text_ = error;
    }
    success_ = success;
    running_ = false;
    worker_active_ = false;
    if (dialog_) dialog_->Post(winmsg::kBackupRefresh);
}
