/*
 * Runs the built varrow-tool through the shell and checks its exit status, the JSON lines it
 * prints and the files it leaves behind. One test takes scan and backup through a small folder of
 * recordings whose details come from their names, since the contents are a few filler bytes. The
 * other reads the printed paths back byte for byte to show that they still open the same files.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "CatalogueTestSupport.h"
#include "fixtures/TestSupport.h"

using namespace cataloguetest;

namespace {

// Lines that do not start with a brace are passed over, because Tool mixes standard error into the
// output. A broken JSON line makes parse throw, which fails the test.
std::vector<nlohmann::json> JsonLines(const std::string& output) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// The arguments reach the shell as they are, so callers quote the paths themselves.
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
    // The oldest recording comes first although it lies in a subfolder. Its name holds no duration
    // and its five bytes give a probe nothing to read, hence the dashes.
    EXPECT_EQ(rows[0]["date"], "2015-03-13");
    EXPECT_EQ(rows[0]["duration"], "--:--:--");
    EXPECT_EQ(rows[1]["channels"], "1");
    EXPECT_EQ(rows[1]["car"], "CAR8");
    EXPECT_EQ(rows[2]["kind"], 1);
    // The 0100 in the name is a count of seconds, so it prints as 00:01:40.
    EXPECT_EQ(rows[2]["duration"], "00:01:40");
    EXPECT_EQ(rows[2]["duration_seconds"], 100);
    EXPECT_EQ(rows[2]["start_seconds"], 1426323600);
    EXPECT_EQ(rows[2]["time"], "09:00:00");

    // The --from time is exactly when CAR7 ends, 09:00:00 plus 100 s, and it still matches; CAR8
    // ends at 09:00:50 and drops out.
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

    // The target has to exist beforehand, as the absent one at the end shows. It lies beside rec,
    // so later scans do not pick up the copies.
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
    // A file held back by a name clash makes the exit status 1, while an identical copy counts as
    // done and gives 0.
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

namespace {

// Reads a JSON string literal back to bytes: \udcXX escapes (bytes that are
// not UTF-8) become the byte XX, as Python's surrogateescape reads them.
std::string JsonStringBytes(const std::string& line, const std::string& key) {
    // The nlohmann parser rejects lone surrogates, so the literal is decoded by hand. The search
    // expects no space between the key and its value, and a missing key gives an empty string,
    // which then fails the caller's exists check.
    const std::string open = "\"" + key + "\":\"";
    size_t i = line.find(open);
    if (i == std::string::npos) return {};
    std::string bytes;
    for (i += open.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] != '\\') {
            bytes += line[i];
            continue;
        }
        const char e = line[++i];
        if (e == 'u') {
            const unsigned value = std::stoul(line.substr(i + 1, 4), nullptr, 16);
            EXPECT_TRUE(value >= 0xDC80 && value <= 0xDCFF) << line;
            // The escape for 0xDCF6 gives 0xDCF6 - 0xDC00 = 0xF6.
            bytes += static_cast<char>(value - 0xDC00);
            // Leaves i on the last hex digit; the loop's own step then goes past it.
            i += 4;
        } else {
            bytes += e;
        }
    }
    return bytes;
}

}  // namespace

// The scan's standard output is JSON only, whatever the names: the
// diagnostics of names of an invalid length go to standard error, and a name
// that is not UTF-8 comes out escaped so that the file can be opened again.
TEST(CatalogueTool, ScanOutputIsJsonThatNamesTheFilesExactly) {
    testsupport::TempDir dir;
    const std::string latin1 = "20150314081502_0000_K\xf6ln.avi";  // not UTF-8
    Touch(dir / latin1, 3);
    Touch(dir / "2015.kvr", 3);  // a name of invalid length, still listed
    Touch(dir / "20150314081503_0000_02_\xe5\x8c\x97.avi", 3);  // UTF-8 stays as it is
    std::string out;
    const std::string tool = (testsupport::BuildDir() / "varrow-tool").string();
    // Standard error is dropped here instead of merged, so every line that is left has to be JSON.
    ASSERT_EQ(testsupport::RunCommand(
                  "'" + tool + "' scan '" + dir.path().string() + "' 2>/dev/null", &out),
              0);
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << out;
    // A set, because the order of the rows does not matter here.
    std::set<std::string> paths;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.front(), '{') << line;
        const std::string path = JsonStringBytes(line, "path");
        EXPECT_TRUE(std::filesystem::exists(path)) << line;
        paths.insert(std::filesystem::path(path).filename());
    }
    EXPECT_EQ(paths, (std::set<std::string>{latin1, "2015.kvr",
                                            "20150314081503_0000_02_\xe5\x8c\x97.avi"}));
    EXPECT_NE(out.find("K\\udcf6ln.avi"), std::string::npos) << out;
    EXPECT_NE(out.find("\xe5\x8c\x97"), std::string::npos) << out;
}
