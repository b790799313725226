/*
 * Cuts a span of seconds from chosen channels of a recording into clips in a local folder.
 * RunExport checks the span, the input files and the output folder, then fills a ClipExportRequest
 * and hands it to ClipExportJob::RunNow. A failed check throws ToolError before the job starts.
 * The printed JSON keeps clips and sidecars apart.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playback/ClipExportJob.h"
#include "playback/ClipNames.h"
#include "tool/ToolCommand.h"

namespace {

namespace fs = std::filesystem;

struct ExportOptions {
    std::vector<std::string> files;
    int from = 0;
    int to = 0;
    std::vector<int> channels;
    std::string out;
    bool overwrite = false;
    bool no_sidecars = false;
};

int RunExport(const ExportOptions& o) {
    if (o.to <= o.from) throw ToolError("--to must be after --from");
    // FILE is a required option, so front() has an element. The first file alone decides the
    // family of the whole export.
    const std::optional<RecordingContainer> container = ContainerOfPath(o.files.front());
    if (!container) throw ToolError(o.files.front() + ": not a .kvr, .avi or .flv file");
    const RecordingContainer family = *container;
    for (const std::string& file : o.files) {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) throw ToolError(file + ": no such file");
    }
    // The clips go to a folder of this machine, never to a URL.
    if (o.out.find("://") != std::string::npos) throw ToolError(o.out + ": not a local folder");
    std::error_code ec;
    fs::create_directories(o.out, ec);
    // create_directories returns false for a folder that exists already, so success is judged by
    // whether the folder is there now.
    if (!fs::is_directory(o.out, ec)) throw ToolError(o.out + ": cannot create the folder");

    ClipExportRequest request;
    request.family = family;
    // A KVR export uses only the first file. AVI and FLV files fill the slots in command-line
    // order, and files beyond kPlaybackSlots are ignored.
    if (family == RecordingContainer::Kvr) {
        request.kvr = o.files.front();
    } else {
        for (size_t i = 0; i < o.files.size() && i < kPlaybackSlots; ++i)
            request.sources[i] = o.files[i];
    }
    // Channels count from 1 and targets from 0, so channel 3 fills targets[2]. The option's range
    // check keeps the index inside the slots; a channel given twice just fills its slot again.
    for (int channel : o.channels)
        request.targets[channel - 1] =
            (fs::path(o.out) / ClipFileName(o.files.front(), family, o.from, channel)).string();
    request.from_second = o.from;
    request.to_second = o.to;
    request.overwrite = o.overwrite;
    request.evidence = !o.no_sidecars;

    const ClipExportResult result = ClipExportJob::RunNow(request);
    if (result.outcome != ClipExportResult::Outcome::kDone) throw ToolError(result.error);
    nlohmann::json files = nlohmann::json(result.clips);
    nlohmann::json sidecars = nlohmann::json::array();
    // The clips come first in result.files and the rest are sidecars: with 2 clips and 5 files,
    // entries 2 to 4 are listed here.
    for (size_t i = result.clips.size(); i < result.files.size(); ++i)
        sidecars.push_back(result.files[i]);
    PrintJson({{"files", files}, {"sidecars", sidecars}});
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
        app.add_flag("--overwrite", o->overwrite, "replace clips that exist already");
        app.add_flag("--no-sidecars", o->no_sidecars,
                     "leave out the track sidecars, the export record and SHA256SUMS");
        return [o] { return RunExport(*o); };
    });

}  // namespace
