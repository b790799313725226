/*
 * Pins down how typed reads treat the text of setting.ini, and how AppContext turns that file into
 * mirror flags and a show mode. Each test has its own TempDir. Where a test rewrites the file, the
 * object that reads it is already built, so stale values would show.
 */
#include <climits>
#include <vector>

#include <gtest/gtest.h>
#include <QDir>

#include "app/AppContext.h"
#include "app/Settings.h"
#include "app/ShowModeConsumer.h"
#include "fixtures/TestSupport.h"

using testsupport::QPath;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(Settings, GetIntTakesLeadingDigits) {
    struct Case {
        const char* line;  // nullptr: key missing
        int expected;
    };
    // A missing key and an empty value both give the default 42, but text without a leading digit
    // gives 0. Parsing stops at the first other character, so 0x10 reads as 0 and 3.9 as 3;
    // numbers outside the int range are clamped to its ends.
    const std::vector<Case> cases = {
        {nullptr, 42},
        {"n=", 42},
        {"n=7", 7},
        {"n=12abc", 12},
        {"n=abc", 0},
        {"n= -3", -3},
        {"n=+5", 5},
        {"n=99999999999", INT_MAX},
        {"n=-99999999999", INT_MIN},
        {"n=0x10", 0},
        {"n=3.9", 3},
    };
    TempDir dir;
    Settings s(QPath(dir / "setting.ini"));
    for (const auto& c : cases) {
        WriteFile(dir / "setting.ini", std::string("[Lumenfield]\n") + (c.line ? c.line : ""));
        EXPECT_EQ(s.GetInt("lumenfield", "N", 42), c.expected) << (c.line ? c.line : "missing");
    }
}

TEST(Settings, StringsAreCutToTheBufferAndReadFreshEveryTime) {
    TempDir dir;
    Settings s(QPath(dir / "setting.ini"));
    EXPECT_EQ(s.GetString("A", "k", "def"), "def");
    ASSERT_TRUE(s.SetString("A", "k", "abcdef"));
    // The length counts a terminator, so 4 leaves room for three characters.
    EXPECT_EQ(s.GetString("A", "k", "", 4), "abc");
    ASSERT_TRUE(s.SetInt("A", "n", -17));
    EXPECT_EQ(ReadFile(dir / "setting.ini"), "[A]\r\nk=abcdef\r\nn=-17\r\n");

    // A change made behind the store's back is seen at the next read.
    WriteFile(dir / "setting.ini", "[A]\nk=edited\n");
    EXPECT_EQ(s.GetString("A", "k", ""), "edited");

    // The 8-bit form never splits a character: "中" is three bytes.
    ASSERT_TRUE(s.SetString("A", "p", "/中中"));
    // The whole text takes 1 + 3 + 3 = 7 bytes, plus one for the terminator. Length 5 leaves 4,
    // which the slash and one character fill; length 6 leaves a fifth byte that stays unused;
    // length 8 holds it all.
    EXPECT_EQ(s.GetStringAnsi("A", "p", "", 5), "/中");
    EXPECT_EQ(s.GetStringAnsi("A", "p", "", 6), "/中");
    EXPECT_EQ(s.GetStringAnsi("A", "p", "", 8), "/中中");
}

TEST(Settings, KeyTableDefaults) {
    TempDir dir;
    Settings s(QPath(dir / "setting.ini"));
    EXPECT_EQ(s.Get(setting::kLanguage), "English");
    EXPECT_EQ(s.Get(setting::kMapType), 2);
    EXPECT_EQ(s.Get(setting::kScreenNum), 8);
    EXPECT_EQ(s.Get(setting::kShowMode), 0);
    EXPECT_EQ(s.Get(setting::kSnapshotPath), QDir::homePath() + "/OrvexSnap/");
    EXPECT_EQ(s.Get(setting::kFolderName), "");
    // Index 7 is stored as MirrorCh8: the array counts from 0, the key names from 1.
    ASSERT_TRUE(s.Set(setting::kMirrorCh[7], 1));
    ASSERT_TRUE(s.Set(setting::kScreenNum, 4));
    EXPECT_EQ(ReadFile(dir / "setting.ini"),
              "[Lumenfield]\r\nMirrorCh8=1\r\n[ScreenConfig]\r\nScreenNum=4\r\n");
}

TEST(AppContext, MirrorFlagsShowModeAndTargets) {
    TempDir dir;
    AppContext ctx(QPath(dir.path()));
    EXPECT_EQ(ctx.SettingsPath(), QPath(dir.path()) + "/setting.ini");
    EXPECT_EQ(ctx.LanguageFolder(), QPath(dir.path()) + "/Language/");

    // Flags of channels 5 to 8 come from the file; a missing key keeps the flag.
    WriteFile(dir / "setting.ini", "[Lumenfield]\nMirrorCh5=1\nMirrorCh8=1\nMirrorCh2=0\n");
    // Flag 0 has no MirrorCh1 key and stays 1, while MirrorCh2=0 clears flag 1.
    ctx.SetMirror(0, 1);
    ctx.SetMirror(1, 1);
    ctx.LoadMirrorFlags();
    std::vector<int> flags;
    for (int i = 0; i < 12; ++i) flags.push_back(ctx.Mirror(i));
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}));

    struct Consumer : ShowModeConsumer {
        std::vector<int> modes;
        void SetShowMode(int mode) override { modes.push_back(mode); }
    } consumer;
    ctx.SetShowMode(1);  // no consumer yet: only stored
    ctx.SetShowModeConsumer(&consumer);
    ctx.SetShowMode(0);
    // Registering the consumer does not replay the stored 1; it hears of later changes only.
    EXPECT_EQ(consumer.modes, std::vector<int>{0});
    EXPECT_EQ(ctx.ShowMode(), 0);
}
