#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "playback/ClipNames.h"
#include "playback/HeadlessPlayer.h"
#include "tool/ToolCommand.h"

namespace {

namespace fs = std::filesystem;
constexpr int kExportTimeoutMs = 60 * 60 * 1000;

struct ExportOptions {
    std::vector<std::string> files;
    int from = 0;
    int to = 0;
    std::vector<int> channels;
    std::string out;
};

int RunExport(const ExportOptions& o) {
    if (o.to <= o.from) throw ToolError("--to must be after --from");
    const std::optional<RecordingContainer> container = ContainerOfPath(o.files.front());
    if (!container) throw ToolError(o.files.front() + ": not a .kvr, .avi or .flv file");
    const RecordingContainer family = *container;
    for (const std::string& file : o.files) {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) throw ToolError(file + ": no such file");
    }
    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (!fs::is_directory(o.out, ec)) throw ToolError(o.out + ": cannot create the folder");

    std::array<std::string, kPlaybackSlots> exports;
    std::vector<std::string> written;
    for (int channel : o.channels) {
        exports[channel - 1] =
            (fs::path(o.out) / ClipFileName(o.files.front(), family, o.from, channel)).string();
        written.push_back(exports[channel - 1]);
    }

    HeadlessPlayer::Options options;
    options.untimed = true;  // the clips are the same at any pace
    options.sound = false;
    std::string error;
    {
        HeadlessPlayer headless(options);
        PlayerCore& player = headless.Core();
        if (family == RecordingContainer::Kvr) {
            player.PlayKvr(o.files.front());
        } else {
            std::array<std::string, kPlaybackSlots> paths;
            for (size_t i = 0; i < o.files.size() && i < kPlaybackSlots; ++i) paths[i] = o.files[i];
            player.PlayChannelSet(family, paths, 0);
        }
        if (!headless.Export(exports, o.from, o.to, kExportTimeoutMs, &error))
            throw ToolError(error);
    }
    nlohmann::json files = nlohmann::json::array();
    for (const std::string& path : written)
        if (fs::exists(path, ec)) files.push_back(path);
    PrintJson({{"files", files}});
    return 0;
}

ToolCommand export_command(
    "export", "Cut a span of chosen channels of a recording into AVI files",
    [](CLI::App& app) -> ToolRun {
        auto o = std::make_shared<ExportOptions>();
        app.add_option("FILE", o->files, "a KVR file, or the AVI or FLV files of one recording")
            ->required();
        app.add_option("--from", o->from, "first second")
            ->required()
            ->check(CLI::NonNegativeNumber);
        app.add_option("--to", o->to, "end second")->required()->check(CLI::NonNegativeNumber);
        app.add_option("--channels", o->channels, "channels counted from 1, e.g. 1,3")
            ->required()
            ->delimiter(',')
            ->check(CLI::Range(1, kPlaybackSlots));
        app.add_option("--out", o->out, "output folder")->required();
        return [o] { return RunExport(*o); };
    });

}  // namespace
