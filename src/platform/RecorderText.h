#pragma once

#include <string>
#include <string_view>

#include <QString>

// Texts written by the recorder (the car label of GPS records, car numbers in
// names and metadata) are UTF-8 on newer recorders and, on older ones, in the
// code page of the market they were sold in. Text that is valid UTF-8 is taken
// as it is; anything else is decoded from the configured code page.
inline constexpr char kDefaultRecorderCodePage[] = "GB18030";

// True when the name is a code page the program can decode.
bool IsKnownCodePage(const QString& name);

// The bytes as text: unchanged when they are valid UTF-8, otherwise decoded
// from code_page (GB18030 when that name is unknown). Bytes the code page
// cannot decode become U+FFFD.
QString RecorderText(std::string_view bytes, const QString& code_page);
// The same as UTF-8 bytes.
std::string RecorderTextUtf8(std::string_view bytes, const QString& code_page);
