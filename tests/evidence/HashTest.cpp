/*
 * Checks the hashing code against the system's sha256sum, which serves as the independent
 * reference, and then the verify command and VerifyJob built around SHA256SUMS lists. The tests
 * write files of known bytes, list their digests with ExtendSums, and then verify the folder
 * intact, damaged or with a hand-written list. Sha256sumOf and SumsCheck need sha256sum and a
 * shell on the machine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EvidenceTestSupport.h"
#include "evidence/Sha256.h"
#include "evidence/Sha256Sums.h"
#include "evidence/VerifyJob.h"
#include "fixtures/TestSupport.h"

namespace {

using namespace evidencetest;
namespace fs = std::filesystem;

// Bytes that are not all alike, so a hash of a wrong range cannot match.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // An xorshift generator with a fixed seed, so a size gives the same bytes on each run and a
    // shorter pattern is a prefix of a longer one. The seed must not be zero, since zero shifted
    // and xored stays zero.
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

std::string Sha256sumOf(const fs::path& file) {
    std::string out;
    EXPECT_EQ(testsupport::RunCommand("sha256sum " + Quote(file), &out), 0);
    // The first 64 characters are the hex digest. sha256sum puts a backslash in front when it has
    // to escape the name, which would shift this cut, so pass names without backslashes or line
    // breaks.
    return out.substr(0, 64);
}

std::string SumsCheck(const fs::path& folder) {
    std::string out;
    // The names in the list are relative to the folder, hence the cd. Without --strict a badly
    // formed line would bring a warning but not a failing exit status. The result is empty on
    // success, so a failed comparison prints what sha256sum said.
    const int status = testsupport::RunCommand(
        "cd " + Quote(folder) + " && sha256sum --strict -c SHA256SUMS 2>&1", &out);
    return status == 0 ? "" : out;
}

}  // namespace

// The hasher agrees with sha256sum on sizes around its chunk boundaries and
// with the published vectors.
TEST(Hash, FileDigestsMatchSha256sum) {
    EXPECT_EQ(Sha256::HexOf("", 0),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::HexOf("abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    testsupport::TempDir dir;
    // No bytes, one byte, one short of a chunk, exactly one chunk, and three chunks with a
    // remainder of 5 bytes.
    for (size_t size : {size_t{0}, size_t{1}, kHashChunkBytes - 1, kHashChunkBytes,
                        3 * kHashChunkBytes + 5}) {
        SCOPED_TRACE(size);
        const fs::path file = dir / ("f" + std::to_string(size));
        testsupport::WriteFile(file, Pattern(size));
        FileHash hash;
        std::string error;
        // Starts at zero so that the check below also holds for the empty file if no progress is
        // reported for it.
        uint64_t last_progress = 0;
        ASSERT_EQ(HashFile(file.string(), &hash, &error, nullptr,
                           [&](uint64_t done) { last_progress = done; }),
                  HashResult::kOk)
            << error;
        EXPECT_EQ(hash.hex, Sha256sumOf(file));
        EXPECT_EQ(hash.size, size);
        EXPECT_EQ(last_progress, size);
    }
    FileHash hash;
    std::string error;
    // An absent file has a result of its own, apart from one that exists but cannot be hashed,
    // such as the directory and the FIFO below.
    EXPECT_EQ(HashFile((dir / "absent").string(), &hash, &error), HashResult::kMissing);
    EXPECT_NE(error.find("absent"), std::string::npos);
    EXPECT_EQ(HashFile(dir.path().string(), &hash, &error), HashResult::kUnreadable);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // hasher that opened it plainly would hang the test.
    const fs::path fifo = dir / "fifo.kvr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(HashFile(fifo.string(), &hash, &error), HashResult::kUnreadable);  // not blocked
}

// Lists written and extended here pass `sha256sum -c`, names that need
// escaping included, and read back the same.
TEST(Hash, SumsListsAreWhatSha256sumReads) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "20260314");
    const std::vector<std::string> names = {"20260314081500_1000.kvr", "20260314/clip 1.avi",
                                            "back\\slash.csv", "line\nfeed.gpx", "cr\rname.json"};
    std::vector<SumEntry> entries;
    for (const std::string& name : names) {
        // The names differ in length, so the contents do too (123 bytes for the first, 119 for the
        // second), and digests attached to the wrong names would be noticed.
        const std::string bytes = Pattern(100 + name.size());
        testsupport::WriteFile(dir / name, bytes);
        entries.push_back({Sha256::HexOf(bytes.data(), bytes.size()), name});
    }
    std::string error;
    // The first call starts the list and the second adds to it. The loop below compares by index,
    // so entries must keep the order in which they were added.
    ASSERT_TRUE(ExtendSums(dir.path().string(), {entries[0], entries[1]}, &error)) << error;
    ASSERT_TRUE(ExtendSums(dir.path().string(), {entries[2], entries[3], entries[4]}, &error));
    EXPECT_EQ(SumsCheck(dir.path()), "");
    SumsText read = ParseSums(testsupport::ReadFile(dir / kSumsFileName));
    ASSERT_EQ(read.entries.size(), names.size());
    EXPECT_TRUE(read.invalid.empty());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(read.entries[i].name, names[i]);
        EXPECT_EQ(read.entries[i].hex, entries[i].hex);
    }

    // A file written again under its name replaces its line; others stay.
    testsupport::WriteFile(dir / names[1], "new content");
    ASSERT_TRUE(ExtendSums(dir.path().string(), {{Sha256sumOf(dir / names[1]), names[1]}}, &error));
    EXPECT_EQ(SumsCheck(dir.path()), "");
    EXPECT_EQ(ParseSums(testsupport::ReadFile(dir / kSumsFileName)).entries.size(), names.size());

    // sha256sum's own list (binary marks, upper-case digits) reads as well.
    const SumsText theirs = ParseSums(
        "# comment\n"
        "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855 *empty\r\n"
        "not a line\n");
    ASSERT_EQ(theirs.entries.size(), 1u);
    EXPECT_EQ(theirs.entries[0].name, "empty");
    EXPECT_EQ(theirs.entries[0].hex[0], 'e');
    ASSERT_EQ(theirs.invalid.size(), 1u);
    EXPECT_EQ(theirs.invalid[0].first, 3);
}

// verify: one line per file and a summary; exit 1 once a byte of a file
// changed, a file went missing, or a line points outside the folder.
TEST(Hash, VerifyToolReportsEveryFile) {
    testsupport::TempDir dir;
    std::vector<SumEntry> entries;
    for (const char* name : {"a.avi", "b.avi", "c.gpx"}) {
        // All three files hold the same bytes and so share one digest; the results are told apart
        // by their place in the list.
        testsupport::WriteFile(dir / name, Pattern(200000));
        entries.push_back({Sha256sumOf(dir / name), name});
    }
    std::string error;
    ASSERT_TRUE(ExtendSums(dir.path().string(), entries, &error));

    ToolRun ok = Tool("verify " + Quote(dir.path()));
    EXPECT_EQ(ok.status, 0) << ok.err;
    std::vector<nlohmann::json> lines = ok.Lines();
    // Three file lines in list order, then the summary, whose byte count is 3 * 200000.
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i]["status"], "ok");
    EXPECT_EQ(lines[3]["summary"]["ok"], 3);
    EXPECT_EQ(lines[3]["summary"]["bytes"], 600000);

    // One byte in the middle of a.avi, then b.avi removed.
    {
        // Opening for both input and output keeps the existing content, where output alone would
        // truncate the file. The block closes the stream, so the byte is on disk before the tool
        // runs.
        std::fstream f(dir / "a.avi", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(100000);
        // Flipping one bit leaves the size at 200000, so comparing sizes would not reveal the
        // change.
        const char byte = static_cast<char>(Pattern(200000)[100000] ^ 1);
        f.write(&byte, 1);
    }
    // Here verify is given the list itself; the other runs pass the folder.
    ToolRun changed = Tool("verify " + Quote(dir / kSumsFileName));
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.Lines().at(0)["status"], "changed");
    EXPECT_EQ(changed.Lines().at(0)["expected"], entries[0].hex);
    EXPECT_NE(changed.err.find("1 of 3"), std::string::npos) << changed.err;
    fs::remove(dir / "b.avi");
    ToolRun missing = Tool("verify " + Quote(dir.path()));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.Lines().at(1)["status"], "missing");
    EXPECT_EQ(missing.Lines().at(3)["summary"]["missing"], 1);

    struct Case {
        std::string list;
        int status;
        std::string first;  // status of the first line, or the message
    };
    // The true digest of c.gpx, so the first two cases fail for where their paths point, and in
    // the third the good line does not make up for the garbage before it.
    const std::string hex = entries[2].hex;
    const Case cases[] = {
        {hex + "  ../outside/c.gpx\n", 1, "invalid"},
        {hex + "  /etc/hostname\n", 1, "invalid"},
        {"garbage\n" + hex + "  c.gpx\n", 1, "invalid"},
        {"", 1, "no checksum lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        testsupport::TempDir other;
        fs::copy_file(dir / "c.gpx", other / "c.gpx");
        testsupport::WriteFile(other / kSumsFileName, c.list);
        ToolRun run = Tool("verify " + Quote(other.path()));
        EXPECT_EQ(run.status, c.status);
        // A list without any checksum line yields no JSON at all, just a message on standard
        // error, so the expected text is looked for there.
        if (run.Lines().empty())
            EXPECT_NE(run.err.find(c.first), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.Lines()[0]["status"], c.first);
    }
    ToolRun none = Tool("verify " + Quote(dir / "nothing-here"));
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("nothing-here"), std::string::npos);
}

// The job hashes on its own thread: progress moves while the caller waits,
// it ends with every outcome, and Cancel stops it part-way.
TEST(Hash, VerifyJobRunsOffTheCallersThread) {
    testsupport::TempDir dir;
    std::vector<SumEntry> entries;
    // Eight files of 32 chunks give enough work that a cancel right after the first progress
    // should find much of it still to do.
    const std::string bytes = Pattern(32 * kHashChunkBytes);
    for (int i = 0; i < 8; ++i) {
        const std::string name = "clip" + std::to_string(i) + ".avi";
        testsupport::WriteFile(dir / name, bytes);
        entries.push_back({Sha256::HexOf(bytes.data(), bytes.size()), name});
    }
    std::string error;
    ASSERT_TRUE(ExtendSums(dir.path().string(), entries, &error));

    VerifyJob job;
    // Written by the callback on the job's thread and read here, hence atomic. The callback holds
    // references to these locals, so the job has to be done with it before the test returns.
    std::atomic<bool> finished{false};
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> other_thread{false};
    ASSERT_TRUE(job.Start(dir.path().string(), [&] {
        other_thread = std::this_thread::get_id() != caller;
        finished = true;
    }));
    EXPECT_FALSE(job.Start(dir.path().string()));  // one at a time
    job.Wait();
    // Holds only if the callback has run by the time Wait returns.
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(other_thread.load());
    EXPECT_TRUE(job.Succeeded());
    EXPECT_TRUE(job.Summary().AllOk());
    EXPECT_EQ(job.Items().size(), 8u);
    EXPECT_EQ(job.Progress().bytes_done.load(), job.Progress().bytes_total.load());
    EXPECT_EQ(job.Progress().bytes_total.load(), 8 * bytes.size());

    // The same job object is used again, and its progress must start from zero: a count left from
    // the first run would end the loop below at once. The Running check ends the loop if the job
    // stops without progress.
    ASSERT_TRUE(job.Start(dir.path().string()));
    while (job.Running() && job.Progress().bytes_done.load() == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    job.Cancel();
    // Read straight after Cancel with no Wait between, so the job's results must be settled when
    // Cancel returns.
    EXPECT_TRUE(job.Cancelled());
    EXPECT_LT(job.Items().size(), 8u);
    EXPECT_FALSE(job.Summary().AllOk());
}
