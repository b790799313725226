/*
 * Follows a planar 4:2:0 picture on its way to a 24-bit BMP file on disk. Two tests call EncodeBmp
 * directly and check its header, row padding and colours byte by byte, and one checks how file
 * paths are built. The last two go through the whole sequence: request a channel, offer a picture
 * under the filter's lock, then wait until the capture is done before looking at the folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/ACSnapshotFilter.h"
#include "engine/EngineSettings.h"
#include "fixtures/TestSupport.h"

namespace {

// BMP numbers are little-endian, so the loop starts at the highest byte. The cast stops a char of
// 0x80 or more from being sign-extended over the other bytes. For example, 36 A4 04 00 in hex
// reads as 304182.
uint32_t Read32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}
uint16_t Read16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

TEST(Snapshot, BmpLayout) {
    struct Case {
        int width, height;
        uint32_t row_bytes, file_size;
    };
    // Rows are padded to a multiple of four bytes: 352 pixels need 1056 and no padding, 350 need
    // 1050 and take 1052, 2 need 6 and take 8. The file size is 54 plus rows times height.
    const Case cases[] = {
        {352, 288, 1056, 304'182},
        {350, 10, 1052, 54 + 10 * 1052},
        {2, 2, 8, 54 + 16},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> picture(c.width * c.height * 3 / 2, 16);
        const std::string bmp = ACSnapshotFilter::EncodeBmp(picture.data(), c.width, c.height);
        ASSERT_EQ(bmp.size(), c.file_size) << c.width;
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(Read32(bmp, 2), c.file_size);
        EXPECT_EQ(Read32(bmp, 6), 0u);
        // Pixels start after the 14-byte file header and the 40-byte info header.
        EXPECT_EQ(Read32(bmp, 10), 54u);
        EXPECT_EQ(Read32(bmp, 14), 40u);
        EXPECT_EQ(Read32(bmp, 18), static_cast<uint32_t>(c.width));
        // A positive height tells BMP readers that the rows are stored bottom up.
        EXPECT_EQ(Read32(bmp, 22), static_cast<uint32_t>(c.height));
        EXPECT_EQ(Read16(bmp, 26), 1);
        EXPECT_EQ(Read16(bmp, 28), 24);
        EXPECT_EQ(Read32(bmp, 30), 0u);
        EXPECT_EQ(Read32(bmp, 34), c.row_bytes * c.height);
        if (c.width == 350) {
            EXPECT_EQ(bmp.substr(54 + 1050, 2), std::string(2, '\0'));  // fill bytes
        }
    }
}

// Every pixel against the BT.601 studio-range formula; the first picture row
// is the last row of the file.
TEST(Snapshot, ColoursAndRowOrder) {
    const int w = 8, h = 4;
    // 32 luma bytes are followed by 8 U and 8 V. The steps keep each value within a byte: luma
    // ends at 233, U at 215 and V at 80.
    std::vector<uint8_t> picture(w * h * 3 / 2);
    for (int i = 0; i < w * h; ++i) picture[i] = static_cast<uint8_t>(16 + i * 7);
    for (int i = 0; i < w * h / 4; ++i) {
        picture[w * h + i] = static_cast<uint8_t>(40 + i * 25);           // U
        picture[w * h * 5 / 4 + i] = static_cast<uint8_t>(220 - i * 20);  // V
    }
    const std::string bmp = ACSnapshotFilter::EncodeBmp(picture.data(), w, h);
    // The formula can leave the byte range. The last pixel has luma 252.6 and U 87 above centre,
    // which makes blue about 428, so 255 is expected.
    auto clip = [](double v) { return std::clamp(v, 0.0, 255.0); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double luma = 1.164 * (picture[y * w + x] - 16);
            // Halving x and y as integers gives the four pixels of a 2 x 2 block the same chroma
            // sample.
            const double u = picture[w * h + (y / 2) * (w / 2) + x / 2] - 128;
            const double v = picture[w * h * 5 / 4 + (y / 2) * (w / 2) + x / 2] - 128;
            // Eight pixels take 24 bytes, so these rows have no padding. Picture row 0 is file row
            // 3 and starts at 54 + 72 = 126; each pixel is stored blue, green, red.
            const size_t at = 54 + (h - 1 - y) * 24 + x * 3;
            EXPECT_NEAR(static_cast<uint8_t>(bmp[at]), clip(luma + 2.017 * u), 1.5)
                << x << "," << y;
            EXPECT_NEAR(static_cast<uint8_t>(bmp[at + 1]), clip(luma - 0.813 * v - 0.392 * u), 1.5);
            EXPECT_NEAR(static_cast<uint8_t>(bmp[at + 2]), clip(luma + 1.596 * v), 1.5);
        }
}

TEST(Snapshot, FileNames) {
    // std::tm counts years from 1900 and months from 0, so month 2 is written as 03.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 3;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    // The counter is padded to three digits but not cut: 5 becomes 005 and 1234 stays whole.
    EXPECT_EQ(ACSnapshotFilter::SnapshotPath("/snap/", 1, t, 5), "/snap/1/20260303140509005.bmp");
    EXPECT_EQ(ACSnapshotFilter::SnapshotPath("/snap/", 12, t, 1234),
              "/snap/12/202603031405091234.bmp");
}

// Two requests before the next picture make one file; the folder and the
// channel folder are created; the counter is shared and moves on.
TEST(Snapshot, RequestsAndWorkers) {
    testsupport::TempDir dir;
    // The trailing slash is needed because the channel folder is appended straight to this string.
    FixedEngineSettings settings((dir / "a" / "b").string() + "/");
    ACSnapshotFilter snapshots(&settings);
    const std::vector<uint8_t> picture(64 * 32 * 3 / 2, 128);
    // The counter belongs to the class and may already have moved in this process, so only the
    // difference is checked.
    const int before = ACSnapshotFilter::Counter();

    snapshots.RequestSnapshot(2);
    snapshots.RequestSnapshot(2);
    {
        ACObjectLock lock(snapshots);
        EXPECT_EQ(snapshots.OfferFrame(0, picture.data(), 64, 32), 0);  // not requested
        EXPECT_EQ(snapshots.OfferFrame(2, picture.data(), 64, 32), 1);
        EXPECT_EQ(snapshots.OfferFrame(2, picture.data(), 64, 32), 0);
        // This request is made while the same thread holds the lock, and it must not block.
        snapshots.RequestSnapshot(5);
        // A width of 0 is refused yet uses up the request, so the good picture after it is refused
        // too.
        EXPECT_EQ(snapshots.OfferFrame(5, picture.data(), 0, 32), 0);  // request used up
        EXPECT_EQ(snapshots.OfferFrame(5, picture.data(), 64, 32), 0);
    }
    ASSERT_TRUE(snapshots.WaitIdle(5000));
    EXPECT_EQ(ACSnapshotFilter::Counter(), before + 1);
    int files = 0;
    // Channel 2 lands in folder 3, since folder names count from 1.
    for (const auto& f : std::filesystem::directory_iterator(dir / "a" / "b" / "3")) {
        ++files;
        EXPECT_EQ(std::filesystem::file_size(f.path()), 54u + 32 * 64 * 3);
    }
    EXPECT_EQ(files, 1);
}

// A folder that cannot be created: the capture ends without a file or a fuss.
TEST(Snapshot, UnwritableFolderIsSkipped) {
    testsupport::TempDir dir;
    // A plain file stands where the folder should be, so no channel folder can be made below it.
    testsupport::WriteFile(dir / "file", "x");
    FixedEngineSettings settings((dir / "file").string() + "/");
    ACSnapshotFilter snapshots(&settings);
    const std::vector<uint8_t> picture(16 * 16 * 3 / 2, 128);
    snapshots.RequestSnapshot(0);
    {
        ACObjectLock lock(snapshots);
        // The offer is still accepted; the failure comes later, and WaitIdle must return true in
        // spite of it.
        EXPECT_EQ(snapshots.OfferFrame(0, picture.data(), 16, 16), 1);
    }
    EXPECT_TRUE(snapshots.WaitIdle(5000));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "file"));
}

}  // namespace
