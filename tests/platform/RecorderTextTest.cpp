#include <string>

#include <gtest/gtest.h>

#include "platform/RecorderText.h"

TEST(RecorderText, Utf8StaysAndOtherBytesAreReadInTheCodePage) {
    const struct {
        std::string bytes;
        const char* code_page;
        const char* text;  // UTF-8
    } cases[] = {
        {"\xE7\xB2\xA4"
         "B12345",
         "GB18030",
         "\xE7\xB2\xA4"
         "B12345"},  // UTF-8 already
        {"\xD4\xC1"
         "B12345",
         "GB18030",
         "\xE7\xB2\xA4"
         "B12345"},  // GBK
        {"\xD4\xC1"
         "B12345",
         "",
         "\xE7\xB2\xA4"
         "B12345"},  // no name: GB18030
        {"\xD4\xC1"
         "B12345",
         "no such code page",
         "\xE7\xB2\xA4"
         "B12345"},
        {"\xBB\xA6"
         "A",
         "GB18030",
         "\xE6\xB2\xAA"
         "A"},                                                     // 沪A
        {"\xA5\x78\xA5\x5F", "BIG5", "\xE5\x8F\xB0\xE5\x8C\x97"},  // 台北 in Big5
        {"caf\xE9", "windows-1252", "caf\xC3\xA9"},
        {"ABC123", "GB18030", "ABC123"},
        {"", "GB18030", ""},
        // Not UTF-8: an overlong form and a lone surrogate are read in the code page.
        {"\xC0\xAF", "windows-1252", "\xC3\x80\xC2\xAF"},
        {"\xED\xA0\x80", "windows-1252", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        // A GBK character cut off at the end is shown as one replacement character.
        {"B1\xD4", "GB18030", "B1\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecorderTextUtf8(c.bytes, QString::fromUtf8(c.code_page)), c.text)
            << c.bytes << " in " << c.code_page;
        EXPECT_EQ(RecorderText(c.bytes, QString::fromUtf8(c.code_page)).toStdString(), c.text);
    }
}

TEST(RecorderText, KnownCodePages) {
    for (const char* name : {"GB18030", "gbk", "BIG5", "Shift_JIS", "EUC-KR", "windows-1251"})
        EXPECT_TRUE(IsKnownCodePage(name)) << name;
    for (const char* name : {"", "  ", "no such code page", "\xE4\xB8\xAD"})
        EXPECT_FALSE(IsKnownCodePage(QString::fromUtf8(name))) << name;
}
