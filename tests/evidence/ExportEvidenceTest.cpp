#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QXmlStreamReader>

#include "EvidenceTestSupport.h"
#include "evidence/ExportEvidence.h"
#include "evidence/Sha256Sums.h"
#include "fixtures/TestSupport.h"

namespace {

using namespace evidencetest;
namespace fs = std::filesystem;

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

int GpxPoints(const std::string& bytes) {
    QXmlStreamReader xml(QByteArray::fromStdString(bytes));
    int points = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QString("trkpt"))
            ++points;
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return points;
}

std::string SumsCheck(const fs::path& folder) {
    std::string out;
    const int status = testsupport::RunCommand(
        "cd " + Quote(folder) + " && sha256sum --strict -c SHA256SUMS 2>&1", &out);
    return status == 0 ? "" : out;
}

// Real clips of channels 1 and 2, seconds [2, 4), cut by the export command.
struct Exported {
    std::vector<std::string> sources;
    std::vector<std::string> clips;
};

Exported ExportClips(const testsupport::TempDir& dir, const fs::path& out) {
    Exported e;
    e.sources = WriteRecording(dir / "rec", Container::kKvr, SmallSpec(6));
    ToolRun run = Tool("export " + Quote(e.sources.front()) + " --from 2 --to 4 --channels 1,2" +
                       " --no-sidecars --out " + Quote(out));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<nlohmann::json> lines = run.Lines();
    for (const auto& file : lines.at(0)["files"]) e.clips.push_back(file.get<std::string>());
    EXPECT_EQ(e.clips.size(), 2u);
    return e;
}

ExportSpan SpanOf(const Exported& e) {
    ExportSpan span;
    span.sources = e.sources;
    span.from_ms = 2000;
    span.to_ms = 4000;
    span.channels = {1, 2};
    return span;
}

}  // namespace

// Beside the clips: the span's track as GPX and CSV, the export record and a
// SHA256SUMS of everything written that sha256sum and verify accept; one
// changed byte of a clip, or a removed sidecar, and verify fails.
TEST(ExportEvidence, SidecarsRecordAndSumsBesideTheClips) {
    testsupport::TempDir dir;
    const fs::path out = dir / "out";
    const Exported e = ExportClips(dir, out);
    ExportEvidence evidence(SpanOf(e), e.clips);
    std::string error;
    uint64_t hashed = 0;
    ASSERT_TRUE(evidence.Prepare(
        nullptr, [&](uint64_t n) { hashed = n; }, &error))
        << error;
    EXPECT_EQ(hashed, evidence.PrepareBytes());
    // Nothing is visible before the commit.
    EXPECT_FALSE(fs::exists(evidence.GpxPath()));
    ASSERT_TRUE(evidence.Commit(e.clips, nullptr, &error)) << error;

    const std::string base = "20260314081502_1000";  // the clips' name without the channel
    EXPECT_EQ(FolderNames(out),
              (std::vector<std::string>{base + ".csv", base + ".export.json", base + ".gpx",
                                        base + "_01.avi", base + "_02.avi", "SHA256SUMS"}));
    EXPECT_EQ(SumsCheck(out), "");
    EXPECT_EQ(Tool("verify " + Quote(out)).status, 0);
    EXPECT_EQ(GpxPoints(testsupport::ReadFile(out / (base + ".gpx"))), 2);  // seconds 2 and 3
    const std::string csv = testsupport::ReadFile(out / (base + ".csv"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 20);

    const nlohmann::json record =
        nlohmann::json::parse(testsupport::ReadFile(out / (base + ".export.json")));
    std::string sum;
    testsupport::RunCommand("sha256sum " + Quote(e.sources.front()), &sum);
    ASSERT_EQ(record["sources"].size(), 1u);
    EXPECT_EQ(record["sources"][0]["sha256"], sum.substr(0, 64));
    EXPECT_EQ(record["sources"][0]["size"], fs::file_size(e.sources.front()));
    EXPECT_EQ(record["sources"][0]["path"], fs::absolute(e.sources.front()).string());
    EXPECT_EQ(record["span"]["from_s"], "2.000");
    EXPECT_EQ(record["span"]["to_s"], "4.000");
    EXPECT_EQ(record["span"]["from_utc"], "2026-03-14T08:15:02Z");
    EXPECT_EQ(record["span"]["to_utc"], "2026-03-14T08:15:04Z");
    EXPECT_TRUE(record["span"]["from_local"].get<std::string>().starts_with("2026-03-14T08:15:02"));
    EXPECT_EQ(record["channels"], nlohmann::json({1, 2}));
    EXPECT_EQ(record["version"], VARROW_VERSION);
    EXPECT_EQ(record["clips"].size(), 2u);
    EXPECT_EQ(record["clips"][1]["size"], fs::file_size(e.clips[1]));
    EXPECT_EQ(record["gps"]["recorder_clock_minus_gps_s"], "0.000");
    EXPECT_FALSE(record["exported_utc"].get<std::string>().empty());

    {
        std::fstream clip(e.clips[0], std::ios::in | std::ios::out | std::ios::binary);
        clip.seekg(1000);
        char byte = 0;
        clip.read(&byte, 1);
        byte = static_cast<char>(byte ^ 0x01);
        clip.seekp(1000);
        clip.write(&byte, 1);
    }
    ToolRun changed = Tool("verify " + Quote(out));
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.Lines().at(0)["status"], "changed");
    fs::remove(out / (base + ".gpx"));
    EXPECT_NE(Tool("verify " + Quote(out)).out.find("\"missing\""), std::string::npos);
}

// A failed or cancelled export leaves none of the sidecars, and the folder's
// SHA256SUMS as it was.
TEST(ExportEvidence, AFailedOrCancelledExportLeavesNothing) {
    testsupport::TempDir dir;
    const fs::path out = dir / "out";
    const Exported e = ExportClips(dir, out);
    const std::string sums_before =
        "0000000000000000000000000000000000000000000000000000000000000000  other.avi\n";
    testsupport::WriteFile(out / kSumsFileName, sums_before);
    const std::vector<std::string> before = FolderNames(out);
    std::string error;

    {  // discarded after Prepare: the export failed while the clips were written
        ExportEvidence evidence(SpanOf(e), e.clips);
        ASSERT_TRUE(evidence.Prepare(nullptr, {}, &error)) << error;
        evidence.Discard();
    }
    EXPECT_EQ(FolderNames(out), before);
    {  // cancelled while the sources are hashed
        std::atomic<bool> cancel{true};
        ExportEvidence evidence(SpanOf(e), e.clips);
        EXPECT_FALSE(evidence.Prepare(&cancel, {}, &error));
    }
    EXPECT_EQ(FolderNames(out), before);
    {  // a clip that is not there when the export commits
        ExportEvidence evidence(SpanOf(e), e.clips);
        ASSERT_TRUE(evidence.Prepare(nullptr, {}, &error)) << error;
        EXPECT_FALSE(evidence.Commit({e.clips[0], (out / "gone.avi").string()}, nullptr, &error));
        EXPECT_NE(error.find("gone.avi"), std::string::npos) << error;
    }
    EXPECT_EQ(FolderNames(out), before);
    EXPECT_EQ(testsupport::ReadFile(out / kSumsFileName), sums_before);

    // A sidecar name that is taken is refused before anything is written.
    testsupport::WriteFile(out / "20260314081502_1000.gpx", "someone's file");
    ExportEvidence evidence(SpanOf(e), e.clips);
    EXPECT_FALSE(evidence.Prepare(nullptr, {}, &error));
    EXPECT_NE(error.find("exists already"), std::string::npos) << error;
    EXPECT_EQ(testsupport::ReadFile(out / "20260314081502_1000.gpx"), "someone's file");
}

TEST(ExportEvidence, SidecarNamesFollowTheClips) {
    struct Case {
        std::vector<std::string> clips;
        std::string base;
    };
    const Case cases[] = {
        {{"/o/20260314081502_1000_01.avi", "/o/20260314081502_1000_03.avi"}, "20260314081502_1000"},
        {{"/o/20260314081502_1000_12.avi"}, "20260314081502_1000"},
        {{"/o/crash front.avi", "/o/crash rear.avi"}, "crash"},
        {{"/o/a.avi", "/o/b.avi"}, "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExportEvidence::SidecarBase(c.clips), c.base);
}

// The export command writes the sidecars with its clips, and refuses, with
// exit 1 and nothing written, a second run onto the same clips, a folder
// given as a URL and the recording itself as a target; asked to, it replaces
// its own clips.
TEST(ExportEvidence, ExportCommandWritesTheEvidenceAndRefusesUnsafeTargets) {
    testsupport::TempDir dir;
    const std::vector<std::string> avi = WriteRecording(dir / "rec", Container::kAvi, SmallSpec(4));
    const fs::path out = dir / "out";
    const std::string cut = "export " + Quote(avi[0]) + " " + Quote(avi[1]) + " --from 1 --to 3 " +
                            "--channels 1,2 --out " + Quote(out);
    ToolRun first = Tool(cut);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.Lines().at(0)["files"].size(), 2u);
    EXPECT_EQ(first.Lines().at(0)["sidecars"].size(), 4u);
    EXPECT_EQ(FolderNames(out).size(), 6u);
    EXPECT_EQ(SumsCheck(out), "");
    const std::string sums = testsupport::ReadFile(out / kSumsFileName);

    const fs::path own_folder = fs::path(avi[0]).parent_path();
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {cut, "exists already"},
        {"export " + Quote(avi[0]) + " --from 1 --to 3 --channels 1 --out tcp://127.0.0.1:9",
         "not a local folder"},
        {"export " + Quote(avi[0]) + " " + Quote(avi[1]) + " --from 0 --to 2 --channels 2 " +
             "--overwrite --out " + Quote(own_folder),
         "recording being read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::vector<std::string> own_before = FolderNames(own_folder);
        ToolRun run = Tool(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(FolderNames(own_folder), own_before);
        EXPECT_EQ(testsupport::ReadFile(out / kSumsFileName), sums);
    }
    EXPECT_FALSE(fs::exists("tcp:"));

    // Replacing the clips (by longer ones of the same names) replaces their
    // sidecars, and the sums follow, also when no sidecar is written.
    std::string longer = cut;
    longer.replace(longer.find("--to 3"), 6, "--to 4");
    for (const std::string& run : {cut + " --overwrite", longer + " --overwrite --no-sidecars"}) {
        ToolRun again = Tool(run);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(FolderNames(out).size(), 6u);
        EXPECT_EQ(SumsCheck(out), "") << run;
    }
}
