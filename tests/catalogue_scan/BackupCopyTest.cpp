#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "catalogue/BackupCopy.h"
#include "fixtures/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Refresh messages as the dialog would show them: each new status line.
class StatusLines : public MessageTarget {
  public:
    BackupCopy* copy = nullptr;
    bool Post(uint32_t msg, WParam, LParam) override {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string line = copy->StatusText();
        if (msg == WM_BACKUP_REFRESH && !line.empty() && (lines.empty() || lines.back() != line))
            lines.push_back(line);
        return true;
    }
    MessageResult Send(uint32_t msg, WParam w, LParam l) override { return Post(msg, w, l); }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
};

// Fails every write once `limit` bytes have been written, as a full disk does.
class FullDisk : public BackupFiles {
  public:
    explicit FullDisk(size_t limit) : left_(limit) {}
    ssize_t Write(int fd, const void* data, size_t size) override {
        if (left_ == 0) {
            errno = ENOSPC;
            return -1;
        }
        const size_t n = std::min(size, left_);
        left_ -= n;
        return BackupFiles::Write(fd, data, n);
    }

  private:
    size_t left_;
};

std::string Bytes(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

std::vector<std::string> MakeSources(const testsupport::TempDir& dir, size_t size) {
    fs::create_directories(dir / "rec");
    std::vector<std::string> paths;
    for (int i = 1; i <= 3; ++i) {
        const auto path = dir / "rec" / ("20150314081502_0000_0" + std::to_string(i) + ".avi");
        testsupport::WriteFile(path, Bytes(size + static_cast<size_t>(i), static_cast<char>(i)));
        paths.push_back(path.string());
    }
    return paths;
}

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct BackupRun {
    std::vector<std::string> lines;
    bool success;
};

BackupRun Backup(const std::vector<std::string>& files, const fs::path& to,
                 BackupFiles& io = SystemBackupFiles()) {
    StatusLines status;
    BackupCopy copy(&status, io);
    status.copy = &copy;
    copy.Prepare(files, to.string());
    EXPECT_TRUE(copy.Start());
    copy.Wait();
    return {status.Lines(), copy.Success()};
}

}  // namespace

TEST(BackupCopy, CopiesEveryFileWithItsStatusLines) {
    testsupport::TempDir dir;
    const auto sources = MakeSources(dir, 250000);
    fs::create_directories(dir / "out");
    const BackupRun run = Backup(sources, dir / "out");
    EXPECT_TRUE(run.success);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"copying 20150314081502_0000_01.avi 1/3",
                                                   "copying 20150314081502_0000_02.avi 2/3",
                                                   "copying 20150314081502_0000_03.avi 3/3",
                                                   "back up success"}));
    ASSERT_EQ(FolderNames(dir / "out").size(), 3u);
    for (const auto& source : sources)
        EXPECT_EQ(testsupport::ReadFile(dir / "out" / fs::path(source).filename()),
                  testsupport::ReadFile(source));
}

TEST(BackupCopy, ADeletedSourceEndsTheBackup) {
    testsupport::TempDir dir;
    const auto sources = MakeSources(dir, 1000);
    fs::remove(sources[1]);
    fs::create_directories(dir / "out");
    const BackupRun run = Backup(sources, dir / "out");
    EXPECT_FALSE(run.success);
    EXPECT_EQ(run.lines.back(), "copy error:read error,source file is not exist");
    EXPECT_EQ(FolderNames(dir / "out"), (std::vector<std::string>{"20150314081502_0000_01.avi"}));
}

TEST(BackupCopy, TheRecordingsOwnFolderCopiesNothing) {
    testsupport::TempDir dir;
    const auto sources = MakeSources(dir, 1000);
    const std::string before = testsupport::ReadFile(sources[0]);
    const BackupRun run = Backup(sources, dir / "rec/");
    EXPECT_TRUE(run.success);
    EXPECT_EQ(run.lines.back(), "back up success");
    EXPECT_EQ(FolderNames(dir / "rec").size(), 3u);
    EXPECT_EQ(testsupport::ReadFile(sources[0]), before);
}

TEST(BackupCopy, AMissingDestinationFolderIsACreateError) {
    testsupport::TempDir dir;
    const BackupRun run = Backup(MakeSources(dir, 10), dir / "absent");
    EXPECT_FALSE(run.success);
    EXPECT_EQ(run.lines.back(), "copy error:create file error,please check dist dir");
}

TEST(BackupCopy, AFullDiskLeavesNoPartialFileAndKeepsTheEarlierCopy) {
    testsupport::TempDir dir;
    const auto sources = MakeSources(dir, 400000);
    fs::create_directories(dir / "out");
    const auto earlier = dir / "out" / fs::path(sources[1]).filename();
    testsupport::WriteFile(earlier, "earlier good copy");
    FullDisk disk(400001 + 250000);  // room for file 1 and part of file 2
    const BackupRun run = Backup(sources, dir / "out", disk);
    EXPECT_FALSE(run.success);
    EXPECT_EQ(run.lines.back(), "copy error:write error,Disk space maybe  not enough");
    EXPECT_EQ(FolderNames(dir / "out"), (std::vector<std::string>{"20150314081502_0000_01.avi",
                                                                  "20150314081502_0000_02.avi"}));
    EXPECT_EQ(testsupport::ReadFile(earlier), "earlier good copy");
}

TEST(BackupCopy, ARealFullFileSystemLeavesNoPartialFile) {
    testsupport::TempDir dir;
    const auto sources = MakeSources(dir, 700000);
    const auto mnt = dir / "small";
    fs::create_directories(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    const BackupRun run = Backup(sources, mnt);
    EXPECT_EQ(run.lines.back(), "copy error:write error,Disk space maybe  not enough");
    const auto names = FolderNames(mnt);
    ::umount(mnt.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"20150314081502_0000_01.avi"}));
}

TEST(BackupCopy, CancelStopsWithinAChunkAndKeepsTheEarlierCopy) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "rec");
    fs::create_directories(dir / "out");
    const auto big = dir / "rec/20150314081502_0000.kvr";
    testsupport::WriteFile(big, Bytes(64 << 20, 3));  // 656 chunks, at least 1 ms each
    testsupport::WriteFile(dir / "out/20150314081502_0000.kvr", "earlier good copy");
    BackupCopy copy(nullptr);
    copy.Prepare({big.string()}, (dir / "out").string());
    ASSERT_TRUE(copy.Start());
    while (copy.BytesDone() < 3 * kBackupChunkBytes) std::this_thread::yield();
    const auto cancelled_at = std::chrono::steady_clock::now();
    copy.Cancel();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::milliseconds(500));
    EXPECT_FALSE(copy.WorkerActive());
    EXPECT_LT(copy.BytesDone(), 64u << 20);
    EXPECT_EQ(FolderNames(dir / "out"), (std::vector<std::string>{"20150314081502_0000.kvr"}));
    EXPECT_EQ(testsupport::ReadFile(dir / "out/20150314081502_0000.kvr"), "earlier good copy");
}
