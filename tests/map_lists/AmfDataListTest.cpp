/*
 * Checks the record ring through its return codes: Put and Get give 1 on success and 0 when the
 * ring is full or has nothing to return. The tests fill, drain and reset it, and try records at
 * and above the 256-byte limit. Get's length argument carries the buffer's capacity in and the
 * copied size out.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "map/ACAMFDataList.h"

namespace {

std::vector<uint8_t> Bytes(int n, uint8_t fill) {
    return std::vector<uint8_t>(n, fill);
}

}  // namespace

TEST(ACAMFDataList, FillsToThirtyThenRefusesAndDrainsInOrder) {
    ACAMFDataList ring;
    for (int i = 0; i < ACAMFDataList::kSlotCount; ++i) {
        // Time, length and fill all depend on i, so a swapped or damaged slot shows up: record 5
        // has time 105 and nine bytes of value 5.
        auto data = Bytes(4 + i, static_cast<uint8_t>(i));
        ASSERT_EQ(ring.Put(100 + i, data.data(), static_cast<int>(data.size())), 1) << i;
    }
    auto extra = Bytes(4, 0xEE);
    // The refused record must leave the stored ones alone; the drain below would notice if it had
    // replaced the oldest.
    EXPECT_EQ(ring.Put(999, extra.data(), 4), 0);

    for (int i = 0; i < ACAMFDataList::kSlotCount; ++i) {
        int64_t time = 0;
        uint8_t buffer[256] = {};
        // Set again on each pass, since the previous Get left its record's size here.
        int length = sizeof buffer;
        ASSERT_EQ(ring.Get(&time, buffer, &length), 1) << i;
        EXPECT_EQ(time, 100 + i);
        EXPECT_EQ(length, 4 + i);
        EXPECT_EQ(buffer[0], i);
    }
    int64_t time = 0;
    uint8_t buffer[8];
    int length = sizeof buffer;
    EXPECT_EQ(ring.Get(&time, buffer, &length), 0);
    // Room again after draining: the wrapped ring accepts and returns the next record.
    EXPECT_EQ(ring.Put(7, extra.data(), 4), 1);
    EXPECT_EQ(ring.Get(&time, buffer, &length), 1);
    EXPECT_EQ(time, 7);
}

TEST(ACAMFDataList, OverlongRecordIsReportedStoredButDropped) {
    ACAMFDataList ring;
    auto big = Bytes(257, 1);
    EXPECT_EQ(ring.Put(1, big.data(), 257), 1);
    int64_t time = 0;
    // Larger than both records, so the caller's capacity can't be what stops the 257-byte one.
    uint8_t buffer[300];
    int length = sizeof buffer;
    EXPECT_EQ(ring.Get(&time, buffer, &length), 0);

    auto exact = Bytes(256, 2);
    EXPECT_EQ(ring.Put(2, exact.data(), 256), 1);
    length = sizeof buffer;
    ASSERT_EQ(ring.Get(&time, buffer, &length), 1);
    EXPECT_EQ(length, 256);
}

TEST(ACAMFDataList, GetCopiesAtMostTheCallersLength) {
    ACAMFDataList ring;
    auto data = Bytes(10, 3);
    ring.Put(5, data.data(), 10);
    int64_t time = 0;
    uint8_t buffer[10] = {};
    int length = 4;
    ASSERT_EQ(ring.Get(&time, buffer, &length), 1);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(buffer[3], 3);
    // The buffer started as zeros and the record is all threes, so a zero here shows that the copy
    // stopped after four bytes.
    EXPECT_EQ(buffer[4], 0);
}

TEST(ACAMFDataList, ResetWriteEmptiesAPartlyReadOrFullRing) {
    ACAMFDataList ring;
    auto data = Bytes(4, 1);
    for (int i = 0; i < ACAMFDataList::kSlotCount; ++i) ring.Put(i, data.data(), 4);
    int64_t time = 0;
    uint8_t buffer[8];
    int length = sizeof buffer;
    ring.Get(&time, buffer, &length);
    ring.ResetWrite();
    EXPECT_EQ(ring.Get(&time, buffer, &length), 0);  // no stale slot comes back
    // A full round of successful puts shows that the reset freed all slots, not just the one
    // already read.
    for (int i = 0; i < ACAMFDataList::kSlotCount; ++i) ASSERT_EQ(ring.Put(i, data.data(), 4), 1);
}
