/*
 * Writes three sets of demo recordings into one folder, KVR, FLV and AVI in that order, and prints
 * the folder, the files and the time taken as JSON. DemoSpec builds the settings for each set and
 * WriteSet runs the matching fixture writer. The first writer that fails ends the command, and
 * nothing here removes the sets written before it.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "fixture/ChannelFileSets.h"
#include "fixture/KvrRecording.h"
#include "tool/ToolCommand.h"

namespace {

// The demo folder, one day of one car: a four-channel KVR recording of a
// minute with sound, GPS and sensor records, then a four-channel FLV set and
// a four-channel AVI set of half a minute each.
fixture::RecordingSpec DemoSpec(int minute, double seconds, fixture::AudioCodec audio) {
    // The sets differ only in start minute, length and audio codec. They start at 08:15, 08:20 and
    // 08:25 and last 60, 30 and 30 seconds, so their times do not overlap.
    fixture::RecordingSpec spec;
    spec.start = {2026, 3, 14, 8, minute, 0};
    spec.channels = 4;
    spec.seconds = seconds;
    spec.video = fixture::VideoFormat::D1();
    spec.audio = audio;
    return spec;
}

using SetWriter = bool (*)(const std::filesystem::path&, const fixture::RecordingSpec&,
                           fixture::WrittenRecording*, std::string*);

void WriteSet(SetWriter write, const std::filesystem::path& root,
              const fixture::RecordingSpec& spec, nlohmann::json& files) {
    fixture::WrittenRecording written;
    std::string error;
    if (!write(root, spec, &written, &error)) throw ToolError(error);
    for (const auto& f : written.files) files.push_back(f);
}

int RunDemo(const std::string& dir) {
    // A steady clock is not moved by changes to the system time, so the elapsed time cannot come
    // out negative.
    const auto began = std::chrono::steady_clock::now();
    std::filesystem::path root = dir;
    nlohmann::json files = nlohmann::json::array();
    WriteSet(fixture::WriteKvrRecording, root, DemoSpec(15, 60, fixture::AudioCodec::Voice), files);
    WriteSet(fixture::WriteFlvRecording, root, DemoSpec(20, 30, fixture::AudioCodec::SwfAdpcm),
             files);
    WriteSet(fixture::WriteAviRecording, root, DemoSpec(25, 30, fixture::AudioCodec::MsAdpcm),
             files);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - began)
                        .count();
    PrintJson({{"folder", std::filesystem::absolute(root).string()},
               {"files", files},
               {"elapsed_ms", ms}});
    return 0;
}

ToolCommand demo("demo", "Write a folder of demo recordings", [](CLI::App& app) -> ToolRun {
    auto dir = std::make_shared<std::string>();
    app.add_option("DIR", *dir, "Folder to write the recordings into")->required();
    return [dir] { return RunDemo(*dir); };
});

}  // namespace
