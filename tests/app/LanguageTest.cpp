/*
 * Checks how Language finds, writes and reads its ini files, what it falls back to, and the
 * built-in message texts. The fixture tests run in a temporary application folder: they put files
 * into its Language subfolder, call LoadLanguage and look at the texts, the context and the saved
 * setting. The plain tests either build their own context on a path that cannot be created or
 * compare built-in and installed texts without a context.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <QList>

#include "app/AppContext.h"
#include "app/Language.h"
#include "fixtures/AppTestSupport.h"
#include "fixtures/TestSupport.h"
#include "platform/Profile.h"
#include "platform/RecordingShell.h"

using testsupport::QPath;
using testsupport::ReadFile;
using testsupport::SourceDir;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Collects the key names of the [String] section, leaving out the values. Trimming removes the \r
// of CRLF files, and the cut is at the first '=', so "IDS_X=a=b" gives IDS_X. As the result is a
// set, the order of the lines does not matter when two files are compared.
std::set<QString> StringKeys(const QByteArray& file) {
    std::set<QString> keys;
    bool in_strings = false;
    for (const QByteArray& raw : file.split('\n')) {
        QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            in_strings = line == "[String]";
        else if (in_strings && line.contains('='))
            keys.insert(line.left(line.indexOf('=')));
    }
    return keys;
}

struct LanguageFixture : ::testing::Test, testsupport::TempAppContext {
    // May be called repeatedly in one test, as create_directories accepts a folder that already
    // exists. The file name is free; LoadLanguage goes by the Language entry inside the text.
    void AddLanguageFile(const std::string& file, const std::string& text) {
        std::filesystem::create_directories(dir / "Language");
        WriteFile(dir / "Language" / file, text);
    }
};

}  // namespace

TEST_F(LanguageFixture, FirstStartWritesTheBuiltInFilesAndUsesEnglish) {
    Language& lang = ctx.GetLanguage();
    lang.LoadLanguage();
    EXPECT_EQ(ReadFile(dir / "Language" / "language_eng.ini"), BuiltInEnglishFile().toStdString());
    EXPECT_EQ(ReadFile(dir / "Language" / "language_ch.ini"), BuiltInChineseFile().toStdString());
    EXPECT_EQ(ctx.LanguageName(), "English");
    EXPECT_EQ(ctx.LanguageFile(), QPath(dir / "Language" / "language_eng.ini"));
    EXPECT_EQ(lang.GetLanguageName(), "English");
    EXPECT_EQ(lang.GetText("IDS_TIPS_BUTTONPLAY"), "play/Pause");
    // An unknown string key gives this fixed text, while an unknown control id, as 4242 below,
    // gives an empty one.
    EXPECT_EQ(lang.GetText("IDS_NO_SUCH_KEY"), "Not found");
    EXPECT_EQ(lang.DialogTitle(216), "Setting");
    EXPECT_EQ(lang.ControlText(216, 1118), "Channel1");
    EXPECT_EQ(lang.ControlText(216, 4242), "");
    // The fallback to English is also saved, with CRLF line ends, although no language was asked
    // for.
    EXPECT_EQ(ReadFile(dir / "setting.ini"), "[Setting]\r\nLanguage=English\r\n");
    // Writing the files on a first start must not show a message to the user.
    EXPECT_TRUE(shell.Calls().empty());

    lang.LoadLanguage("中文");
    EXPECT_EQ(lang.GetText("IDS_TIPS_CLOSE"), "关闭");
    EXPECT_EQ(ctx.GetSettings().Get(setting::kLanguage), "中文");
}

// Built-in files written by an earlier version lack the texts added since:
// those come from the built-in table; a text the file has is the file's.
TEST_F(LanguageFixture, BuiltInFilesOfAnEarlierVersionGetTheNewTexts) {
    AddLanguageFile("language_ch.ini",
                    "[Setting]\r\nLanguage=中文\r\n[String]\r\nIDS_TIPS_CLOSE=关掉\r\n");
    AddLanguageFile("language_eng.ini", "[Setting]\r\nLanguage=English\r\n[String]\r\n");
    // This language has no built-in table behind it, so a text missing from its file is reported
    // as not found at the end of the test.
    AddLanguageFile("other.ini", "[Setting]\r\nLanguage=Other\r\n[String]\r\n");
    Language& lang = ctx.GetLanguage();
    lang.LoadLanguage("中文");
    // The wording differs from the built-in one on purpose: it proves that the file's text wins
    // over the table.
    EXPECT_EQ(lang.GetText("IDS_TIPS_CLOSE"), "关掉");
    EXPECT_EQ(lang.ControlText(102, 1021), "帮助");
    EXPECT_EQ(lang.GetText("IDS_EXPORT_CANCEL"), "取消");
    lang.LoadLanguage("English");
    EXPECT_EQ(lang.GetText("IDS_EXPORT_CANCEL"), "Cancel");
    lang.LoadLanguage("Other");
    EXPECT_EQ(lang.GetText("IDS_EXPORT_CANCEL"), "Not found");
}

TEST_F(LanguageFixture, MatchesNamesExactlyAndUsesTheStoredName) {
    // Differs from the wanted name in case alone, and its text differs too, so the IDS_X check
    // below would expose a match that ignored case.
    AddLanguageFile("a_lower.ini", "[Setting]\nLanguage=french\n[String]\nIDS_X=lower\n");
    // The file holds a backslash followed by n, which GetText has to return as a real line break.
    AddLanguageFile("b_french.ini", "[Setting]\nLanguage=French\n[String]\nIDS_X=two\\nlines\n");
    WriteFile(dir / "setting.ini", "[Setting]\nLanguage=French\n");
    ctx.GetLanguage().LoadLanguage();
    EXPECT_EQ(ctx.LanguageFile(), QPath(dir / "Language" / "b_french.ini"));
    EXPECT_EQ(ctx.GetLanguage().GetText("IDS_X"), "two\nlines");
    // A language that was found must not cause the built-in files to be written.
    EXPECT_FALSE(std::filesystem::exists(dir / "Language" / "language_eng.ini"));

    // "ENGLISH" differs from "English" only in case: no match, built-ins written.
    AddLanguageFile("c.ini", "[Setting]\nLanguage=ENGLISH\n");
    ctx.GetLanguage().LoadLanguage("English");
    EXPECT_EQ(ctx.LanguageFile(), QPath(dir / "Language" / "language_eng.ini"));

    // An unknown name falls back to English and also replaces the stored setting, so the next
    // start does not ask for it again.
    ctx.GetLanguage().LoadLanguage("Klingon");
    EXPECT_EQ(ctx.LanguageName(), "English");
    EXPECT_EQ(ctx.GetSettings().Get(setting::kLanguage), "English");
}

TEST_F(LanguageFixture, DamagedLanguageFileNeverBreaksLookups) {
    // The length of 12 is needed because the text has a zero byte in fourth place, where a plain C
    // string would end. After it come a key without '=' outside [String], a line of 1048576
    // characters without '=', and a value of 5000 characters.
    AddLanguageFile("bad.ini", std::string("\x01\xff\xfe\x00garbage\n", 12) +
                                   "[Setting]\nLanguage=Bad\nIDS_X\n[String]\n" +
                                   std::string(1 << 20, 'x') +
                                   "\nIDS_LONG=" + std::string(5000, 'y') + "\n");
    ctx.GetLanguage().LoadLanguage("Bad");
    EXPECT_EQ(ctx.GetLanguage().GetText("IDS_X"), "Not found");
    // A long value is cut, not rejected: 999 of the 5000 characters remain.
    EXPECT_EQ(ctx.GetLanguage().GetText("IDS_LONG").size(), 999);
}

// A 15 MB language file costs one parse, not one per text looked up.
TEST_F(LanguageFixture, ALargeLanguageFileIsParsedOnce) {
    std::string text = "[Setting]\nLanguage=Big\n[String]\n";
    for (int i = 0; text.size() < 15u * 1024 * 1024; ++i)
        text += "IDS_FILLER_" + std::to_string(i) + "=filler text " + std::to_string(i) + "\n";
    // Placed last, so finding it takes a parse that reaches the end of the large file.
    text += "IDS_TIPS_CLOSE=Shut\n";
    AddLanguageFile("language_big.ini", text);
    const auto file = dir / "Language" / "language_big.ini";
    // Access time comes first and modification time second. Both go back a minute, so the file
    // does not look freshly written when it is loaded.
    const timespec past[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
    ctx.GetLanguage().LoadLanguage("Big");
    std::ifstream io;
    // Gives the rchar counter of this process, which counts the bytes returned by its read calls,
    // even those served from the page cache. The file consists of pairs of a name and a number,
    // which the loop reads one after another; without that entry the result is -1.
    auto bytes_read = [] {
        std::ifstream in("/proc/self/io");
        std::string key;
        int64_t value = 0;
        while (in >> key >> value)
            if (key == "rchar:") return value;
        return int64_t{-1};
    };
    // Taken after LoadLanguage, so the bytes read while loading do not count towards the limit.
    const int64_t before = bytes_read();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(ctx.GetLanguage().GetText("IDS_TIPS_CLOSE"), "Shut");
        EXPECT_EQ(ctx.GetLanguage().GetText("IDS_FILLER_" + QString::number(i * 31)),
                  "filler text " + QString::number(i * 31));
    }
    // The loop makes 200 lookups. Parsing the file for each would read about 200 times its size,
    // far above this limit of twice the size.
    EXPECT_LT(bytes_read() - before, 2 * static_cast<int64_t>(text.size()));
}

TEST(Language, UnwritableFolderShowsThePermissionMessageOnce) {
    TempDir dir;
    // A regular file stands where a parent folder would be needed, so creating the application
    // folder fails whatever rights the user running the test has.
    WriteFile(dir / "plain", "x");
    AppContext ctx(QPath(dir / "plain" / "app"));
    RecordingShell shell;
    ctx.SetShell(&shell);
    ctx.GetLanguage().LoadLanguage();
    // The second load fails in the same way but must not repeat the message; the list below holds
    // exactly one.
    ctx.GetLanguage().LoadLanguage("English");
    EXPECT_EQ(shell.Messages(), std::vector<QString>{kNoPermissionMessage});
    EXPECT_EQ(ctx.LanguageName(), "English");
    // The name is set to English even though no file could be written, but the text lookup finds
    // nothing.
    EXPECT_EQ(ctx.GetLanguage().GetText("IDS_TIPS_CLOSE"), "Not found");
}

TEST(Language, InstalledFilesCarryEveryEnglishKey) {
    const std::set<QString> english = StringKeys(BuiltInEnglishFile());
    // Set equality works both ways: a key missing from a translation fails the test, and so does
    // one that English lacks.
    EXPECT_EQ(StringKeys(BuiltInChineseFile()), english);
    const std::pair<const char*, const char*> files[] = {{"language_french.ini", "French"},
                                                         {"language_german.ini", "German"},
                                                         {"language_dutch.ini", "Dutch"}};
    for (const auto& [file, name] : files) {
        auto path = SourceDir() / "resources" / "Language" / file;
        EXPECT_EQ(StringKeys(QByteArray::fromStdString(ReadFile(path))), english) << file;
        // The name inside the file is what LoadLanguage matches, so it has to agree with the name
        // users choose.
        EXPECT_EQ(Profile(QPath(path)).Read("Setting", "Language"), name);
        // The build puts them beside the program.
        EXPECT_TRUE(std::filesystem::exists(testsupport::BuildDir() / "Language" / file)) << file;
    }
}

TEST(Language, BuiltInMessagesByLanguageName) {
    struct Case {
        const char* language;
        const char* caption;
        const char* invalid;
    };
    // Names are compared exactly: "french" gets the English texts, as does the unknown
    // "Esperanto", while Chinese is accepted under two names. The spaces at the start or end of
    // some French, German and Dutch texts are part of the expected value, so trimming them here
    // would break the comparison.
    const std::vector<Case> cases = {
        {"English", "video saving failed", "The selected channel 3 is invalid"},
        {"Esperanto", "video saving failed", "The selected channel 3 is invalid"},
        {"french", "video saving failed", "The selected channel 3 is invalid"},
        {"Chinese", "文件保存失败", "通道 3无效"},
        {"中文", "文件保存失败", "通道 3无效"},
        {"French", "échec de l'enregistrement vidéo ", "La chaîne 3 sélectionnée n'est pas valide"},
        {"German", "Das Speichern des Videos ist fehlgeschlagen ",
         "Der ausgewählte Kanal 3 ist ungültig"},
        {"Dutch", " video opslaan is mislukt", " Het geselecteerde kanaal 3 is ongeldig"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipSavingFailedCaption(c.language), c.caption) << c.language;
        // The channel is passed as text and has to appear inside the sentence, at a place that
        // differs between languages.
        EXPECT_EQ(InvalidChannelMessage(c.language, "3"), c.invalid) << c.language;
    }
}
