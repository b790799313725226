/*
 * Exercises a packet queue, a timestamp queue and a frame pool, each with a fixed number of slots,
 * plus the timed lock that the frame pool offers. Every test builds its own list, so none relies
 * on another having run. Packets leave in arrival order, while timestamps are sorted on insertion
 * behind the newest marker. A frame goes from free to current when taken, to ready when the next
 * one is taken or CommitCurrent is called, then to the screen and back to free. Taking and showing
 * therefore depend on call order, and the frame tests trace that order step by step.
 */
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ACDTSList.h"
#include "engine/ACMediaList.h"
#include "engine/ACMovieList.h"
#include "engine/TimestampMarkers.h"

namespace {

// --- ACObject ---------------------------------------------------------------

TEST(ACObjectTest, TimedLockGivesUpWhileHeld) {
    // The refusal has to be seen from a second thread, because this one already holds the lock.
    // Joining before result is read puts the write in the thread ahead of the read here, so result
    // needs no lock of its own.
    ACMovieList list;
    ASSERT_EQ(list.Lock(ACObject::kInfinite), 1);
    int result = -1;
    std::thread other([&] { result = list.Lock(0); });
    other.join();
    EXPECT_EQ(result, 0);
    list.Unlock();
    std::thread again([&] {
        result = list.Lock(0);
        // Only a successful attempt is undone, and by the thread that made it, so the list is not
        // destroyed while locked.
        if (result) list.Unlock();
    });
    again.join();
    EXPECT_EQ(result, 1);
}

// --- ACMediaList ------------------------------------------------------------

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    // Byte i holds seed + i and wraps past 255, so a shifted or mixed-up copy shows: Bytes(8, 3)
    // gives 3 to 10.
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i);
    return v;
}

TEST(ACMediaListTest, FifteenFitThenFullUntilOneIsTaken) {
    ACMediaList list;
    // Length, timestamp and contents all depend on i, so fields taken from a neighbouring slot are
    // noticed. Packet 14 has timestamp 560 and 24 bytes running from 14 to 37.
    for (int i = 0; i < 15; ++i) {
        auto data = Bytes(10 + i, static_cast<uint8_t>(i));
        ASSERT_EQ(list.PutPacket(28, i * 40, data.data(), 10 + i, 352, 288, 0), 1) << i;
    }
    EXPECT_TRUE(list.IsFull());
    // An empty packet with null data is accepted further down, so this refusal comes from the full
    // list and not from the arguments.
    EXPECT_EQ(list.PutPacket(28, 999, nullptr, 0, 0, 0, 0), 0);

    uint8_t buffer[64];
    // length works both ways: the buffer's capacity goes in and the number of bytes copied comes
    // out. It must be set again before another read, or the last packet's size would act as the
    // capacity.
    int32_t length = sizeof buffer;
    int64_t ts = -9;
    ASSERT_EQ(list.GetPacket(nullptr, &ts, nullptr, nullptr, nullptr, buffer, &length), 1);
    EXPECT_EQ(ts, 0);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(list.PutPacket(28, 600, nullptr, 0, 0, 0, 0), 1);
    // One packet was taken, so one slot came free. 600 filled it and 640 is refused.
    EXPECT_EQ(list.PutPacket(28, 640, nullptr, 0, 0, 0, 0), 0);

    // The rest come out in order, each with its own fields and bytes.
    for (int i = 1; i < 15; ++i) {
        uint32_t codec = 0, reverse = 7;
        int32_t w = 0, h = 0;
        length = sizeof buffer;
        ASSERT_EQ(list.GetPacket(&codec, &ts, &w, &h, &reverse, buffer, &length), 1);
        EXPECT_EQ(ts, i * 40);
        EXPECT_EQ(length, 10 + i);
        EXPECT_EQ(buffer[0], i);
        // The last byte is i + (10 + i) - 1, which is 37 for packet 14.
        EXPECT_EQ(buffer[length - 1], static_cast<uint8_t>(i + length - 1));
        EXPECT_EQ(codec, 28u);
        EXPECT_EQ(w, 352);
        EXPECT_EQ(h, 288);
        EXPECT_EQ(reverse, 0u);
    }
    length = sizeof buffer;
    ASSERT_EQ(list.GetPacket(nullptr, &ts, nullptr, nullptr, nullptr, buffer, &length), 1);
    // 600 was stored last and so comes out last. The refused 640 left nothing behind, and the next
    // read reports an empty list.
    EXPECT_EQ(ts, 600);
    EXPECT_EQ(list.GetPacket(nullptr, &ts, nullptr, nullptr, nullptr, buffer, &length), 0);
}

TEST(ACMediaListTest, OversizePacketIsDroppedButReportedStored) {
    ACMediaList list;
    // One byte over the limit. The return value is 1 although nothing is stored, so a caller
    // cannot tell from it that the packet is queued; the count settles that. Exactly kMaxLength
    // bytes still fit.
    std::vector<uint8_t> big(ACMediaPacket::kMaxLength + 1, 1);
    EXPECT_EQ(list.PutPacket(28, 0, big.data(), static_cast<int32_t>(big.size()), 0, 0, 0), 1);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.PutPacket(28, 0, big.data(), ACMediaPacket::kMaxLength, 0, 0, 0), 1);
    EXPECT_EQ(list.Count(), 1u);
}

TEST(ACMediaListTest, ShortBufferGetsOnlyItsCapacity) {
    ACMediaList list;
    auto data = Bytes(100, 0);
    list.PutPacket(0x11000, 5, data.data(), 100, 0, 0, 1);
    uint8_t buffer[30] = {};
    // A 100-byte packet meets room for 30: bytes 0 to 29 are copied and length reports 30. The
    // packet leaves the list all the same, so the other 70 bytes cannot be fetched by a second
    // read.
    int32_t length = 30;
    uint32_t reverse = 0;
    ASSERT_EQ(list.GetPacket(nullptr, nullptr, nullptr, nullptr, &reverse, buffer, &length), 1);
    EXPECT_EQ(length, 30);
    EXPECT_EQ(buffer[29], 29);
    EXPECT_EQ(reverse, 1u);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(ACMediaListTest, ClearEmptiesAndReadingInPlaceMatchesGetPacket) {
    ACMediaList list;
    auto data = Bytes(8, 3);
    // All 15 slots are filled first, so Clear has to cope with a full list.
    for (int i = 0; i < 15; ++i) list.PutPacket(28, i, data.data(), 8, 0, 0, 0);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Front(), nullptr);
    // A marker travels as an ordinary packet with no data, its meaning carried by the timestamp
    // alone. Front must show it with length 0 and leave it in place until PopFront.
    list.PutPacket(28, kMarkerLeave, nullptr, 0, 0, 0, 0);
    list.PutPacket(28, 80, data.data(), 8, 0, 0, 0);
    ASSERT_NE(list.Front(), nullptr);
    EXPECT_EQ(list.Front()->timestamp, kMarkerLeave);
    EXPECT_EQ(list.Front()->length, 0);
    list.PopFront();
    EXPECT_EQ(list.Front()->timestamp, 80);
    EXPECT_EQ(std::memcmp(list.Front()->data.get(), data.data(), 8), 0);
}

// --- ACDTSList --------------------------------------------------------------

std::vector<int64_t> Drain(ACDTSList& list) {
    // The loop asks IsEmpty and does not look for a special return value, because PopDTS answers 1
    // on an empty list and 1 could also be a real timestamp.
    std::vector<int64_t> out;
    while (!list.IsEmpty()) out.push_back(list.PopDTS(nullptr, nullptr));
    return out;
}

TEST(ACDTSListTest, InsertionOrder) {
    struct Case {
        const char* name;
        std::vector<int64_t> in;
        std::vector<int64_t> out;
    };
    // Negative values are markers and are appended as they come, so -2 stays behind -3. Other
    // values are sorted only among those after the last marker: in the second case 10 goes between
    // 5 and 50 and does not move ahead of 100, although it is smaller.
    const std::vector<Case> cases = {
        {"sorted, equal ones after, marker last", {40, 0, 80, 40, -2}, {0, 40, 40, 80, -2}},
        {"new recording after -1 stays after it",
         {100, 200, -1, 5, 50, 10},
         {100, 200, -1, 5, 10, 50}},
        {"newest recording's marker is the start",
         {100, 200, -1, 300, 400, -1, 20, 10},
         {100, 200, -1, 300, 400, -1, 10, 20}},
        {"markers keep arrival order", {-1, 30, -3, -2}, {-1, 30, -3, -2}},
        {"smaller than the head goes first", {50, 60, 20}, {20, 50, 60}},
    };
    for (const auto& c : cases) {
        ACDTSList list;
        for (int64_t ts : c.in) ASSERT_EQ(list.InsertDTS(ts, 1000, 0), 1);
        EXPECT_EQ(Drain(list), c.out) << c.name;
    }
}

TEST(ACDTSListTest, PopCarriesFieldsAndEmptyReadsOne) {
    ACDTSList list;
    int64_t duration = 0;
    uint32_t reverse = 0;
    EXPECT_EQ(list.PopDTS(&duration, &reverse), ACDTSList::kNothing);
    list.InsertDTS(70, 123456, 1);
    EXPECT_EQ(list.PopDTS(&duration, &reverse), 70);
    EXPECT_EQ(duration, 123456);
    EXPECT_EQ(reverse, 1u);
    EXPECT_EQ(list.PopDTS(nullptr, nullptr), 1);
}

TEST(ACDTSListTest, FullAtCapacityAndClearFreesAll) {
    ACDTSList list;
    for (int i = 0; i < ACDTSList::kCapacity; ++i) ASSERT_EQ(list.InsertDTS(i * 40, 0, 0), 1);
    EXPECT_EQ(list.InsertDTS(1, 0, 0), 0);
    // Removing 0 frees one slot. The 7 put there sorts ahead of the waiting 40, so it is the next
    // one out.
    EXPECT_EQ(list.PopDTS(nullptr, nullptr), 0);
    EXPECT_EQ(list.InsertDTS(7, 0, 0), 1);  // the freed slot is reused
    EXPECT_EQ(list.PopDTS(nullptr, nullptr), 7);
    list.ClearDTS();
    EXPECT_TRUE(list.IsEmpty());
    // Filling the list to capacity again shows that ClearDTS gave back the slots still in use.
    for (int i = 0; i < ACDTSList::kCapacity; ++i) ASSERT_EQ(list.InsertDTS(i, 0, 0), 1);
}

// --- ACMovieList ------------------------------------------------------------

ACMovieFrame* Take(ACMovieList& list, int64_t ts, int32_t size = 16) {
    // Taking a frame also commits the one taken before it, so calling this twice makes the first
    // frame ready. The check is EXPECT because ASSERT cannot be used in a function that returns a
    // value; the null test then guards the write.
    ACMovieFrame* frame = nullptr;
    EXPECT_EQ(list.TakeFreeFrame(size, &frame), 1);
    if (frame) frame->timestamp = ts;
    return frame;
}

std::vector<int64_t> ReadyOrder(const ACMovieList& list) {
    // Follows the links without taking anything, so the order can be examined in the middle of a
    // test.
    std::vector<int64_t> out;
    for (ACMovieFrame* f = list.ReadyHead(); f; f = f->next) out.push_back(f->timestamp);
    return out;
}

TEST(ACMovieListTest, AllFramesCommittedLeavesNoneFree) {
    ACMovieList list;
    // Each take commits the frame before it, which leaves the last one current until CommitCurrent
    // runs.
    for (int i = 0; i < ACMovieList::kFrames; ++i) Take(list, i);
    list.CommitCurrent();
    // A non-null start value, which is not dereferenced, shows that a failed take itself sets the
    // pointer to null.
    ACMovieFrame* frame = reinterpret_cast<ACMovieFrame*>(1);
    EXPECT_EQ(list.TakeFreeFrame(16, &frame), 0);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(list.ReadyCount(), ACMovieList::kFrames);

    // Taking one for the screen does not free it; taking the next does.
    ASSERT_NE(list.TakeReadyFrame(), nullptr);
    EXPECT_FALSE(list.HasFreeFrame());
    ASSERT_NE(list.TakeReadyFrame(), nullptr);
    EXPECT_TRUE(list.HasFreeFrame());
}

TEST(ACMovieListTest, CurrentFrameStaysHiddenUntilTheNextIsTaken) {
    ACMovieList list;
    ACMovieFrame* a = Take(list, 40, 152064);
    EXPECT_EQ(a->length, 152064);
    EXPECT_EQ(list.TakeReadyFrame(), nullptr);
    Take(list, 80);
    // Taking 80 committed a, so a is the only frame that can be shown.
    ACMovieFrame* shown = list.TakeReadyFrame();
    ASSERT_EQ(shown, a);
    EXPECT_EQ(list.TakeReadyFrame(), nullptr);  // 80 is still current
    list.CommitCurrent();
    ASSERT_NE(list.TakeReadyFrame(), nullptr);
}

TEST(ACMovieListTest, ReverseSegmentShowsTheGroupLastToFirst) {
    ACMovieList list;
    // With no mark set, the first ReverseSegment only marks the current frame, A. Taking B, C and
    // D then commits A, B and C, which gives the ready order 300, 340, 380.
    Take(list, 300);  // A: key picture of the later group
    list.ReverseSegment();
    Take(list, 340);                    // B
    Take(list, 380);                    // C
    ACMovieFrame* d = Take(list, 200);  // D: key picture of the earlier group
    EXPECT_EQ(ReadyOrder(list), (std::vector<int64_t>{300, 340, 380}));
    EXPECT_EQ(list.TakeReadyFrame(), nullptr);  // A is the mark: nothing shown yet
    // With a mark present, the ready frames from the mark to the end are turned round, and the
    // mark moves to the current frame D. That releases A, B and C for showing and starts the next
    // group.
    list.ReverseSegment();
    EXPECT_EQ(ReadyOrder(list), (std::vector<int64_t>{380, 340, 300}));
    EXPECT_EQ(list.SegmentMark(), d);

    std::vector<int64_t> shown;
    Take(list, 240);  // commits D, which stays hidden as the mark
    while (ACMovieFrame* f = list.TakeReadyFrame()) shown.push_back(f->timestamp);
    // The loop stops at 200, the new mark, and 240 is still current.
    EXPECT_EQ(shown, (std::vector<int64_t>{380, 340, 300}));
}

TEST(ACMovieListTest, ReverseSegmentKeepsEarlierFramesInFront) {
    ACMovieList list;
    Take(list, 1);
    Take(list, 2);          // commits 1
    list.ReverseSegment();  // mark at 2
    Take(list, 3);
    Take(list, 4);
    list.ReverseSegment();
    // Before the second call the ready frames are 1, 2, 3 and the mark is at 2. Only 2 and 3 are
    // turned round: 1 lies before the mark, and 4 is still current.
    EXPECT_EQ(ReadyOrder(list), (std::vector<int64_t>{1, 3, 2}));
}

TEST(ACMovieListTest, FlushFreesEverythingAndPayloadsFollowSize) {
    ACMovieList list;
    ACMovieFrame* a = Take(list, 1, 100);
    uint8_t* payload = a->payload;
    a->payload[99] = 9;
    list.CommitCurrent();
    // The first call hands out a. The second finds nothing ready but still takes a back from the
    // screen.
    list.TakeReadyFrame();
    list.TakeReadyFrame();  // a is free again, at the head of the free list
    EXPECT_EQ(Take(list, 2, 100)->payload, payload);  // same size: buffer kept
    // Sets a mark, so that Flush has a current frame and a mark to clear.
    list.ReverseSegment();
    list.Flush();
    EXPECT_EQ(list.ReadyHead(), nullptr);
    EXPECT_EQ(list.Current(), nullptr);
    EXPECT_EQ(list.SegmentMark(), nullptr);
    ACMovieFrame* first = Take(list, 3, 50);
    EXPECT_EQ(first->length, 50);
    // Starts at 1 because first is already taken. Reaching kFrames with none free left shows that
    // Flush lost no frame.
    for (int i = 1; i < ACMovieList::kFrames; ++i) Take(list, i);
    list.CommitCurrent();
    EXPECT_FALSE(list.HasFreeFrame());
    EXPECT_EQ(list.ReadyHead(), first);  // array order restored
}

}  // namespace
