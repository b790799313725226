/*
 * Lets the evidence tests run the varrow-tool binary through a shell and write small recordings
 * for it to read. Tool gathers the exit status and both output streams, and ToolRun::Lines then
 * parses standard output as one JSON value per line. The writers report trouble as GoogleTest
 * failures instead of returning it.
 */
#include "EvidenceTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fixture/ChannelFileSets.h"
#include "fixture/FlvWriter.h"
#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"

namespace evidencetest {

std::vector<nlohmann::json> ToolRun::Lines() const {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    // Blank lines are skipped, but parse throws on a line that is not JSON, so this suits output
    // in JSON lines and not a GPX or CSV printed there.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Quote(const std::filesystem::path& path) {
    return Quote(path.string());
}

ToolRun Tool(const std::string& args) {
    testsupport::TempDir dir;
    const auto err = dir / "stderr";
    ToolRun run;
    run.status = testsupport::RunCommand(
        Quote(testsupport::BuildDir() / "varrow-tool") + " " + args + " 2>" + Quote(err), &run.out);
    run.err = testsupport::ReadFile(err);
    return run;
}

fixture::RecordingSpec SmallSpec(double seconds) {
    fixture::RecordingSpec spec;
    spec.channels = 2;
    spec.seconds = seconds;
    spec.video = {176, 144, 10, 10};
    return spec;
}

const char* ContainerName(Container container) {
    return container == Container::kKvr ? "kvr" : container == Container::kFlv ? "flv" : "avi";
}

std::vector<std::string> WriteRecording(const std::filesystem::path& root, Container container,
                                        const fixture::RecordingSpec& spec) {
    fixture::WrittenRecording written;
    std::string error;
    const bool ok =
        container == Container::kKvr   ? fixture::WriteKvrRecording(root, spec, &written, &error)
        : container == Container::kFlv ? fixture::WriteFlvRecording(root, spec, &written, &error)
                                       : fixture::WriteAviRecording(root, spec, &written, &error);
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a failure the caller
    // still goes on with whatever files were filled in.
    EXPECT_TRUE(ok) << error;
    return written.files;
}

void WriteRecordsFlv(const std::filesystem::path& path,
                     const std::vector<std::pair<uint32_t, std::string>>& records) {
    fixture::FlvWriter writer;
    ASSERT_TRUE(writer.Open(path, 0x01)) << writer.Error();
    for (const auto& [time_ms, record] : records)
        ASSERT_TRUE(writer.WriteData(time_ms, record)) << writer.Error();
    ASSERT_TRUE(writer.Close()) << writer.Error();
}

}  // namespace evidencetest
