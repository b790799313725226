/*
 * Cuts clips out of generated recordings and inspects the results with ffprobe and ffmpeg.
 * Recording makes and caches the input, RequestFor turns it into an export request, and the tests
 * run that request directly through ClipExportJob or through a headless player. Most checks look
 * at what lies in the output folder afterwards: finished clips and nothing else, or nothing new
 * when the export was refused, cancelled or failed. The cached recordings are shared between
 * tests, so a test that needs a damaged input works on its own copy.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "fixtures/RecordingFamilies.h"
#include "fixtures/TestSupport.h"
#include "playback/ClipExportJob.h"
#include "playback/ClipNames.h"
#include "playback/HeadlessPlayer.h"

namespace {

namespace fs = std::filesystem;
using Audio = fixture::AudioCodec;

struct Source {
    RecordingContainer family;
    std::vector<std::string> files;
};

// A four-second, four-channel recording of the container, made once per
// container, sound codec and key-frame interval.
Source Recording(RecordingContainer family, Audio audio, int gop = 25) {
    // The key holds what varies between callers; channels, length and picture size are fixed
    // below, so they need no place in it. A parameter added to the recording must join both the
    // key and the folder name, or two different recordings would share one entry.
    static std::map<std::tuple<int, int, int>, Source> made;
    const auto key = std::make_tuple(int(family), int(audio), gop);
    if (made.count(key)) return made[key];
    const fs::path root =
        testsupport::FixtureCacheDir() / ("playback-export-" + std::to_string(int(family)) + "-" +
                                          std::to_string(int(audio)) + "-" + std::to_string(gop));
    // The map lasts only as long as the process, so a folder left by an earlier run is removed
    // before writing.
    fs::remove_all(root);
    fixture::RecordingSpec spec;
    spec.channels = 4;
    spec.seconds = 6;
    // The key-frame interval is counted in pictures: at 25 a second, 25 means a key frame every
    // second and 75 one every three seconds.
    spec.video = {176, 144, 25, gop};
    spec.audio = audio;
    fixture::WrittenRecording written;
    std::string error;
    const bool ok = testsupport::WriteRecordingOf(family, root, spec, &written, &error);
    EXPECT_TRUE(ok) << error;
    return made[key] = {family, written.files};
}

ClipExportRequest RequestFor(const Source& source, const fs::path& out, int from, int to,
                             std::vector<int> channels) {
    // A KVR request names one file that holds all the channels, the other families one file per
    // channel in channel order.
    ClipExportRequest r;
    r.family = source.family;
    if (source.family == RecordingContainer::Kvr)
        r.kvr = source.files.at(0);
    else
        for (size_t i = 0; i < source.files.size(); ++i) r.sources[i] = source.files[i];
    // Channels count from 1 and targets from 0: {1, 3} fills targets[0] and targets[2], and the
    // empty ones yield no clip. Each name is built from the first source file, the start second
    // and the channel.
    for (int ch : channels)
        r.targets[ch - 1] =
            (out / ClipFileName(source.files.at(0), source.family, from, ch)).string();
    r.from_second = from;
    r.to_second = to;
    return r;
}

std::string Shell(const std::string& command) {
    // The exit status is dropped, so a failing tool shows up only as output that differs from what
    // the caller expects.
    std::string out;
    testsupport::RunCommand(command, &out);
    return out;
}

std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // A directory iterator gives no fixed order, and callers compare the list as a whole.
    std::sort(names.begin(), names.end());
    return names;
}

// The end of the sound stream's last packet, in seconds.
double SoundSeconds(const std::string& clip) {
    // Each packet prints as its start and duration, and tail keeps the last one. A line
    // "1.95,0.05" gives 2.0, because atof stops reading at the comma.
    const std::string out = Shell(
        "ffprobe -v error -select_streams a -show_entries packet=pts_time,duration_time -of "
        "csv=p=0 " +
        Quote(clip) + " | tail -1");
    // No comma means no sound packet was listed; -1 then fails the caller's comparison with the
    // clip's length.
    const size_t comma = out.find(',');
    if (comma == std::string::npos) return -1;
    return std::atof(out.c_str()) + std::atof(out.c_str() + comma + 1);
}

}  // namespace

// Each sound codec the recorders write comes out decodable by ffmpeg without
// an error line, labelled as what it holds, and as long as the pictures; each
// clip starts on a key frame and holds the span's pictures (from the key
// frame at or before the start second, also when that lies more than the
// usual lead before it).
TEST(ClipExport, EveryClipHoldsItsSpanAndItsSound) {
    struct Case {
        RecordingContainer family;
        Audio audio;
        int gop;
        const char* codec;  // of the clip's sound
        int from, to;
        int pictures;  // in the clip
    };
    // The picture count follows from the key frame the clip starts on. With an interval of 75 the
    // key frames lie at 0 and 3 s, so the span 4 to 5 starts at 3 and holds 2 s, or 50 pictures.
    // In the other rows the start second is itself a key frame. The FLV row expects PCM, not the
    // ADPCM its recording was written with.
    const Case cases[] = {
        {RecordingContainer::Kvr, Audio::Voice, 25, "adpcm_ima_wav", 1, 3, 50},
        {RecordingContainer::Kvr, Audio::MsAdpcm, 25, "adpcm_ms", 1, 3, 50},
        {RecordingContainer::Kvr, Audio::Voice, 75, "adpcm_ima_wav", 4, 5, 50},
        {RecordingContainer::Flv, Audio::SwfAdpcm, 25, "pcm_s16le", 2, 4, 50},
        {RecordingContainer::Avi, Audio::MsAdpcm, 25, "adpcm_ms", 2, 4, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.family)) + "/" + c.codec + "/gop " +
                     std::to_string(c.gop));
        const Source source = Recording(c.family, c.audio, c.gop);
        testsupport::TempDir out;
        const ClipExportRequest request = RequestFor(source, out.path(), c.from, c.to, {1, 3});
        std::vector<int> progress;
        const ClipExportResult result =
            ClipExportJob::RunNow(request, nullptr, [&](int p) { progress.push_back(p); });
        ASSERT_EQ(result.outcome, ClipExportResult::Outcome::kDone) << result.error;
        ASSERT_EQ(result.clips.size(), 2u);
        EXPECT_EQ(FolderNames(out.path()).size(), 2u) << "no temporary file stays";
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        for (const std::string& clip : result.clips) {
            SCOPED_TRACE(clip);
            // The first line must describe the pictures, so this also requires the video stream to
            // come first in the clip.
            EXPECT_EQ(Shell("ffprobe -v error -count_packets -show_entries "
                            "stream=codec_name,nb_read_packets -of csv=p=0 " +
                            Quote(clip) + " | head -1"),
                      "h264," + std::to_string(c.pictures) + "\n");
            EXPECT_EQ(
                Shell("ffprobe -v error -select_streams a -show_entries stream=codec_name -of "
                      "csv=p=0 " +
                      Quote(clip)),
                std::string(c.codec) + "\n");
            EXPECT_EQ(Shell("ffprobe -v error -select_streams v -show_entries packet=flags -of "
                            "csv=p=0 " +
                            Quote(clip) + " | head -1")
                          .substr(0, 1),
                      "K");
            // At this log level ffmpeg prints errors only, and they are merged into the captured
            // output, so an empty string means the whole clip decoded.
            EXPECT_EQ(Shell("ffmpeg -nostdin -v error -i " + Quote(clip) + " -f null - 2>&1"), "");
            // Sound packets need not end on a picture boundary, hence the tolerance; 50 pictures
            // stand for 2.0 s.
            EXPECT_NEAR(SoundSeconds(clip), c.pictures / 25.0, 0.15)
                << "sound and pictures differ in length";
        }
    }
}

// Refused requests write nothing and say why, at once; an existing clip is
// kept unless replacing it was asked for, and a source is never a target.
TEST(ClipExport, RefusedRequestsNameTheCauseAndWriteNothing) {
    const Source avi = Recording(RecordingContainer::Avi, Audio::MsAdpcm);
    const Source kvr = Recording(RecordingContainer::Kvr, Audio::Voice);
    testsupport::TempDir out;
    // This is the name RequestFor gives channel 1 from second 1, so the unchanged request meets
    // this file.
    const fs::path existing = out / ClipFileName(kvr.files[0], RecordingContainer::Kvr, 1, 1);
    std::ofstream(existing) << "keep";
    const fs::path missing = out / "20260314081500_1000.kvr";

    struct Case {
        const char* name;
        std::function<void(ClipExportRequest&)> change;
        const char* cause;
    };
    // A case whose target is the existing clip allows overwriting when it is after another cause,
    // since the existing clip could otherwise be reported first. The empty span does without it
    // and so also requires the span to be checked earlier.
    const Case cases[] = {
        {"empty span", [](ClipExportRequest& r) { r.to_second = r.from_second; }, "after"},
        {"existing clip", [](ClipExportRequest&) {}, "exists already"},
        {"source as target, replacing allowed",
         [&](ClipExportRequest& r) {
             r.family = RecordingContainer::Avi;
             r.kvr.clear();
             for (size_t i = 0; i < avi.files.size(); ++i) r.sources[i] = avi.files[i];
             r.targets = {};
             r.targets[1] = avi.files[1];
             r.overwrite = true;
         },
         "recording being read"},
        {"URL target", [](ClipExportRequest& r) { r.targets[0] = "tcp://127.0.0.1:9/clip.avi"; },
         "not a local file path"},
        {"missing input",
         [&](ClipExportRequest& r) {
             r.kvr = missing.string();
             r.overwrite = true;
         },
         "cannot be opened"},
        {"channel it lacks",
         [&](ClipExportRequest& r) {
             r.targets = {};
             // Index 6 is channel 7, while the recording has four.
             r.targets[6] = (out / "x_07.avi").string();
             r.overwrite = true;
         },
         "has no channel 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipExportRequest request = RequestFor(kvr, out.path(), 1, 3, {1});
        c.change(request);
        ClipExportJob job({}, {});
        std::string error;
        // Start itself returns the refusal and its cause, so there is no job to wait for before
        // looking at the folder.
        EXPECT_FALSE(job.Start(request, &error));
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        EXPECT_FALSE(job.Running());
        EXPECT_EQ(FolderNames(out.path()), std::vector<std::string>{existing.filename()});
        std::ifstream in(existing);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "keep");
    }
    // Asked to replace it, the export does.
    ClipExportRequest request = RequestFor(kvr, out.path(), 1, 3, {1});
    request.overwrite = true;
    const ClipExportResult result = ClipExportJob::RunNow(request);
    ASSERT_EQ(result.outcome, ClipExportResult::Outcome::kDone) << result.error;
    // The old content was four bytes, so this size can only come from a new clip.
    EXPECT_GT(fs::file_size(existing), 1000u);
}

// A cancelled export and one whose input ends before the span leave no file
// behind, and neither is reported as done.
TEST(ClipExport, CancelledOrFailedExportsLeaveNothing) {
    const Source kvr = Recording(RecordingContainer::Kvr, Audio::Voice);
    testsupport::TempDir out;
    {
        ClipExportRequest request = RequestFor(kvr, out.path(), 1, 5, {1, 2, 3, 4});
        request.evidence = true;
        std::atomic<bool> cancel{false};
        // The flag is raised from the progress callback, which places the cancellation partway
        // through the export however fast the machine is.
        const ClipExportResult result = ClipExportJob::RunNow(request, &cancel, [&](int percent) {
            if (percent >= 30) cancel = true;
        });
        EXPECT_EQ(result.outcome, ClipExportResult::Outcome::kCancelled);
        EXPECT_TRUE(FolderNames(out.path()).empty());
    }
    {
        // The file cut in the middle of second 2: the span [3, 5) has no pictures.
        const fs::path cut = out / fs::path(kvr.files[0]).filename();
        fs::copy_file(kvr.files[0], cut);
        // A third of the bytes of a six-second recording keeps roughly its first two seconds, well
        // short of second 3.
        fs::resize_file(cut, fs::file_size(cut) * 2 / 6);
        Source damaged{RecordingContainer::Kvr, {cut.string()}};
        // The clips get a folder of their own, because the cut recording in the outer one would
        // count as a leftover.
        const fs::path clips = out / "clips";
        fs::create_directories(clips);
        ClipExportRequest request = RequestFor(damaged, clips, 3, 5, {1});
        request.evidence = true;
        const ClipExportResult result = ClipExportJob::RunNow(request);
        EXPECT_EQ(result.outcome, ClipExportResult::Outcome::kFailed);
        EXPECT_NE(result.error.find("no pictures"), std::string::npos) << result.error;
        EXPECT_TRUE(FolderNames(clips).empty());
    }
}

// The export runs beside playback: Stop, a seek and another recording in the
// same player leave the clip whole, identical to one cut with nothing
// playing, and the player goes on playing the recording it was given.
TEST(ClipExport, PlaybackCommandsDoNotTouchARunningExport) {
    const Source kvr = Recording(RecordingContainer::Kvr, Audio::Voice);
    const Source other = Recording(RecordingContainer::Kvr, Audio::MsAdpcm);
    testsupport::TempDir out;
    // Both exports produce the same file name, so the reference clip needs a separate folder.
    const fs::path alone = out / "alone";
    fs::create_directories(alone);
    const ClipExportResult reference = ClipExportJob::RunNow(RequestFor(kvr, alone, 1, 5, {2}));
    ASSERT_EQ(reference.outcome, ClipExportResult::Outcome::kDone) << reference.error;

    HeadlessPlayer::Options options;
    options.sound = false;
    HeadlessPlayer headless(options);
    PlayerCore& core = headless.Core();
    core.PlayKvr(kvr.files[0]);
    const ClipExportRequest request = RequestFor(kvr, out.path(), 1, 5, {2});
    core.SetExportPaths(request.targets);
    std::string error;
    // The request carries only the span: the targets were set just before, and the source is the
    // recording the player was given. Both must be in place by now.
    ASSERT_TRUE(core.RequestExport(1, 5, &error)) << error;
    core.Stop();
    core.SeekToSecond(3);
    // If the export took its source from the player after this point, it would read the other
    // recording, whose sound codec differs, and the hashes below would not match.
    core.PlayKvr(other.files[0]);
    // The result is read only after this wait, as the export may still be running.
    core.WaitForExport();
    const ClipExportResult result = core.LastExportResult();
    ASSERT_EQ(result.outcome, ClipExportResult::Outcome::kDone) << result.error;
    // Compares stream, size, flags and data hash packet by packet, so a lost, altered or reordered
    // packet shows.
    const std::string hashes =
        "ffprobe -v error -show_entries packet=stream_index,size,flags "
        "-show_data_hash MD5 -show_packets -of csv=p=0 ";
    EXPECT_EQ(Shell(hashes + Quote(result.clips.at(0))),
              Shell(hashes + Quote(reference.clips.at(0))));
    std::lock_guard lock(headless.State().names_mutex);
    EXPECT_EQ(headless.State().requested_kvr, other.files[0]);
}
