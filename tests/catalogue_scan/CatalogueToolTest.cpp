#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "CatalogueTestSupport.h"
#include "fixtures/TestSupport.h"

using namespace cataloguetest;

namespace {

std::vector<nlohmann::json> JsonLines(const std::string& output) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') lines.push_back(nlohmann::json::parse(line));
    return lines;
}

int Tool(const std::string& arguments, std::string* output) {
    return testsupport::RunCommand(
        "'" + (testsupport::BuildDir() / "varrow-tool").string() + "' " + arguments + " 2>&1",
        output);
}

}  // namespace

TEST(CatalogueTool, ScanPrintsTheListRowsAndBackupCopiesThem) {
    testsupport::TempDir dir;
    const std::string rec = (dir / "rec").string();
    Touch(dir / "rec/20150314090000_GS_0100_0000_0000_0000_00_00000000_CAR7_02.avi", 5);
    Touch(dir / "rec/day/20150313081502_0000.kvr", 5);
    Touch(dir / "rec/20150314090000_NM_0050_0000_0000_0000_00_00000000_CAR8_01.avi", 5);

    std::string out;
    ASSERT_EQ(Tool("scan '" + rec + "'", &out), 0) << out;
    auto rows = JsonLines(out);
    ASSERT_EQ(rows.size(), 3u) << out;
    EXPECT_EQ(rows[0]["date"], "2015-03-13");
    EXPECT_EQ(rows[0]["duration"], "--:--:--");
    EXPECT_EQ(rows[1]["channels"], "1");
    EXPECT_EQ(rows[1]["car"], "CAR8");
    EXPECT_EQ(rows[2]["kind"], 1);
    EXPECT_EQ(rows[2]["duration"], "00:01:40");
    EXPECT_EQ(rows[2]["duration_seconds"], 100);
    EXPECT_EQ(rows[2]["start_seconds"], 1426323600);
    EXPECT_EQ(rows[2]["time"], "09:00:00");

    const char* filtered[][2] = {
        {"--mode 2", "CAR7"},
        {"--car CAR8", "CAR8"},
        {"--from '2015-03-14 09:01:40' --to '2015-03-14 10:00:00'", "CAR7"},
    };
    for (const auto& [filter, car] : filtered) {
        ASSERT_EQ(Tool("scan '" + rec + "' " + filter, &out), 0) << out;
        rows = JsonLines(out);
        ASSERT_EQ(rows.size(), 1u) << filter << "\n" << out;
        EXPECT_EQ(rows[0]["car"], car) << filter;
    }

    std::filesystem::create_directory(dir / "out");
    ASSERT_EQ(Tool("backup '" + rec + "' --car CAR7 --to '" + (dir / "out").string() + "'", &out),
              0);
    rows = JsonLines(out);
    ASSERT_EQ(rows.size(), 3u) << out;
    EXPECT_EQ(rows[0]["status"],
              "copying 20150314090000_GS_0100_0000_0000_0000_00_00000000_CAR7_02.avi 1/1");
    EXPECT_EQ(rows[1]["status"], "back up success, every copy verified");
    EXPECT_EQ(rows[2]["copied"], 1);

    // The same file again is already there; a different one of its name is
    // kept unless --replace says otherwise.
    const std::string backup =
        "backup '" + rec + "' --car CAR7 --to '" + (dir / "out").string() + "'";
    ASSERT_EQ(Tool(backup, &out), 0) << out;
    EXPECT_EQ(JsonLines(out).back()["identical"], 1);
    const auto copied = dir / "out/20150314090000_GS_0100_0000_0000_0000_00_00000000_CAR7_02.avi";
    testsupport::WriteFile(copied, "different");
    EXPECT_EQ(Tool(backup, &out), 1);
    EXPECT_EQ(JsonLines(out).back()["not_copied"], 1);
    EXPECT_EQ(testsupport::ReadFile(copied), "different");
    ASSERT_EQ(Tool(backup + " --replace", &out), 0) << out;
    EXPECT_EQ(JsonLines(out).back()["replaced"], 1);
    EXPECT_EQ(testsupport::ReadFile(copied), std::string(5, 'x'));

    EXPECT_EQ(Tool("backup '" + rec + "' --to '" + (dir / "absent").string() + "'", &out), 1);
    EXPECT_NE(out.find("copy error:create file error,please check dist dir"), std::string::npos);
    EXPECT_EQ(Tool("scan '" + rec + "' --from yesterday", &out), 1);
}
