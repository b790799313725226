/*
 * Builds a command-line program from subcommands that ToolCommand objects add to one shared
 * registry as they are constructed, which has to happen before main walks it. main sets up each
 * registered subcommand on the parser, parses the arguments and runs the callable of the one
 * given. A failed parse or a thrown exception goes to standard error and gives exit status 1.
 */
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "catalogue/RecordingName.h"
#include "container/LibavLimits.h"
#include "tool/JsonText.h"
#include "tool/ToolCommand.h"

namespace {

struct Registered {
    std::string name;
    std::string description;
    ToolSetup setup;
};

// A function-local static is built on first use, so a ToolCommand constructed during static
// initialisation finds the vector ready whatever the initialisation order.
std::vector<Registered>& Registry() {
    static std::vector<Registered> commands;
    return commands;
}

}  // namespace

ToolCommand::ToolCommand(std::string name, std::string description, ToolSetup setup) {
    Registry().push_back({std::move(name), std::move(description), std::move(setup)});
}

void PrintJson(const nlohmann::json& value) {
    std::cout << JsonLine(value) << '\n';
    std::cout.flush();
}

void RequireFile(const std::string& path) {
    // With an error_code the check does not throw: a path that cannot be examined is reported like
    // one that does not exist.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw ToolError(path + ": no such file");
}

int main(int argc, char** argv) {
    LimitLibavAllocations();
    // Standard output carries the JSON: diagnostics go to standard error.
    SetNameDiagnosticStream(stderr);
    CLI::App app{"varrow-tool: the Varrow player's code paths, headless, with JSON output"};
    app.set_version_flag("--version", std::string("varrow-tool ") + VARROW_VERSION);
    app.require_subcommand(0, 1);

    std::vector<std::pair<CLI::App*, ToolRun>> runs;
    for (auto& command : Registry()) {
        CLI::App* sub = app.add_subcommand(command.name, command.description);
        // The callable is kept until parsing is over, so it runs with the option values filled in.
        runs.emplace_back(sub, command.setup(*sub));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "varrow-tool: " << e.what() << '\n';
        return 1;
    }

    for (auto& [sub, run] : runs) {
        if (!sub->parsed()) continue;
        try {
            return run();
        } catch (const std::exception& e) {
            std::cout.flush();
            std::cerr << "varrow-tool " << sub->get_name() << ": " << e.what() << '\n';
            return 1;
        }
    }
    std::cout << app.help();
    return 0;
}
