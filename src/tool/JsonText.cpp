/*
 * Turns a JSON value into one line of text, including strings that are not valid UTF-8. JsonLine
 * starts AppendValue, which walks objects and arrays recursively and appends to a single output
 * string. Keys and string values go through AppendJsonString, which asks Utf8Length at each
 * position whether to take a whole character or escape a single byte.
 */
#include "tool/JsonText.h"

#include <cstdint>

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence starting at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b = byte(i);
    // The bound is tested before the byte is read, so a sequence cut off by the end of the string
    // counts as invalid.
    const auto continuation = [&](size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
    if (b < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to 0, as do lone
    // continuation bytes. C3 A9 gives 2.
    if (b >= 0xC2 && b <= 0xDF) return continuation(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!continuation(i + 1) || !continuation(i + 2)) return 0;
        const uint8_t b1 = byte(i + 1);
        if (b == 0xE0 && b1 < 0xA0) return 0;   // overlong
        if (b == 0xED && b1 >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
        const uint8_t b1 = byte(i + 1);
        if (b == 0xF0 && b1 < 0x90) return 0;   // overlong
        if (b == 0xF4 && b1 >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

void AppendEscape(std::string& out, unsigned value) {
    out += "\\u";
    // Four hex digits, highest first: 0xDCE9 is written as dce9.
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void AppendValue(std::string& out, const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out += ',';
                first = false;
                AppendJsonString(out, key);
                out += ':';
                AppendValue(out, item);
            }
            out += '}';
            return;
        }
        case nlohmann::json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ',';
                first = false;
                AppendValue(out, item);
            }
            out += ']';
            return;
        }
        case nlohmann::json::value_t::string:
            AppendJsonString(out, value.get_ref<const std::string&>());
            return;
        default:
            // dump() can throw on invalid UTF-8, but strings, objects and arrays are handled above
            // and do not reach it.
            out += value.dump();  // numbers, booleans, null
            return;
    }
}

}  // namespace

void AppendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        const size_t length = Utf8Length(text, i);
        if (length == 0) {
            AppendEscape(out, 0xDC00u + c);
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20) {
            AppendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    out += '"';
}

std::string JsonLine(const nlohmann::json& value) {
    std::string out;
    AppendValue(out, value);
    return out;
}
