#include <gtest/gtest.h>

#include <filesystem>

#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"
#include "playback/ClipNames.h"
#include "playback/HeadlessPlayer.h"

namespace {

namespace fs = std::filesystem;

std::string FourChannelKvr() {
    static std::string path;
    if (!path.empty()) return path;
    const fs::path root = testsupport::FixtureCacheDir() / "playback-export";
    fs::remove_all(root);
    fixture::RecordingSpec spec;
    spec.channels = 4;
    spec.seconds = 4;
    spec.video = {176, 144, 25, 25};
    fixture::WrittenRecording written;
    std::string error;
    EXPECT_TRUE(fixture::WriteKvrRecording(root, spec, &written, &error)) << error;
    return path = written.files.at(0);
}

// "codec=N" per stream as ffprobe counts the packets, and the first video packet's flags.
std::string Probe(const std::string& file) {
    std::string out;
    testsupport::RunCommand(
        "ffprobe -v error -count_packets -show_entries stream=codec_name,nb_read_packets -of "
        "csv=p=0 '" +
            file + "' 2>&1",
        &out);
    return out;
}

}  // namespace

TEST(ClipExport, ChosenChannelsOfASpanBecomeAviFiles) {
    const std::string kvr = FourChannelKvr();
    testsupport::TempDir out;
    std::array<std::string, kPlaybackSlots> paths;
    paths[0] = (out / ClipFileName(kvr, kFamilyKvr, 1, 1)).string();
    paths[2] = (out / ClipFileName(kvr, kFamilyKvr, 1, 3)).string();
    EXPECT_EQ(fs::path(paths[2]).filename(), "20260314081501_1000_03.avi");

    HeadlessPlayer::Options options;
    options.sound = false;
    HeadlessPlayer headless(options);
    headless.GetPlayer().PlayKvr(kvr);
    std::string error;
    ASSERT_TRUE(headless.Export(paths, 1, 3, 30000, &error)) << error;

    for (int slot : {0, 2}) {
        // Two seconds at 25 pictures a second, from the key frame of second 1.
        EXPECT_EQ(Probe(paths[slot]).substr(0, 8), "h264,50\n") << Probe(paths[slot]);
        std::string flags;
        testsupport::RunCommand(
            "ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" +
                paths[slot] + "' | head -1",
            &flags);
        EXPECT_EQ(flags.substr(0, 1), "K");
    }
    EXPECT_FALSE(fs::exists(out / ClipFileName(kvr, kFamilyKvr, 1, 2)));
    std::vector<int> progress = headless.Panels().Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    std::lock_guard lock(headless.State().names_mutex);
    EXPECT_TRUE(headless.State().export_paths[0].empty());
}

TEST(ClipExport, EmptySpanIsRefused) {
    HeadlessPlayer::Options options;
    options.sound = false;
    HeadlessPlayer headless(options);
    std::string error;
    EXPECT_FALSE(headless.GetPlayer().RequestExport(5, 5, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(headless.State().export_active.load(), 0);
}
