#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "fixture/KvrRecording.h"
#include "tool/ToolCommand.h"

namespace {

// The demo folder: a four-channel KVR recording of a minute with sound, GPS
// and sensor records.
fixture::RecordingSpec DemoKvrSpec() {
    fixture::RecordingSpec spec;
    spec.start = {2026, 3, 14, 8, 15, 0};
    spec.channels = 4;
    spec.seconds = 60;
    spec.video = fixture::VideoFormat::D1();
    spec.audio = fixture::AudioCodec::Voice;
    return spec;
}

int RunDemo(const std::string& dir) {
    const auto began = std::chrono::steady_clock::now();
    std::filesystem::path root = dir;
    fixture::WrittenRecording written;
    std::string error;
    if (!fixture::WriteKvrRecording(root, DemoKvrSpec(), &written, &error)) throw ToolError(error);
    nlohmann::json files = nlohmann::json::array();
    for (const auto& f : written.files) files.push_back(f);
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
