#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixture/DriveRecords.h"
#include "fixture/RecordingSpec.h"

namespace evidencetest {

struct ToolRun {
    int status = 0;
    std::string out;
    std::string err;
    std::vector<nlohmann::json> Lines() const;  // standard output as JSON lines
};

// Runs varrow-tool with the arguments (already quoted for the shell).
ToolRun Tool(const std::string& args);

std::string Quote(const std::string& text);
std::string Quote(const std::filesystem::path& path);

// A small recording of real H.264 with the drive's records, 2 channels.
fixture::RecordingSpec SmallSpec(double seconds = 3);

enum class Container { kKvr, kFlv, kAvi };
const char* ContainerName(Container container);
// Writes the recording; its files (one KVR, or one per channel).
std::vector<std::string> WriteRecording(const std::filesystem::path& root, Container container,
                                        const fixture::RecordingSpec& spec);

// An FLV file of records only (no pictures), written by the test: each entry
// is a packet time in milliseconds and an AMF0 record.
void WriteRecordsFlv(const std::filesystem::path& path,
                     const std::vector<std::pair<uint32_t, std::string>>& records);

}  // namespace evidencetest
