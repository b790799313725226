/*
 * Checks WaveRecordThread from outside: records go in through PutRecord, and the sink callbacks
 * report what the thread made of them. AmfRecord builds the bytes, Put hands them over, and
 * Recorder collects the samples and clears under a mutex. The results come back asynchronously, so
 * a test first waits for the number of samples it expects and only then locks the recorder and
 * compares.
 */
#include <gtest/gtest.h>

#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sensor/WaveRecordThread.h"

namespace {

// A record: its name string, then an ECMA array of numbers.
std::string AmfRecord(const std::string& name,
                      const std::vector<std::pair<std::string, double>>& entries) {
    // Lengths are big-endian 16-bit: "GSensor" has 7 characters and gives the bytes 00 07. The
    // braces build the string from two chars, so a zero byte is kept.
    auto u16 = [](size_t v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
    std::string out = "\x02" + u16(name.size()) + name;
    // The explicit length 4 keeps the zero bytes, which would otherwise end the literal. They are
    // the high bytes of a 32-bit count whose low byte is the number of entries, so the helper
    // suits short lists only.
    out += std::string("\x08\x00\x00\x00", 4) + char(entries.size());
    for (const auto& [key, value] : entries) {
        out += u16(key.size()) + key + '\0';
        uint64_t bits = std::bit_cast<uint64_t>(value);
        // Highest byte first, as AMF0 stores doubles: 42 has the bits 0x4045000000000000 and goes
        // out as 40 45 and six zero bytes.
        for (int i = 7; i >= 0; --i) out += char(bits >> (8 * i));
    }
    return out + std::string("\x00\x00\x09", 3);
}

// Must be declared before the WaveRecordThread that uses its sink: the callbacks hold its address,
// and locals are destroyed in reverse order, so the thread goes first.
struct Recorder {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int64_t, WaveRecordThread::Values>> samples;
    int clears = 0;

    WaveRecordThread::Sink Sink() {
        return {[this](int64_t t, const WaveRecordThread::Values& v) {
                    std::lock_guard lock(mutex);
                    samples.emplace_back(t, v);
                    cv.notify_all();
                },
                [this] {
                    std::lock_guard lock(mutex);
                    ++clears;
                    cv.notify_all();
                }};
    }
    // Returns false if fewer than n samples have come after five seconds, so a lost record fails
    // the test instead of hanging it.
    bool WaitSamples(size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return samples.size() >= n; });
    }
};

int Put(WaveRecordThread& thread, int64_t t, const std::string& bytes) {
    return thread.PutRecord(t, reinterpret_cast<const uint8_t*>(bytes.data()),
                            static_cast<int>(bytes.size()));
}

}  // namespace

TEST(WaveRecordThread, EveryRecordAddsASampleWithTheCurrentValues) {
    Recorder recorder;
    WaveRecordThread thread(recorder.Sink());
    EXPECT_EQ(Put(thread, 1000, AmfRecord("GSensor", {{"x", 0.12}, {"y", -0.05}, {"z", 1.01}})), 1);
    EXPECT_EQ(Put(thread, 1100, AmfRecord("GPS", {{"lat", 22.5}, {"speed", 42}})), 1);
    ASSERT_TRUE(recorder.WaitSamples(2));
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.samples[0].first, 1000);
    EXPECT_DOUBLE_EQ(recorder.samples[0].second.x, 0.12);
    EXPECT_DOUBLE_EQ(recorder.samples[0].second.speed, 0);
    // The GPS record carries no axes, so x, y and z must still be those of the record before it.
    const WaveRecordThread::Values& second = recorder.samples[1].second;
    EXPECT_DOUBLE_EQ(second.x, 0.12);
    EXPECT_DOUBLE_EQ(second.y, -0.05);
    EXPECT_DOUBLE_EQ(second.z, 1.01);
    EXPECT_DOUBLE_EQ(second.speed, 42);
    EXPECT_EQ(recorder.clears, 0);
}

TEST(WaveRecordThread, ClearMarkerAndTimeGoingBackClearTheGraph) {
    Recorder recorder;
    WaveRecordThread thread(recorder.Sink());
    Put(thread, 5000, AmfRecord("GSensor", {{"x", 1}}));
    // Length 6 takes in the terminating zero, which is part of the marker. Its time 0 lies before
    // 5000, yet it must count as one clear, not two.
    Put(thread, 0, std::string("Clear", 6));
    Put(thread, 9000, AmfRecord("GSensor", {{"x", 2}}));
    Put(thread, 3000, AmfRecord("GSensor", {{"x", 3}}));  // seek back
    ASSERT_TRUE(recorder.WaitSamples(3));
    std::lock_guard lock(recorder.mutex);
    // One clear from the marker and one from 9000 going back to 3000. The wait above counts
    // samples only, so this relies on a clear being delivered before the sample that follows it.
    EXPECT_EQ(recorder.clears, 2);
    EXPECT_EQ(recorder.samples.back().first, 3000);
}

TEST(WaveRecordThread, OverlongRecordDroppedMalformedRecordStillCounts) {
    Recorder recorder;
    WaveRecordThread thread(recorder.Sink());
    // One byte more than a slot holds. PutRecord still returns 1, so the drop shows only in the
    // first sample being that of time 2.
    std::string big(ACAMFDataList::kSlotCapacity + 1, 'x');
    EXPECT_EQ(Put(thread, 1, big), 1);
    // A malformed record ends the walk but still adds a sample.
    EXPECT_EQ(Put(thread, 2, std::string("\x02\xff\xff", 3)), 1);
    ASSERT_TRUE(recorder.WaitSamples(1));
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.samples.front().first, 2);
}
