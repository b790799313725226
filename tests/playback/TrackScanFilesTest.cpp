#include <gtest/gtest.h>

#include "playback/TrackScanFiles.h"

namespace {

// A new list clears the track, and points of a file of the replaced list
// are refused from then on, while the new list's file hands its points over.
TEST(TrackScanFiles, ReplacedListRefusesItsFilesPoints) {
    int cleared = 0;
    TrackScanFiles files([] {}, [] {}, [&] { ++cleared; });
    ASSERT_TRUE(files.Reset({"a.kvr", "b.kvr"}));
    EXPECT_EQ(cleared, 1);
    const auto old_file = files.CurrentFile();
    ASSERT_TRUE(old_file);
    int handed = 0;
    EXPECT_TRUE(files.WhileCurrent(old_file->index, [&] { ++handed; }));

    ASSERT_TRUE(files.Reset({"c.kvr"}));
    EXPECT_EQ(cleared, 2);
    EXPECT_FALSE(files.WhileCurrent(old_file->index, [&] { ++handed; }));
    EXPECT_EQ(handed, 1);
    const auto new_file = files.CurrentFile();
    ASSERT_TRUE(new_file);
    EXPECT_EQ(new_file->path, "c.kvr");
    EXPECT_TRUE(files.WhileCurrent(new_file->index, [&] { ++handed; }));
    EXPECT_EQ(handed, 2);
    files.FileDone(new_file->index);
    EXPECT_FALSE(files.WhileCurrent(new_file->index, [&] { ++handed; }));
}

}  // namespace
