#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <thread>

#include "catalogue/BackupCopy.h"
#include "fixtures/TestSupport.h"
#include "platform/WindowMessages.h"

namespace fs = std::filesystem;

namespace {

// Refresh messages as the dialog would show them: each new status line.
class StatusLines : public MessageTarget {
  public:
    // BackupCopy takes its message target when constructed, so this can be set only afterwards,
    // and must be before Start() because Post reads through it.
    BackupCopy* copy = nullptr;
    // The message carries no text, so the line is read from the copy at that moment. Repeats of
    // the last line are dropped: several refreshes during one file leave a single "copying" line.
    // The lock covers the list because posts can come from the worker while a test reads.
    bool Post(uint32_t msg, WParam, LParam) override {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string line = copy->StatusText();
        if (msg == winmsg::kBackupRefresh && !line.empty() &&
            (lines.empty() || lines.back() != line))
            lines.push_back(line);
        return true;
    }
    // Goes the same way as Post, so a line is recorded however the message is delivered.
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
    // The limit covers the whole run, not one file, because the object lives across all of them.
    explicit FullDisk(size_t limit) : left_(limit) {}
    ssize_t Write(int fd, const void* data, size_t size) override {
        if (left_ == 0) {
            errno = ENOSPC;
            return -1;
        }
        // The write that reaches the limit is shortened, not refused, as a real disk may do. The
        // caller has to carry on with the remainder and meets ENOSPC only on its next call.
        const size_t n = std::min(size, left_);
        left_ -= n;
        return BackupFiles::Write(fd, data, n);
    }

  private:
    size_t left_;
};

// Makes a repeatable pattern: seed 1 gives 1, 8, 15 and so on, repeating after 256 bytes. Two
// different seeds below 256 differ at every position, so a mix-up of files shows in any part of
// them.
std::string Bytes(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

// Writes three recordings of size + 1, size + 2 and size + 3 bytes with different content; a size
// of 400000 makes the first one 400001 bytes long. Tests compute their limits and offsets from
// this.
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
    // Directory order is unspecified, so the names are sorted to allow comparing whole lists.
    // Hidden files are listed too, which is how a leftover temporary file would show up.
    std::sort(names.begin(), names.end());
    return names;
}

// Answers every question the same way and counts them.
class Answers : public BackupQuestions {
  public:
    explicit Answers(ReplaceAnswer answer) : answer_(answer) {}
    // The flag is left unread because the answer is there at once. Recording the target lets a
    // test check which files were asked about, not just how many.
    ReplaceAnswer AskReplace(const std::string& target, const std::atomic<bool>&) override {
        asked.push_back(target);
        return answer_;
    }
    std::vector<std::string> asked;

  private:
    ReplaceAnswer answer_;
};

// Holds copies of everything a test looks at, since the BackupCopy and its status target are gone
// once Backup() returns.
struct BackupRun {
    std::vector<std::string> lines;
    bool success;
    BackupCopy::Counts counts;
    std::string summary;
};

// By default it uses the real file system, no root folder and nobody to ask. Start() is expected
// to succeed even for backups that then fail; such errors appear in `success` and the last status
// line.
BackupRun Backup(const std::vector<std::string>& files, const fs::path& to,
                 BackupFiles& io = SystemBackupFiles(), const std::string& root = {},
                 BackupQuestions* questions = nullptr) {
    // Declared before the copy so that it is destroyed after it; the copy keeps a pointer to it.
    StatusLines status;
    BackupCopy copy(&status, io);
    status.copy = &copy;
    copy.Prepare(files, to.string(), root, questions);
    EXPECT_TRUE(copy.Start());
    copy.Wait();
    return {status.Lines(), copy.Success(), copy.GetCounts(), copy.SummaryText()};
}

// Every file below a folder, as paths relative to it.
std::vector<std::string> TreeFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder));
    std::sort(names.begin(), names.end());
    return names;
}

// "" when `sha256sum -c` passes in the folder, else what it printed.
std::string SumsCheck(const fs::path& folder) {
    std::string out;
    // Runs inside the folder because the list names files relative to it. --strict makes a badly
    // formed line fail as well, and the redirect puts the tool's complaints into the returned
    // text.
    const int status = testsupport::RunCommand(
        "cd '" + folder.string() + "' && sha256sum --strict -c SHA256SUMS 2>&1", &out);
    return status == 0 ? "" : out;
}

// Moves both access and modification time back, so that a file looks as if it was last touched
// that long ago.
void SetAgeSeconds(const fs::path& path, int seconds) {
    const timespec times[2] = {{std::time(nullptr) - seconds, 0},
                               {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(BackupCopy, CopiesEveryFileWithItsStatusLines) {
    testsupport::TempDir dir;
    const auto sources = MakeSources(dir, 250000);
    fs::create_directories(dir / "out");
    const BackupRun run = Backup(sources, dir / "out");
    EXPECT_TRUE(run.success);
    // The whole list is compared, so an extra line, a missing one or a changed order fails, not
    // only a wrong text.
    EXPECT_EQ(run.lines, (std::vector<std::string>{"copying 20150314081502_0000_01.avi 1/3",
                                                   "copying 20150314081502_0000_02.avi 2/3",
                                                   "copying 20150314081502_0000_03.avi 3/3",
                                                   kBackupVerifiedText}));
    ASSERT_EQ(FolderNames(dir / "out").size(), 4u);  // and SHA256SUMS
    for (const auto& source : sources)
        EXPECT_EQ(testsupport::ReadFile(dir / "out" / fs::path(source).filename()),
                  testsupport::ReadFile(source));
}

TEST(BackupCopy, ADeletedSourceEndsTheBackup) {
    testsupport::TempDir dir;
    const auto sources = MakeSources(dir, 1000);
    // With the second of three sources gone, the first copy stays and the third is never
    // attempted.
    fs::remove(sources[1]);
    fs::create_directories(dir / "out");
    const BackupRun run = Backup(sources, dir / "out");
    EXPECT_FALSE(run.success);
    EXPECT_EQ(run.lines.back(), "copy error:read error,source file is not exist");
    // The copy made before the failure is listed with its hash.
    EXPECT_EQ(FolderNames(dir / "out"),
              (std::vector<std::string>{"20150314081502_0000_01.avi", "SHA256SUMS"}));
    EXPECT_EQ(SumsCheck(dir / "out"), "");
}

TEST(BackupCopy, TheRecordingsOwnFolderCopiesNothing) {
    testsupport::TempDir dir;
    const auto sources = MakeSources(dir, 1000);
    const std::string before = testsupport::ReadFile(sources[0]);
    // The trailing slash makes the destination differ as text from the sources' folder, which must
    // still be recognised as the same place. The list is written there all the same.
    const BackupRun run = Backup(sources, dir / "rec/");
    EXPECT_TRUE(run.success);
    EXPECT_EQ(run.lines.back(), kBackupVerifiedText);
    EXPECT_EQ(FolderNames(dir / "rec").size(), 4u);  // and SHA256SUMS
    EXPECT_EQ(SumsCheck(dir / "rec"), "");
    EXPECT_EQ(testsupport::ReadFile(sources[0]), before);
}

TEST(BackupCopy, AMissingDestinationFolderIsACreateError) {
    testsupport::TempDir dir;
    // The destination itself must exist beforehand; only folders below it are created, as the
    // two-vehicle test shows.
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
    // The first file has 400001 bytes, which leaves 250000 for the second one of 400002, so the
    // disk fills in the middle of it.
    FullDisk disk(400001 + 250000);  // room for file 1 and part of file 2
    // Without this answer the different file would be kept and the second copy would never begin.
    Answers replace(ReplaceAnswer::kReplace);
    const BackupRun run = Backup(sources, dir / "out", disk, "", &replace);
    EXPECT_FALSE(run.success);
    EXPECT_EQ(run.lines.back(), "copy error:write error,Disk space maybe  not enough");
    // The second name is the earlier file, still in place. A temporary file would appear as an
    // extra entry.
    EXPECT_EQ(FolderNames(dir / "out"),
              (std::vector<std::string>{"20150314081502_0000_01.avi", "20150314081502_0000_02.avi",
                                        "SHA256SUMS"}));
    EXPECT_EQ(testsupport::ReadFile(earlier), "earlier good copy");
}

TEST(BackupCopy, ARealFullFileSystemLeavesNoPartialFile) {
    testsupport::TempDir dir;
    const auto sources = MakeSources(dir, 700000);
    const auto mnt = dir / "small";
    fs::create_directories(mnt);
    // Mounting needs privileges the test run may lack, hence the skip. One MiB is 1048576 bytes:
    // the first file of 700001 fits and the second does not.
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    const BackupRun run = Backup(sources, mnt);
    EXPECT_EQ(run.lines.back(), "copy error:write error,Disk space maybe  not enough");
    // Names are collected before the unmount, which takes the files away, and compared after it,
    // so that a mismatch cannot leave the mount in place.
    const auto names = FolderNames(mnt);
    ::umount(mnt.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"20150314081502_0000_01.avi", "SHA256SUMS"}));
}

TEST(BackupCopy, CancelStopsWithinAChunkAndKeepsTheEarlierCopy) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "rec");
    fs::create_directories(dir / "out");
    const auto big = dir / "rec/20150314081502_0000.kvr";
    testsupport::WriteFile(big, Bytes(64 << 20, 3));  // 656 chunks, at least 1 ms each
    testsupport::WriteFile(dir / "out/20150314081502_0000.kvr", "earlier good copy");
    // No message target is given; the test reads progress and status from the object instead.
    BackupCopy copy(nullptr);
    Answers replace(ReplaceAnswer::kReplace);
    copy.Prepare({big.string()}, (dir / "out").string(), "", &replace);
    ASSERT_TRUE(copy.Start());
    while (copy.BytesDone() < 3 * kBackupChunkBytes) std::this_thread::yield();
    const auto cancelled_at = std::chrono::steady_clock::now();
    // Cancel() has to return with the worker already ended, which the time limit and the
    // WorkerActive check establish together. The wait above makes sure it lands in the middle of
    // the copy, not before the first byte.
    copy.Cancel();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::milliseconds(500));
    EXPECT_FALSE(copy.WorkerActive());
    // A cancelled backup is no success: the recording is not in the backup.
    EXPECT_FALSE(copy.Success());
    EXPECT_EQ(copy.StatusText(), std::string("copy error:") + kBackupCancelledText);
    EXPECT_LT(copy.BytesDone(), 64u << 20);
    // No SHA256SUMS either, because no file was completed.
    EXPECT_EQ(FolderNames(dir / "out"), (std::vector<std::string>{"20150314081502_0000.kvr"}));
    EXPECT_EQ(testsupport::ReadFile(dir / "out/20150314081502_0000.kvr"), "earlier good copy");
}

// Two vehicles' disks hold recordings of the same names: each keeps its place
// below the scanned folder, and nothing overwrites anything.
TEST(BackupCopy, SameNamesInTwoFoldersKeepTheirPlaces) {
    testsupport::TempDir dir;
    const std::string name = "20150314081502_0000.kvr";
    const auto a = dir / "disks/car1/20150314" / name;
    const auto b = dir / "disks/car2/20150314" / name;
    fs::create_directories(a.parent_path());
    fs::create_directories(b.parent_path());
    // Equal sizes with different content, so a mix-up of the two could not be noticed by size.
    testsupport::WriteFile(a, Bytes(300000, 1));
    testsupport::WriteFile(b, Bytes(300000, 2));
    fs::create_directories(dir / "out");
    // The root is cut from each source path: disks/car1/20150314/… becomes out/car1/20150314/…,
    // with the folders in between created on the way.
    const BackupRun run = Backup({a.string(), b.string()}, dir / "out", SystemBackupFiles(),
                                 (dir / "disks/").string());
    EXPECT_TRUE(run.success);
    EXPECT_EQ(run.lines.back(), kBackupVerifiedText);
    EXPECT_EQ(
        TreeFiles(dir / "out"),
        (std::vector<std::string>{"SHA256SUMS", "car1/20150314/" + name, "car2/20150314/" + name}));
    EXPECT_EQ(SumsCheck(dir / "out"), "");
    EXPECT_EQ(testsupport::ReadFile(dir / "out/car1/20150314" / name), testsupport::ReadFile(a));
    EXPECT_EQ(testsupport::ReadFile(dir / "out/car2/20150314" / name), testsupport::ReadFile(b));
    EXPECT_EQ(run.counts.copied, 2);
}

// A second backup into the same folder: identical files are skipped and
// counted; a different file of a recording's name is replaced only when the
// user says so, and a backup that leaves one out does not report success.
TEST(BackupCopy, ExistingFilesAreSkippedWhenIdenticalAndReplacedOnlyWhenAsked) {
    testsupport::TempDir dir;
    const auto sources = MakeSources(dir, 200000);
    const std::string root = (dir / "rec").string();
    fs::create_directories(dir / "out");
    ASSERT_TRUE(Backup(sources, dir / "out", SystemBackupFiles(), root).success);
    const auto other = dir / "out" / fs::path(sources[2]).filename();
    // Stands for a foreign file under the third recording's name, while the first two stay
    // identical to their sources.
    testsupport::WriteFile(other, "another vehicle's recording");

    struct Case {
        const char* what;
        ReplaceAnswer answer;
        bool success;
        int identical, replaced, kept;
        std::string other_holds;
    };
    const std::string source_bytes = testsupport::ReadFile(sources[2]);
    // Both rows skip the same two identical files; only the answer about the third decides between
    // kept and replaced. Keeping it makes the run unsuccessful, since that recording is then not
    // in the backup.
    const Case cases[] = {
        {"kept", ReplaceAnswer::kKeep, false, 2, 0, 1, "another vehicle's recording"},
        {"replaced", ReplaceAnswer::kReplace, true, 2, 1, 0, source_bytes},
    };
    for (const Case& c : cases) {
        Answers answers(c.answer);
        const BackupRun run = Backup(sources, dir / "out", SystemBackupFiles(), root, &answers);
        EXPECT_EQ(run.success, c.success) << c.what;
        // Exactly one question, for the differing file: identical ones are skipped without asking.
        EXPECT_EQ(answers.asked, std::vector<std::string>{other.string()}) << c.what;
        EXPECT_EQ(run.counts.identical, c.identical) << c.what;
        EXPECT_EQ(run.counts.replaced, c.replaced) << c.what;
        EXPECT_EQ(run.counts.kept, c.kept) << c.what;
        EXPECT_EQ(run.counts.copied, 0) << c.what;
        EXPECT_EQ(testsupport::ReadFile(other), c.other_holds) << c.what;
        if (!c.success) {
            EXPECT_NE(run.lines.back(), kBackupVerifiedText);
            EXPECT_EQ(run.lines.back().rfind("copy error:", 0), 0u) << run.lines.back();
            EXPECT_EQ(run.summary, "2 already in the backup, 1 not copied");
        }
        // Puts the foreign content back after the replacing run, so that every run, including the
        // one after the loop, starts from a differing file.
        testsupport::WriteFile(other, "another vehicle's recording");
    }
    // Without anyone to ask, a different file is never replaced.
    const BackupRun unasked = Backup(sources, dir / "out", SystemBackupFiles(), root);
    EXPECT_FALSE(unasked.success);
    EXPECT_EQ(testsupport::ReadFile(other), "another vehicle's recording");
}

// Writes that the disk takes but stores wrongly: one byte of the second file
// comes out changed.
class CorruptingDisk : public BackupFiles {
  public:
    ssize_t Write(int fd, const void* data, size_t size) override {
        // Works on its own copy, so the caller's buffer keeps the true bytes and the damage exists
        // on disk alone. Flipping one bit guarantees that the stored byte differs.
        std::string bytes(static_cast<const char*>(data), size);
        if (written_ < corrupt_at_ && written_ + size > corrupt_at_)
            bytes[corrupt_at_ - written_] ^= 0x10;
        written_ += size;
        return BackupFiles::Write(fd, bytes.data(), bytes.size());
    }
    // Counts bytes over the whole run, across files. At 0 nothing is changed, because no write can
    // start before it.
    size_t corrupt_at_ = 0;

  private:
    size_t written_ = 0;
};

// Every copy is read back before it replaces anything: a copy that does not
// match its source fails the backup and leaves the earlier copy and no part
// file; the status line shows the read-back; SHA256SUMS lists what was
// verified, is extended by later backups, and passes `sha256sum -c`.
TEST(BackupCopy, CopiesAreReadBackAndListedInSha256Sums) {
    testsupport::TempDir dir;
    const auto sources = MakeSources(dir, 400000);
    fs::create_directories(dir / "out");
    const auto earlier = dir / "out" / fs::path(sources[1]).filename();
    testsupport::WriteFile(earlier, "earlier good copy");
    CorruptingDisk disk;
    // The first file takes positions 0 to 400000, so this is byte 123456 of the second, counted
    // from 0.
    disk.corrupt_at_ = 400001 + 123456;  // inside the second file
    Answers replace(ReplaceAnswer::kReplace);
    const BackupRun bad = Backup(sources, dir / "out", disk, "", &replace);
    EXPECT_FALSE(bad.success);
    EXPECT_EQ(bad.lines.back(), std::string("copy error:") + kBackupVerifyError);
    EXPECT_EQ(testsupport::ReadFile(earlier), "earlier good copy");
    EXPECT_EQ(FolderNames(dir / "out"),
              (std::vector<std::string>{"20150314081502_0000_01.avi", "20150314081502_0000_02.avi",
                                        "SHA256SUMS"}));
    // The file that failed its read-back must not be listed, though an earlier copy of that name
    // is in the folder.
    EXPECT_EQ(testsupport::ReadFile(dir / "out/SHA256SUMS").find("_02.avi"), std::string::npos);
    EXPECT_EQ(SumsCheck(dir / "out"), "");

    // A large file: the read-back is shown while it runs.
    const auto big = dir / "rec/20150314081600_0000_01.avi";
    testsupport::WriteFile(big, Bytes(24 << 20, 9));
    fs::remove(earlier);
    BackupCopy copy(nullptr);
    // The first recording is left out on purpose: its entry from the failed run must survive in
    // the list that this run extends.
    copy.Prepare({sources[1], sources[2], big.string()}, (dir / "out").string(), "", &replace);
    ASSERT_TRUE(copy.Start());
    std::set<std::string> seen;
    while (copy.WorkerActive()) {
        // Keeps only the first word of each status, "copying" or "verifying". The 24 MiB file
        // makes both phases long enough for polling every 200 microseconds to catch them.
        seen.insert(copy.StatusText().substr(0, copy.StatusText().find(' ')));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    copy.Wait();
    EXPECT_TRUE(copy.Success()) << copy.StatusText();
    EXPECT_EQ(copy.StatusText(), kBackupVerifiedText);
    EXPECT_TRUE(seen.count("copying") && seen.count("verifying"));
    EXPECT_EQ(SumsCheck(dir / "out"), "");
    std::string listed;
    // A line holds 64 hash digits and two separator characters before the name, so the names begin
    // at column 67.
    testsupport::RunCommand("cut -c67- '" + (dir / "out/SHA256SUMS").string() + "' | sort",
                            &listed);
    EXPECT_EQ(listed,
              "20150314081502_0000_01.avi\n20150314081502_0000_02.avi\n"
              "20150314081502_0000_03.avi\n20150314081600_0000_01.avi\n");
}

// A backup killed while it writes leaves its hidden temporary file; the next
// backup into that folder removes it, but never one a running copy holds.
TEST(BackupCopy, TheNextBackupRemovesTheTemporaryFileOfAKilledOne) {
    testsupport::TempDir dir;
    const auto big = dir / "rec/20150314081502_0000.kvr";
    fs::create_directories(dir / "rec");
    fs::create_directories(dir / "out");
    testsupport::WriteFile(big, Bytes(64 << 20, 5));
    const std::string tool = (testsupport::BuildDir() / "varrow-tool").string();
    // The copy runs in a child process because SIGKILL has to end it without any cleanup, which
    // cannot be done to the test itself.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(tool.c_str(), tool.c_str(), "backup", (dir / "rec").c_str(), "--to",
                (dir / "out").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Looks at the folder afresh on each call, as the file appears while the child is running.
    auto parts = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir / "out"))
            if (entry.path().extension() == ".part") found.push_back(entry.path());
        return found;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waiting for four chunks proves that the child is in the middle of writing. The deadline
    // turns a child that never starts copying into a failure instead of an endless loop.
    while (parts().empty() || fs::file_size(parts().front()) < 4 * kBackupChunkBytes) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the backup wrote nothing";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    // Waiting for the child's end also means its descriptors are closed and its locks released
    // before the next backup looks at the file.
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto left = parts();
    // The interrupted copy must have left exactly one temporary file; otherwise there would be
    // nothing to clean up below.
    ASSERT_EQ(left.size(), 1u);
    SetAgeSeconds(left.front(), 60);
    // A copy of another process that still runs: its file is locked.
    const auto live = dir / "out/.20150313000000_0000.kvr.1-0.part";
    testsupport::WriteFile(live, "being written");
    // Both leftovers are given the same age, so only the lock distinguishes the running copy's
    // file from the dead one's.
    SetAgeSeconds(live, 60);
    // flock belongs to this one opening of the file, so it holds against another open even within
    // this process, and a read-only descriptor is enough. It stays open until the backup has been
    // checked.
    const int live_fd = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(live_fd, LOCK_EX), 0);

    const BackupRun run =
        Backup({big.string()}, dir / "out", SystemBackupFiles(), (dir / "rec").string());
    EXPECT_TRUE(run.success);
    EXPECT_FALSE(fs::exists(left.front()));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(testsupport::ReadFile(dir / "out" / big.filename()), testsupport::ReadFile(big));
    ::close(live_fd);
}
