/*
 * Checks that the evidence texts are present in the built-in English and Chinese tables and in
 * three shipped language files. Strings turns each table into a map, and the test looks up a
 * hand-kept list of keys in all of them.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/Language.h"
#include "evidence/EvidenceTexts.h"
#include "fixtures/TestSupport.h"

namespace {

// key=value lines of a language file.
std::map<std::string, std::string> Strings(const std::string& file) {
    std::map<std::string, std::string> strings;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        // Drops the carriage return of a CRLF file, which would otherwise become part of the
        // value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Splits at the first equals sign, so a value may contain more. Lines without one, such as
        // section headings, are skipped, and a repeated key keeps its last value.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) strings[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return strings;
}

}  // namespace

// Every text of the evidence commands is in the built-in tables and the
// shipped language files, and the English fallback is the built-in English.
TEST(EvidenceTexts, EveryKeyIsInEveryLanguage) {
    using namespace evidence_text;
    // A new key has to be added here by hand, or nothing checks its translations.
    const char* keys[] = {kSidecars,      kVerify,        kVerifyTitle,   kVerifyChoose,
                          kVerifying,     kVerifyAllOk,   kVerifyNotOk,   kVerifyCancelled,
                          kStatusOk,      kStatusChanged, kStatusMissing, kStatusUnreadable,
                          kStatusInvalid, kExportTrack,   kTrackWritten,  kTrackEmpty,
                          kNoRecording,   kFile,          kResult,        kCancel,
                          kClose};
    const auto english = Strings(BuiltInEnglishFile().toStdString());
    const auto chinese = Strings(BuiltInChineseFile().toStdString());
    std::map<std::string, std::map<std::string, std::string>> shipped;
    for (const char* name : {"french", "german", "dutch"})
        shipped[name] =
            Strings(testsupport::ReadFile(testsupport::SourceDir() / "resources/Language" /
                                          ("language_" + std::string(name) + ".ini")));
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        // Stops the test here, because at() below would throw for an absent key.
        ASSERT_TRUE(english.count(key));
        EXPECT_EQ(EvidenceText(nullptr, key).toStdString(), english.at(key));
        EXPECT_TRUE(chinese.count(key));
        for (const auto& [name, strings] : shipped) EXPECT_TRUE(strings.count(key)) << name;
    }
}
