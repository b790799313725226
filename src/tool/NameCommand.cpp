/*
 * Shows what a file name alone says about a recording, parsed by the rules of the container given
 * on the command line. The name goes to the parser as text, with no check that such a file exists.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "catalogue/RecordingName.h"
#include "tool/ToolCommand.h"

namespace {

// A tm counts years from 1900 and months from 0, so year 124 and month 0 print as 2024-01. A
// zeroed tm prints as 1900-01-00 00:00:00.
std::string FormatStart(const std::tm& tm) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

const std::map<std::string, RecordingContainer> kContainers = {{"kvr", RecordingContainer::Kvr},
                                                               {"avi", RecordingContainer::Avi},
                                                               {"flv", RecordingContainer::Flv}};

ToolCommand name_command(
    "name", "Parse a recording file name by the rules of its container",
    [](CLI::App& app) -> ToolRun {
        auto name = std::make_shared<std::string>();
        // Only a starting value: --container is required, so a parsed command line replaces it.
        auto container = std::make_shared<RecordingContainer>(RecordingContainer::Kvr);
        app.add_option("NAME", *name, "file name (folder and extension are dropped)")->required();
        app.add_option("--container", *container, "kvr, avi or flv")
            ->required()
            ->transform(CLI::CheckedTransformer(kContainers, CLI::ignore_case));
        return [name, container] {
            RecordingName parsed;
            // The result is printed whatever its sign and the command still returns 0, so a caller
            // tells a failed parse by the "result" field.
            int64_t result = ParseRecordingName(name->c_str(), *container, &parsed);
            PrintJson({{"result", result},
                       {"start", FormatStart(parsed.start)},
                       {"kind", parsed.kind},
                       {"channel", parsed.channel},
                       {"duration", parsed.duration},
                       {"car", parsed.car}});
            return 0;
        };
    });

}  // namespace
