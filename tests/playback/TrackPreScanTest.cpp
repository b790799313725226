#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "container/AmfRecord.h"
#include "fixture/ChannelFileSets.h"
#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"
#include "playback/TrackPreScan.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSeconds = 3;

// The owner's side: a list of files, each woken for in turn as the previous
// one is reported done.
class FileList : public TrackFileList, public TrackLoader {
  public:
    explicit FileList(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    TrackPreScan* scan = nullptr;
    int record_delay_ms = 0;  // a slow track loader
    // When set, the first record is held until it turns true, so a stop can
    // be requested while the scan is between packets however slow the
    // requesting thread is.
    std::atomic<bool>* hold_first_until = nullptr;

    std::optional<File> CurrentFile() override {
        std::lock_guard lock(mutex_);
        if (next_ >= paths_.size()) return std::nullopt;
        return File{int(next_), paths_[next_]};
    }
    void FileDone(int index) override {
        std::lock_guard lock(mutex_);
        events_.push_back("done " + std::to_string(index));
        next_ = size_t(index) + 1;
        if (next_ < paths_.size()) scan->Wake();
    }
    int AddTrackRecord(int64_t time, const uint8_t* data, int size) override {
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            if (time == -1) {
                EXPECT_EQ(data, nullptr);
                events_.push_back("end");
            } else {
                EXPECT_EQ(RecognizeTimedRecord(data, size_t(size)), TimedRecordType::Gps);
                times_.push_back(time);
                first = times_.size() == 1;
            }
        }
        if (first && hold_first_until)
            while (!hold_first_until->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(record_delay_ms));
        return 1;
    }
    size_t Records() {
        std::lock_guard lock(mutex_);
        return times_.size();
    }
    bool Finished() {
        std::lock_guard lock(mutex_);
        return next_ >= paths_.size();
    }
    std::vector<std::string> events_;
    std::vector<int64_t> times_;

  private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
    size_t next_ = 0;
};

fixture::RecordingSpec Spec() {
    fixture::RecordingSpec spec;
    spec.channels = 2;
    spec.seconds = kSeconds;
    spec.video = {176, 144, 25, 25};
    return spec;
}

// Every family's GPS records reach the loader stamped with the recording's
// start (UTC) plus their whole second, each scanned file ends with the end
// marker, and files that are not recordings or cannot be read are reported
// done at once without one.
TEST(TrackPreScan, ScansEachListedFileAndSkipsOthers) {
    const fs::path root = testsupport::FixtureCacheDir() / "prescan";
    fs::remove_all(root);
    fixture::WrittenRecording kvr, flv, avi;
    std::string error;
    ASSERT_TRUE(fixture::WriteKvrRecording(root / "kvr", Spec(), &kvr, &error)) << error;
    ASSERT_TRUE(fixture::WriteFlvRecording(root / "flv", Spec(), &flv, &error)) << error;
    ASSERT_TRUE(fixture::WriteAviRecording(root / "avi", Spec(), &avi, &error)) << error;
    testsupport::WriteFile(root / "notes.txt", "not a recording");

    FileList list({kvr.files[0], (root / "notes.txt").string(), flv.files[0],
                   (root / "missing.kvr").string(), avi.files[1]});
    TrackPreScan scan(list, list);
    list.scan = &scan;
    scan.Start();
    scan.Wake();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!list.Finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    scan.Stop();

    EXPECT_EQ(list.events_, (std::vector<std::string>{"done 0", "end", "done 1", "done 2", "end",
                                                      "done 3", "done 4", "end"}));
    std::vector<int64_t> expected;
    const int64_t start = Spec().start.UnixSeconds();
    for (int file = 0; file < 3; ++file)
        for (int s = 0; s < kSeconds; ++s) expected.push_back(start + s);
    EXPECT_EQ(list.times_, expected);
}

// A stop in the middle of a long file ends the thread without waiting for
// the file's end, and without reporting the file done.
TEST(TrackPreScan, StopsInsideAFile) {
    const fs::path root = testsupport::FixtureCacheDir() / "prescan_long";
    fs::remove_all(root);
    fixture::RecordingSpec spec = Spec();
    spec.seconds = 60;
    spec.video = {64, 64, 25, 250};
    fixture::WrittenRecording kvr;
    std::string error;
    ASSERT_TRUE(fixture::WriteKvrRecording(root, spec, &kvr, &error)) << error;

    FileList list({kvr.files[0]});
    list.record_delay_ms = 20;
    std::atomic<bool> stopping{false};
    list.hold_first_until = &stopping;
    TrackPreScan scan(list, list);
    list.scan = &scan;
    scan.Start();
    scan.Wake();
    while (list.Records() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The scan sits on its first record; the stop is requested right as it
    // is let go, and must end it within a few of the file's 60 records.
    stopping = true;
    scan.Stop();
    EXPECT_FALSE(scan.Running());
    EXPECT_TRUE(list.events_.empty());
    EXPECT_LT(list.Records(), 10u);
}

}  // namespace
