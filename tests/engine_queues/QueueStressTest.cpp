// Producer/consumer runs of every engine queue, one thread on each side as
// in the engine. Meant to be run under ThreadSanitizer as well (the
// suppressions cover FFmpeg and libpulse, which are built without it):
//   cmake -S . -B build-tsan -G Ninja -DVARROW_SANITIZE=thread
//   cmake --build build-tsan --target test_engine_queues test_engine_sound test_engine_decoders
//   TSAN_OPTIONS=suppressions=$PWD/tests/tsan.supp build-tsan/test_engine_queues
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ACDTSList.h"
#include "engine/ACMediaList.h"
#include "engine/ACMovieList.h"
#include "engine/ACSoundBuffer.h"

namespace {

// High enough that i passes 255 many times, so the checks on low bytes see the values wrap.
constexpr int kItems = 20000;

void Yield() {
    std::this_thread::yield();
}

TEST(QueueStressTest, PacketRingKeepsOrderAndBytes) {
    ACMediaList list;
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) {
            const uint8_t data[4] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), 0x5A};
            // Lengths cycle through 1 to 4, so packets of unequal size follow each other; i = 5
            // gives 2.
            const int32_t length = 1 + i % 4;
            for (;;) {
                // The lock is taken anew for each attempt. Holding it while retrying on a full
                // list would keep the consumer from ever making room.
                ACObjectLock lock(list);
                if (list.PutPacket(28, i, data, length, 0, 0, 0)) break;
            }
        }
    });
    int errors = 0;
    for (int i = 0; i < kItems;) {
        uint8_t buffer[8] = {};
        // Goes in as the buffer's capacity and comes back as the packet's length, so it is reset
        // on each pass.
        int32_t length = sizeof buffer;
        int64_t ts = -1;
        int got;
        {
            ACObjectLock lock(list);
            got = list.GetPacket(nullptr, &ts, nullptr, nullptr, nullptr, buffer, &length);
        }
        if (!got) {
            Yield();
            continue;
        }
        // The timestamp is the item number, so a lost or repeated packet shows as a mismatch. Of
        // the bytes only the first is compared: i = 300 must give 44.
        if (ts != i || length != 1 + i % 4 || buffer[0] != uint8_t(i)) ++errors;
        ++i;
    }
    producer.join();
    EXPECT_EQ(errors, 0);
}

TEST(QueueStressTest, PicturePoolHandsEveryFrameOverOnce) {
    ACMovieList pool;
    constexpr int32_t kSize = 64;
    std::thread decoder([&] {
        for (int i = 1; i <= kItems; ++i) {
            for (;;) {
                ACObjectLock lock(pool);
                ACMovieFrame* frame = nullptr;
                if (pool.TakeFreeFrame(kSize, &frame)) {
                    frame->timestamp = i;
                    std::memset(frame->payload, i & 0xFF, kSize);
                    break;
                }
            }
        }
        ACObjectLock lock(pool);
        // A frame becomes visible when the next one is taken, and nothing follows the last.
        // Without this commit the consumer would wait for it forever.
        pool.CommitCurrent();
    });
    int errors = 0;
    for (int expected = 1; expected <= kItems;) {
        // Held for the whole pass, so the frame's contents are also compared under the lock; an
        // empty pool releases it through the continue.
        ACObjectLock lock(pool);
        ACMovieFrame* frame = pool.TakeReadyFrame();
        if (!frame) continue;
        if (frame->timestamp != expected || frame->payload[kSize - 1] != (expected & 0xFF))
            ++errors;
        ++expected;
    }
    decoder.join();
    EXPECT_EQ(errors, 0);
}

TEST(QueueStressTest, TimestampListPopsInOrder) {
    ACDTSList list;
    std::thread reader([&] {
        for (int i = 0; i < kItems; ++i) {
            for (;;) {
                ACObjectLock lock(list);
                if (list.InsertDTS(i * 40, 60000, 0)) break;
            }
        }
    });
    int errors = 0;
    int64_t last = -1;
    for (int popped = 0; popped < kItems;) {
        int64_t ts;
        {
            ACObjectLock lock(list);
            // -100 stands for an empty list here and cannot collide with the inserted times, which
            // run from 0 to 799,960.
            ts = list.IsEmpty() ? -100 : list.PopDTS(nullptr, nullptr);
        }
        if (ts == -100) {
            Yield();
            continue;
        }
        if (ts < last) ++errors;
        last = ts;
        ++popped;
    }
    reader.join();
    EXPECT_EQ(errors, 0);
    // The order check lets equal times pass. With exactly kItems pops, a repeated entry would
    // leave the final time unreached, and this catches it.
    EXPECT_EQ(last, int64_t(kItems - 1) * 40);
}

TEST(QueueStressTest, SoundRingStreamsBytesInOrder) {
    ACSoundBuffer ring(4096);
    // 4 MiB through a 4,096-byte ring, so the positions wrap about a thousand times.
    constexpr uint32_t kTotal = 4u << 20;
    std::thread writer([&] {
        std::vector<uint8_t> chunk;
        for (uint32_t sent = 0; sent < kTotal;) {
            // Chunks run from 100 to 799 bytes, the last one cut to what remains, so each fits the
            // ring: sent = 0 gives 100, then sent = 100 gives 200.
            const uint32_t size = std::min<uint32_t>(kTotal - sent, 100 + sent % 700);
            chunk.resize(size);
            // The pattern repeats every 251 bytes, which does not divide 4,096. Data off by a
            // whole lap of the ring would differ by 80 and be noticed.
            for (uint32_t i = 0; i < size; ++i) chunk[i] = uint8_t((sent + i) % 251);
            ACObjectLock lock(ring);
            // A refused write leaves sent unchanged, so the next pass builds the same chunk again.
            if (ring.Write(chunk.data(), size)) sent += size;
        }
    });
    std::vector<uint8_t> out(333);
    uint32_t received = 0;
    int errors = 0;
    while (received < kTotal) {
        uint32_t n;
        {
            ACObjectLock lock(ring);
            // May return fewer bytes than asked for; only the n received are checked, and 0 means
            // to try again.
            n = ring.Read(out.data(), uint32_t(out.size()));
        }
        for (uint32_t i = 0; i < n; ++i)
            if (out[i] != uint8_t((received + i) % 251)) ++errors;
        received += n;
        if (!n) Yield();
    }
    writer.join();
    EXPECT_EQ(errors, 0);
}

}  // namespace
