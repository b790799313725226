#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ACSoundBuffer.h"

namespace {

std::vector<uint8_t> Chunk(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> v(size);
    std::iota(v.begin(), v.end(), seed);
    return v;
}

TEST(SoundBufferTest, ChunksStayContiguousAndWrapEarly) {
    ACSoundBuffer ring(100);
    ASSERT_TRUE(ring.Write(Chunk(80, 0).data(), 80));
    std::vector<uint8_t> out(100);
    ASSERT_EQ(ring.Read(out.data(), 30), 30u);  // read 30, write 80
    // 50 bytes fit neither before the end (20 left) nor before the read position.
    EXPECT_FALSE(ring.HasSpace(50));
    EXPECT_FALSE(ring.Write(Chunk(50, 0).data(), 50));
    // 25 bytes do not fit before the end but fit before the read position: wrap.
    ASSERT_TRUE(ring.Write(Chunk(25, 100).data(), 25));
    EXPECT_EQ(ring.LogicalEnd(), 80u);
    EXPECT_EQ(ring.WritePosition(), 25u);
    EXPECT_EQ(ring.Queued(), 75u);
    // The gap between write and read is the space now.
    EXPECT_TRUE(ring.HasSpace(5));
    EXPECT_FALSE(ring.HasSpace(6));
    ASSERT_TRUE(ring.Write(Chunk(5, 200).data(), 5));
    EXPECT_TRUE(ring.IsFull());
    EXPECT_FALSE(ring.HasSpace(1));

    // Reading runs to the logical end, then on from 0.
    ASSERT_EQ(ring.Read(out.data(), 100), 80u);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[49], 79);
    EXPECT_EQ(out[50], 100);
    EXPECT_EQ(out[75], 200);
    EXPECT_EQ(ring.Queued(), 0u);
    EXPECT_FALSE(ring.IsFull());
    EXPECT_TRUE(ring.HasSpace(100));
}

TEST(SoundBufferTest, FillsExactlyAndResets) {
    ACSoundBuffer ring;
    const auto chunk = Chunk(962, 1);
    int stored = 0;
    while (ring.Write(chunk.data(), 962)) ++stored;
    EXPECT_EQ(stored, 102400 / 962);
    EXPECT_EQ(ring.Queued(), uint32_t(stored) * 962);
    std::vector<uint8_t> out(962);
    ring.Read(out.data(), 962);
    EXPECT_TRUE(ring.Write(chunk.data(), 962));  // wraps into the freed start
    ring.Reset();
    EXPECT_EQ(ring.Queued(), 0u);
    EXPECT_EQ(ring.ReadPosition(), 0u);
    EXPECT_EQ(ring.LogicalEnd(), ACSoundBuffer::kCapacity);
    EXPECT_FALSE(ring.Write(chunk.data(), 0));
    EXPECT_FALSE(ring.Write(Chunk(102401, 0).data(), 102401));
}

}  // namespace
