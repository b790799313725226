#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <QRegularExpression>

#include "app/AppContext.h"
#include "app/Language.h"
#include "fixtures/AppTestSupport.h"
#include "fixtures/TestSupport.h"
#include "ui/ExportTexts.h"

namespace {

// key=value lines of a language file.
std::map<std::string, QString> Strings(const std::string& file) {
    std::map<std::string, QString> strings;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            strings[line.substr(0, eq)] = QString::fromStdString(line.substr(eq + 1));
    }
    return strings;
}

std::multiset<QString> Placeholders(const QString& text) {
    std::multiset<QString> found;
    for (const auto& m : QRegularExpression("%\\d").globalMatch(text)) found.insert(m.captured());
    return found;
}

}  // namespace

// Every clip export text is translated in the built-in Chinese table and the
// shipped language files: present, not left in English, with the same %N
// places (a lost %1 drops the file name from the message).
TEST(ExportTexts, EveryKeyIsTranslatedInEveryLanguage) {
    using namespace export_text;
    const char* keys[] = {kRunning,   kReplaceOne,      kReplaceMany, kSaved,
                          kCancelled, kClosedCancelled, kFailed,      kCancel};
    std::map<std::string, std::map<std::string, QString>> tables = {
        {"Chinese", Strings(BuiltInChineseFile().toStdString())}};
    for (const char* name : {"french", "german", "dutch"})
        tables[name] =
            Strings(testsupport::ReadFile(testsupport::SourceDir() / "resources/Language" /
                                          ("language_" + std::string(name) + ".ini")));
    const auto english = Strings(BuiltInEnglishFile().toStdString());
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(english.count(key));
        QString fallback = ExportEnglishText(key);
        EXPECT_EQ(fallback.replace('\n', "\\n"), english.at(key));
        for (const auto& [name, strings] : tables) {
            ASSERT_TRUE(strings.count(key)) << name;
            const QString text = strings.at(key);
            EXPECT_FALSE(text.trimmed().isEmpty()) << name;
            EXPECT_NE(text, english.at(key)) << name;
            EXPECT_EQ(Placeholders(text), Placeholders(english.at(key))) << name;
        }
    }
}

// A language file made before the export texts existed gives the English
// ones, not "Not found".
TEST(ExportTexts, OldLanguageFileFallsBackToEnglish) {
    testsupport::TempAppContext app;
    std::filesystem::create_directories(app.dir / "Language");
    testsupport::WriteFile(app.dir / "Language/language_old.ini",
                           "[Setting]\r\nLanguage=Old\r\n[String]\r\nIDS_TIPS_CLOSE=Zu\r\n");
    app.ctx.GetLanguage().LoadLanguage("Old");
    ASSERT_EQ(app.ctx.GetLanguage().GetLanguageName(), "Old");
    EXPECT_EQ(ExportText(app.ctx.GetLanguage(), export_text::kReplaceOne),
              "%1\nexists already. Replace it?");
}
