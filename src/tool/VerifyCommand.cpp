/*
 * Checks files against a SHA256SUMS list and prints one JSON line for each item, then one with the
 * totals. FindSums turns the target into the path of a list; VerifySums works through it and hands
 * each result to a callback that prints it. The exit code is 0 only if the summary finds
 * everything in order.
 */
#include <iostream>
#include <memory>
#include <string>

#include "evidence/Sha256Sums.h"
#include "tool/ToolCommand.h"

namespace {

constexpr double kBytesPerMegabyte = 1e6;

nlohmann::json ItemJson(const VerifyItem& item) {
    nlohmann::json line = {{"file", item.name}, {"status", VerifyStatusName(item.status)}};
    // The expected digest is left out for a file that matches, where it would add nothing to the
    // computed one.
    if (!item.expected.empty() && item.status != VerifyStatus::kOk)
        line["expected"] = item.expected;
    // Digest and size go together: without a computed digest, neither is printed.
    if (!item.actual.empty()) {
        line["sha256"] = item.actual;
        line["size"] = item.size;
    }
    if (!item.error.empty()) line["error"] = item.error;
    return line;
}

int RunVerify(const std::string& target) {
    std::string list, error;
    if (!FindSums(target, &list, &error)) throw ToolError(error);
    VerifySummary summary;
    // Item lines may already be out when this fails, so lines with no summary after them mean an
    // unfinished run.
    if (!VerifySums(
            list, [](const VerifyItem& item) { PrintJson(ItemJson(item)); }, &summary, &error))
        throw ToolError(error);
    // Guards against dividing by zero when no time was measured. As an example, 250,000,000 bytes
    // in 2 seconds give 125.
    const double rate = summary.seconds > 0 ? static_cast<double>(summary.bytes) /
                                                  kBytesPerMegabyte / summary.seconds
                                            : 0;
    PrintJson({{"summary",
                {{"list", list},
                 {"files", summary.files},
                 {"ok", summary.ok},
                 {"changed", summary.changed},
                 {"missing", summary.missing},
                 {"unreadable", summary.unreadable},
                 {"invalid", summary.invalid},
                 {"bytes", summary.bytes},
                 {"seconds", summary.seconds},
                 {"mb_per_s", rate}}}});
    // The summary is printed before the exit code is chosen, so both outcomes have one. A
    // ToolError also ends in exit code 1, and the summary line is what tells a mismatch from a
    // list that could not be used.
    if (summary.AllOk()) return 0;
    std::cerr << "varrow-tool verify: " << summary.files - summary.ok << " of " << summary.files
              << " files are not as listed in " << list << "\n";
    return 1;
}

ToolCommand verify_command("verify",
                           "Check the files a SHA256SUMS list names against their SHA-256",
                           [](CLI::App& app) -> ToolRun {
                               auto target = std::make_shared<std::string>();
                               app.add_option("TARGET", *target,
                                              "a folder holding SHA256SUMS, or the list itself")
                                   ->required();
                               return [target] { return RunVerify(*target); };
                           });

}  // namespace
