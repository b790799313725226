#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

// Subcommands of varrow-tool register themselves from their own source file:
//
//   static ToolCommand probe("probe", "Print the stream parameters of a recording",
//       [](CLI::App& app) -> ToolRun {
//           auto file = std::make_shared<std::string>();
//           app.add_option("FILE", *file)->required();
//           return [file] { ...; return 0; };
//       });
//
// The setup function adds the subcommand's options and returns the function
// that runs it once the command line is parsed. A run throws ToolError for bad
// input; main prints its message as one line on standard error and exits 1.
using ToolRun = std::function<int()>;
using ToolSetup = std::function<ToolRun(CLI::App&)>;

struct ToolCommand {
    ToolCommand(std::string name, std::string description, ToolSetup setup);
};

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Prints one JSON object as one line on standard output.
void PrintJson(const nlohmann::json& value);

// Throws ToolError "<path>: no such file" unless path names a regular file.
void RequireFile(const std::string& path);
