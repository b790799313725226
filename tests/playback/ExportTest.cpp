#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"
#include "playback/ClipNames.h"
#include "playback/HeadlessPlayer.h"

namespace {

namespace fs = std::filesystem;

std::string FourChannelKvr(fixture::AudioCodec audio = fixture::AudioCodec::Voice) {
    static std::map<fixture::AudioCodec, std::string> made;
    if (made.count(audio)) return made[audio];
    const fs::path root =
        testsupport::FixtureCacheDir() / ("playback-export-" + std::to_string(int(audio)));
    fs::remove_all(root);
    fixture::RecordingSpec spec;
    spec.channels = 4;
    spec.seconds = 4;
    spec.video = {176, 144, 25, 25};
    spec.audio = audio;
    fixture::WrittenRecording written;
    std::string error;
    EXPECT_TRUE(fixture::WriteKvrRecording(root, spec, &written, &error)) << error;
    return made[audio] = written.files.at(0);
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
    paths[0] = (out / ClipFileName(kvr, RecordingContainer::Kvr, 1, 1)).string();
    paths[2] = (out / ClipFileName(kvr, RecordingContainer::Kvr, 1, 3)).string();
    EXPECT_EQ(fs::path(paths[2]).filename(), "20260314081501_1000_03.avi");

    HeadlessPlayer::Options options;
    options.sound = false;
    HeadlessPlayer headless(options);
    headless.Core().PlayKvr(kvr);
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
    EXPECT_FALSE(fs::exists(out / ClipFileName(kvr, RecordingContainer::Kvr, 1, 2)));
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
    EXPECT_FALSE(headless.Core().RequestExport(5, 5, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(headless.State().export_active.load(), 0);
}

// The clip's sound stream is labelled MS ADPCM: sound of that codec is copied
// (never before the channel's first video packet), other sound is left out,
// and either clip decodes without an error.
TEST(ClipExport, SoundIsCopiedOnlyUnderItsOwnLabel) {
    struct Case {
        fixture::AudioCodec audio;
        bool copied;
    };
    for (const Case& c :
         {Case{fixture::AudioCodec::MsAdpcm, true}, Case{fixture::AudioCodec::Voice, false}}) {
        SCOPED_TRACE(int(c.audio));
        const std::string kvr = FourChannelKvr(c.audio);
        testsupport::TempDir out;
        std::array<std::string, kPlaybackSlots> paths;
        paths[1] = (out / ClipFileName(kvr, RecordingContainer::Kvr, 1, 2)).string();
        HeadlessPlayer::Options options;
        options.sound = false;
        HeadlessPlayer headless(options);
        headless.Core().PlayKvr(kvr);
        std::string error;
        ASSERT_TRUE(headless.Export(paths, 1, 3, 30000, &error)) << error;

        std::string types;
        testsupport::RunCommand(
            "ffprobe -v error -show_entries packet=codec_type -of csv=p=0 '" + paths[1] + "'",
            &types);
        EXPECT_EQ(types.substr(0, 6), "video\n");
        EXPECT_EQ(types.find("audio") != std::string::npos, c.copied) << types;
        std::string errors;
        testsupport::RunCommand(
            "ffprobe -v error -show_frames -of csv=p=0 '" + paths[1] + "' 2>&1 >/dev/null",
            &errors);
        EXPECT_EQ(errors, "");
    }
}
