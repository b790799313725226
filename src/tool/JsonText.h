#pragma once

#include <string>

#include <nlohmann/json.hpp>

// One JSON value as one line of text, compact, keys in the order the value
// holds them. Strings are written byte for byte where they are UTF-8; a byte
// that is not part of valid UTF-8 (a file name in another encoding) is
// written as the escape \udcXX of its value XX, the form Python's
// "surrogateescape" reads back, so that a script can open the very file.
std::string JsonLine(const nlohmann::json& value);

// Appends a JSON string literal of `text` (with the escapes above).
void AppendJsonString(std::string& out, const std::string& text);
