#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/TestSupport.h"
#include "platform/Profile.h"
#include "platform/ProgramFolder.h"

using testsupport::QPath;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::optional<QString> expected;
};

}  // namespace

TEST(Profile, ReadsTheFileForm) {
    const std::string big(1024 * 1024, 'v');
    const std::vector<ReadCase> cases = {
        {"plain", "[Setting]\r\nLanguage=English\r\n", "Setting", "Language", "English"},
        {"case-insensitive names", "[setting]\nLANGUAGE=x\n", "SETTING", "language", "x"},
        {"trimmed", "  [ A ]  \n  k  =  v w  \n", "A", "k", "v w"},
        {"empty value", "[A]\nk=\n", "A", "k", ""},
        {"first duplicate wins", "[A]\nk=1\nk=2\n[A]\nk=3\n", "A", "k", "1"},
        {"missing key", "[A]\nother=1\n", "A", "k", std::nullopt},
        {"key in another section", "[A]\n[B]\nk=1\n", "A", "k", std::nullopt},
        {"key before any section", "k=1\n[A]\n", "A", "k", std::nullopt},
        {"line without equals", "[A]\nk\nk2=2\n", "A", "k", std::nullopt},
        {"comment", "[A]\n;k=1\n", "A", ";k", std::nullopt},
        {"binary bytes around", std::string("\x01\xff\xfe\0\n[A]\n", 9) + "\x80\x81\nk=ok\n", "A",
         "k", "ok"},
        {"utf-8 bom", "\xEF\xBB\xBF[A]\nk=\xE4\xB8\xAD\xE6\x96\x87\n", "A", "k", "中文"},
        {"utf-16le bom", std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0\x2D\x4E\n\0", 18), "A", "k",
         "中"},
        {"1 MB value", "[A]\nk=" + big + "\n", "A", "k", QString::fromStdString(big)},
        {"no final line end", "[A]\nk=last", "A", "k", "last"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFile(dir / "p.ini", c.file);
        EXPECT_EQ(Profile(QPath(dir / "p.ini")).Read(c.section, c.key), c.expected) << c.name;
    }
    EXPECT_EQ(Profile(QPath(dir / "missing.ini")).Read("A", "k"), std::nullopt);
}

TEST(Profile, WritesReplaceAppendAndKeepOtherLines) {
    TempDir dir;
    const auto path = dir / "p.ini";
    WriteFile(path, "[Setting]\r\nLanguage=English\r\n\x01junk\r\n[Other]\r\nKEY=1\r\n\r\n");
    Profile p(QPath(path));
    ASSERT_TRUE(p.Write("OTHER", "key", "2"));           // replaced, stored spelling kept
    ASSERT_TRUE(p.Write("setting", "New", "v"));         // appended to its section
    ASSERT_TRUE(p.Write("Lumenfield", "MapType", "3"));  // new section at the end
    EXPECT_EQ(ReadFile(path),
              "[Setting]\r\nLanguage=English\r\n\x01junk\r\nNew=v\r\n[Other]\r\nKEY=2\r\n\r\n"
              "[Lumenfield]\r\nMapType=3\r\n");
}

TEST(Profile, WriteCreatesTheFileAndKeepsItsEncoding) {
    TempDir dir;
    Profile fresh(QPath(dir / "new.ini"));
    ASSERT_TRUE(fresh.Write("A", "path", "/home/u/视频"));
    EXPECT_EQ(ReadFile(dir / "new.ini"), "[A]\r\npath=/home/u/视频\r\n");

    WriteFile(dir / "lf.ini", "\xEF\xBB\xBF[A]\nk=1\n");
    ASSERT_TRUE(Profile(QPath(dir / "lf.ini")).Write("A", "k", "2"));
    EXPECT_EQ(ReadFile(dir / "lf.ini"), "\xEF\xBB\xBF[A]\nk=2\n");

    WriteFile(dir / "w.ini", std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0\x31\0\n\0", 18));
    Profile wide(QPath(dir / "w.ini"));
    ASSERT_TRUE(wide.Write("A", "j", "é"));
    EXPECT_EQ(wide.Read("A", "k"), "1");
    EXPECT_EQ(wide.Read("A", "j"), "é");
}

TEST(Profile, RefusesWhatOneLineCannotHoldAndUnwritableFiles) {
    TempDir dir;
    WriteFile(dir / "p.ini", "[A]\nk=1\n");
    Profile p(QPath(dir / "p.ini"));
    EXPECT_FALSE(p.Write("A", "k", "1\n[B]\nx=2"));
    EXPECT_FALSE(p.Write("A", "a=b", "1"));
    EXPECT_FALSE(p.Write("A]", "k", "1"));
    EXPECT_FALSE(p.Write("", "k", "1"));
    EXPECT_FALSE(p.Write("A", " ", "1"));
    EXPECT_EQ(ReadFile(dir / "p.ini"), "[A]\nk=1\n");

    // A folder whose parent is a regular file cannot hold files, even for root.
    WriteFile(dir / "plain", "x");
    EXPECT_FALSE(Profile(QPath(dir / "plain" / "p.ini")).Write("A", "k", "1"));
}

// A write replaces the file as a whole: a link to it stays a link and its
// target gets the text, the file keeps its permissions, a value stored again
// as it is writes nothing, and no file of the write is left beside it.
TEST(Profile, WriteReplacesTheFileKeepingItsLinkAndPermissions) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directories(dir / "real");
    WriteFile(dir / "real" / "p.ini", "[A]\nk=1\n");
    fs::permissions(dir / "real" / "p.ini", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(dir / "real" / "p.ini", dir / "link.ini");
    ASSERT_TRUE(Profile(QPath(dir / "link.ini")).Write("A", "k", "2"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadFile(dir / "real" / "p.ini"), "[A]\nk=2\n");
    EXPECT_EQ(fs::status(dir / "real" / "p.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The same value again leaves the file as it is (no new file renamed over it).
    struct stat first {}, again {};
    ASSERT_EQ(::stat((dir / "real" / "p.ini").c_str(), &first), 0);
    ASSERT_TRUE(Profile(QPath(dir / "link.ini")).Write("a", "K", "2"));
    ASSERT_EQ(::stat((dir / "real" / "p.ini").c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, first.st_ino);
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        names.push_back(entry.path().lexically_relative(dir.path()).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.ini", "real", "real/p.ini"}));
}

namespace {

// Bytes this process has read through read() so far.
int64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

void SetModified(const std::filesystem::path& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

// A settings file of many sections (6 MB, 200,000 of them) is parsed once, not
// once per key read; a value another program changes is seen at the next
// read, and so is the profile's own write.
TEST(Profile, ParsesALargeFileOncePerChange) {
    TempDir dir;
    const auto path = dir / "setting.ini";
    std::string text;
    for (int i = 0; text.size() < 6u * 1024 * 1024; ++i)
        text += "[Section" + std::to_string(i) + "]\nKey=value " + std::to_string(i) + "\n";
    text += "[Lumenfield]\nMapType=2\n";
    WriteFile(path, text);
    const time_t past = std::time(nullptr) - 60;
    SetModified(path, past);
    const Profile profile(QPath(path));

    const int64_t before = BytesRead();
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(profile.Read("Section" + QString::number(i * 97), "key"),
                  "value " + QString::number(i * 97));
        EXPECT_EQ(profile.Read("LUMENFIELD", "MapType"), "2");
    }
    EXPECT_LT(BytesRead() - before, 2 * static_cast<int64_t>(text.size()));

    // Another program writes a value of the same length in place.
    text.replace(text.size() - 2, 1, "3");
    WriteFile(path, text);
    SetModified(path, past + 5);
    EXPECT_EQ(profile.Read("Lumenfield", "MapType"), "3");
    ASSERT_TRUE(profile.Write("Lumenfield", "MapType", "1"));
    EXPECT_EQ(profile.Read("Lumenfield", "MapType"), "1");
    EXPECT_EQ(Profile(QPath(path)).Read("Section7", "Key"), "value 7");
}

// The largest settings or language file read is Profile::kMaxFileBytes; a
// larger one reads as absent (every value its default), is said once on
// standard error and is never rewritten.
TEST(Profile, AFileAboveTheSizeLimitReadsAsAbsentAndStaysAsItIs) {
    TempDir dir;
    const auto path = dir / "setting.ini";
    const std::string head = "[Lumenfield]\nMapType=3\n";
    std::string text = head + "[Pad]\nPad=" + std::string(Profile::kMaxFileBytes, 'p');
    text.resize(size_t(Profile::kMaxFileBytes));
    WriteFile(path, text);
    const Profile profile(QPath(path));
    EXPECT_EQ(profile.Read("Lumenfield", "MapType"), "3");
    text += "p";
    WriteFile(path, text);
    SetModified(path, std::time(nullptr) - 60);
    testing::internal::CaptureStderr();
    EXPECT_EQ(profile.Read("Lumenfield", "MapType"), std::nullopt);
    EXPECT_EQ(profile.Read("Lumenfield", "MapType"), std::nullopt);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("setting.ini"), std::string::npos) << said;
    EXPECT_FALSE(profile.Write("Lumenfield", "MapType", "1"));
    EXPECT_EQ(ReadFile(path).size(), text.size());
}

TEST(ProgramFolder, PortableWhenWritableElseUserConfig) {
    TempDir dir;
    EXPECT_EQ(ResolveProgramFolder(QPath(dir.path())), QPath(dir.path()) + "/");
    EXPECT_TRUE(CanCreateFilesIn(QPath(dir.path())));

    WriteFile(dir / "plain", "x");
    const QString blocked = QPath(dir / "plain" / "bin");
    EXPECT_FALSE(CanCreateFilesIn(blocked));
    qputenv("XDG_CONFIG_HOME", QPath(dir / "cfg").toUtf8());
    EXPECT_EQ(ResolveProgramFolder(blocked), QPath(dir / "cfg") + "/varrow/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "cfg" / "varrow"));

    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_TRUE(UserConfigFolder().endsWith("/.config/varrow/"));
    qunsetenv("XDG_CONFIG_HOME");
}
