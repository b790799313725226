// Benchmark helper for the KVR reader: writes a long recording from real
// H.264 and times random seeks in it.
//
//   kvr_bench make FILE [--seconds N] [--kbps K]
//   kvr_bench seek FILE [--count N] [--seed S]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "container/KvrDemuxer.h"
#include "fixture/DriveRecords.h"
#include "fixture/H264Encoder.h"
#include "fixture/KvrWriter.h"

namespace {

constexpr int kChannels = 4;
constexpr int kFps = 25;
constexpr int kSegmentSeconds = 10;  // encoded once, then repeated
// Together with the packet rate this gives 168 * 25 = 4200 bytes of voice a second for each
// channel.
constexpr int kVoicePacketBytes = 168;
constexpr int kVoicePacketsPerSecond = 25;

// Returns 1 so that a caller can print the reason and leave with the failing exit code in one
// statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kvr_bench: %s\n", message.c_str());
    return 1;
}

// The scan starts at index 3, after the program name, command and file, and stops one short of the
// end, so an option given last without a value keeps the fallback. The first match wins, and atof
// turns text that is no number into 0.
double ArgOr(int argc, char** argv, const char* name, double fallback) {
    for (int i = 3; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == name) return std::atof(argv[i + 1]);
    }
    return fallback;
}

// Encodes one short segment per channel, then interleaves its pictures with voice and GPS records
// until the asked length is reached. Encoding cost therefore stays the same however long the
// recording is.
int Make(const std::string& path, int seconds, int kbps) {
    fixture::VideoFormat format;  // D1, GOP of one second
    format.bitrateKbps = kbps;
    format.threads = 4;
    std::vector<std::vector<fixture::EncodedFrame>> frames(kChannels);
    for (int ch = 0; ch < kChannels; ++ch) {
        std::string error;
        if (!fixture::EncodeTestStream(format, ch + 1, 0, kFps * kSegmentSeconds, frames[ch], &error))
            return Fail(error);
    }
    fixture::KvrWriter writer;
    if (!writer.Open(path, {kChannels, kChannels, 1}, fixture::KvrHeaderForm::OneByte))
        return Fail(writer.Error());
    fixture::KvrMetadata meta;
    meta.durationMs = seconds * 1000.0;
    meta.busnum = "BENCH-1";
    // The same counts as given to Open: four video, four audio and one data stream, matching the
    // indexes 0 to 8 written below.
    meta.streams = fixture::DeclaredStreams({kChannels, kChannels, 1});
    if (!writer.WriteMetadata(meta)) return Fail(writer.Error());

    fixture::DriveSimulator drive(1700000000, "BENCH-1");
    // Filler of the right size: Seek reads packets but decodes no voice.
    const std::string voice(kVoicePacketBytes, '\x11');
    const int64_t total = int64_t{seconds} * kFps;
    for (int64_t i = 0; i < total; ++i) {
        // Microseconds, 40000 per picture. The last picture of the default 3600 seconds is at
        // 3599960000, which fits an unsigned 32-bit value but not a signed one.
        const auto t = static_cast<uint32_t>(i * 1000000 / kFps);
        for (int ch = 0; ch < kChannels; ++ch) {
            // Picture 250 takes frame 0 of the segment again, picture 251 frame 1, and so on.
            const auto& f = frames[ch][static_cast<size_t>(i % (kFps * kSegmentSeconds))];
            // The small offsets give each record of one picture its own timestamp: video at t to t
            // + 3, voice at t + 10 to t + 13, GPS at t + 20.
            writer.WriteVideo(ch, t + ch, f.key, f.data.data(), f.data.size());
            writer.WriteAudio(kChannels + ch, t + 10 + ch, fixture::kSound8kMono16, voice.data(), voice.size());
        }
        // One GPS record a second, on stream 8, after video 0 to 3 and audio 4 to 7. Dividing by a
        // double gives the drive time in seconds.
        if (i % kFps == 0) writer.WriteData(2 * kChannels, t + 20, fixture::GpsRecord(drive.GpsAt(i / double{kFps})));
        static_assert(kVoicePacketsPerSecond == kFps, "one voice packet per picture");
    }
    if (!writer.Close()) return Fail(writer.Error());
    return 0;
}

// Times random seeks over the whole duration and prints the figures as one JSON line. A seek
// counts as found when the packet read after it is not later than the target.
int Seek(const std::string& path, int count, unsigned seed) {
    KvrDemuxer demuxer;
    if (!demuxer.Open(path)) return Fail(path + ": cannot open");
    if (demuxer.ReadHeader(KvrHeaderForm::kOneByte) < 0) return Fail(path + ": no KVR header");
    // Kept so that the position can be put back to the first tag once the metadata has been read.
    const int64_t first_tag = demuxer.Position();
    demuxer.ReadLeadingMetadata();
    demuxer.SeekToPosition(first_tag);
    const KvrFileValues file = demuxer.File();
    if (file.duration_us <= 0) return Fail(path + ": no duration");

    // A fixed seed repeats the same targets, so two runs on one build can be compared.
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int64_t> target(1, file.duration_us - 1);
    std::vector<double> ms;
    int found = 0;
    KvrPacket packet;
    for (int i = 0; i < count; ++i) {
        const int64_t t = target(random);
        // The timed span covers the seek and the first packet read after it; drawing the target
        // and storing the result stay outside.
        auto begin = std::chrono::steady_clock::now();
        bool ok = demuxer.SeekToTime(t, file.file_size, file.duration_us);
        bool read = demuxer.ReadPacket(&packet) == kContainerOk;
        auto end = std::chrono::steady_clock::now();
        // The pts is compared only after a successful read, since the packet object is reused from
        // one round to the next.
        found += ok && read && packet.pts <= t;
        ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    }
    // The percentiles are picked by index from the sorted times: with 100 seeks, the median is
    // element 50, p90 element 90 and the maximum element 99.
    std::sort(ms.begin(), ms.end());
    std::printf("{\"seeks\": %d, \"found\": %d, \"median_ms\": %.3f, \"p90_ms\": %.3f, \"max_ms\": %.3f}\n",
                count, found, ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Fail("usage: kvr_bench make|seek FILE [options]");
    const std::string command = argv[1];
    const std::string path = argv[2];
    // Option values are parsed as doubles and then truncated, so "--seconds 2.9" makes two
    // seconds.
    if (command == "make")
        return Make(path, static_cast<int>(ArgOr(argc, argv, "--seconds", 3600)),
                    static_cast<int>(ArgOr(argc, argv, "--kbps", 560)));
    if (command == "seek")
        return Seek(path, static_cast<int>(ArgOr(argc, argv, "--count", 100)),
                    static_cast<unsigned>(ArgOr(argc, argv, "--seed", 1)));
    return Fail("unknown command " + command);
}
