/*
 * Builds a file under a temporary name and gives it its real name only once it is complete. The
 * first Write creates the temporary file in the destination's folder, later ones append to it, and
 * Commit syncs, closes and renames it, then syncs the folder. The object owns both the descriptor
 * and the temporary file; Discard gives up both and may be called repeatedly.
 */
#include "evidence/StagedFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kTempNameAttempts = 100;

std::string Cause(int code) {
    return std::strerror(code);
}

}  // namespace

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two, which an unsupported flag or system call gives, lead to the fallback; EEXIST
    // goes straight to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: a hard link fails when the name exists.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

void SyncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

StagedFile::StagedFile(std::string path, Replace replace)
    : path_(std::move(path)), replace_(replace) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      replace_(other.replace_),
      temp_(std::move(other.temp_)),
      fd_(other.fd_) {
    // A moved-from string may keep its text, and the old object's destructor would then unlink the
    // new owner's file.
    other.temp_.clear();
    other.fd_ = -1;
}

StagedFile::~StagedFile() {
    Discard();
}

bool StagedFile::Write(std::string_view bytes, std::string* error) {
    if (fd_ < 0) {
        static std::atomic<unsigned> counter{0};
        const std::filesystem::path target(path_);
        const std::string folder = target.parent_path().string();
        const std::string prefix = (folder.empty() ? "" : folder + "/") + "." +
                                   target.filename().string() + "." + std::to_string(::getpid()) +
                                   "-";
        // The counter is shared by all objects in the process, so a taken name can be a leftover
        // from an earlier process with the same number; the next one is tried. For /out/clip.avi
        // in process 42 the first name is /out/.clip.avi.42-0.part.
        for (int attempt = 0; attempt < kTempNameAttempts && fd_ < 0; ++attempt) {
            temp_ = prefix + std::to_string(counter++) + ".part";
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) {
            const int code = errno;
            temp_.clear();
            if (error) *error = path_ + ": cannot create the file: " + Cause(code);
            return false;
        }
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : ENOSPC;
            if (error) *error = path_ + ": cannot write the file: " + Cause(code);
            Discard();
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool StagedFile::Commit(std::string* error) {
    // Without an earlier Write, an empty one creates the file, so the commit yields an empty file.
    if (fd_ < 0 && !Write({}, error)) return false;
    const auto fail = [&](const char* what, int code) {
        if (error) *error = path_ + ": " + what + ": " + Cause(code);
        Discard();
        return false;
    };
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content.
    if (::fsync(fd_) != 0) return fail("cannot write the file", errno);
    const int fd = fd_;
    // Cleared before close, so that Discard inside `fail` does not close the same number twice.
    fd_ = -1;
    if (::close(fd) != 0) return fail("cannot write the file", errno);
    if (replace_ == Replace::kAllowed) {
        if (::rename(temp_.c_str(), path_.c_str()) != 0)
            return fail("cannot move into place", errno);
    } else if (const int code = RenameNoReplace(temp_, path_)) {
        if (code != EEXIST) return fail("cannot move into place", code);
        if (error) *error = path_ + ": exists already; not replaced";
        Discard();
        return false;
    }
    temp_.clear();
    SyncFolder(std::filesystem::path(path_).parent_path().string());
    return true;
}

void StagedFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         StagedFile::Replace replace, std::string* error) {
    StagedFile file(path, replace);
    // Commit must not follow a failed Write: with the descriptor gone, it would create and install
    // an empty file.
    return file.Write(bytes, error) && file.Commit(error);
}
