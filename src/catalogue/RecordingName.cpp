/*
 * Reads the start time, kind, channel, duration and car number out of a recording's file name.
 * ParseRecordingName strips folder and extension, ParseByLength picks the form from the container,
 * the length and, for AVI, the first character, and that form's parser fills a RecordingName
 * through FieldScanner. Reading is lenient: a field that does not match keeps its default, and
 * start_complete and complete tell how strictly the name fitted. A name is refused only when it is
 * null or its length fits no form. The remaining functions write names and flag digits.
 */
#include "catalogue/RecordingName.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>

#include "catalogue/UtcCalendar.h"

// "NM" must stay first: KindOfCode takes position 0 as kind 0 and every other position as kind 1.
const std::array<const char*, 43> kRecordTypeCodes = {
    "NM", "TI", "MO", "SP", "GS", "TP", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "BT",
    "RD", "AC", "DC", "TA", "TG", "IP", "TL", "TR", "CP", "B1", "B2", "B3", "B4", "B5", "B6",
    "B7", "B8", "FT", "DS", "ND", "SM", "CA", "PB", "CR", "SK", "OS", "RA", "##"};

namespace {

// Atomic so that the stream can be exchanged while another thread is parsing names.
std::atomic<FILE*> name_diagnostics{nullptr};  // null: standard output

FILE* NameDiagnostics() {
    FILE* stream = name_diagnostics.load();
    return stream ? stream : stdout;
}

// Name lengths that select the form of a name.
constexpr size_t kKvrLongA = 54;
// KVR names of up to 23 characters are short, 51 to 53 are long form B, and 54 or more are long
// form A; 24 to 50 fit nothing.
constexpr size_t kKvrLongBMin = 51;
constexpr size_t kKvrShortMax = 23;
// AVI names of 108 or more are long form A and 50 to 107 long form B. Below that a leading capital
// selects the named form, and otherwise up to 26 characters are short.
constexpr size_t kAviLongA = 108;
constexpr size_t kAviLongBMin = 50;
constexpr size_t kAviShortMax = 26;
constexpr size_t kMaxLongTokens = 10;
constexpr size_t kStartDigits = 14;
constexpr int kMostChannels = 12;

// The C library's character classes as the "C" and UTF-8 locales have them
// for single bytes, inline: the scan reads every character of every name.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads fields the way scanf conversions with a width do: leading white space
// is skipped, a number takes an optional sign and at least one digit. A field
// that does not match stops the scan; earlier fields keep their values.
class FieldScanner {
  public:
    // Keeps only a view, so the text must outlive the scanner and the words it returns.
    explicit FieldScanner(std::string_view text) : text_(text) {}

    std::optional<int> Decimal(size_t width) {
        SkipSpace();
        // The width is counted after the white space and includes the sign, as scanf does. pos_
        // moves past the number only on success.
        size_t end = std::min(text_.size(), pos_ + width);
        size_t p = pos_;
        bool negative = false;
        if (p < end && (text_[p] == '-' || text_[p] == '+')) negative = text_[p++] == '-';
        int64_t value = 0;
        size_t first = p;
        while (p < end && IsDigit(text_[p])) {
            value = value * 10 + (text_[p++] - '0');
            if (value > INT32_MAX) value = INT32_MAX;  // clamp instead of overflowing
        }
        if (p == first) return std::nullopt;
        pos_ = p;
        return static_cast<int>(negative ? -value : value);
    }

    std::optional<uint32_t> Hex(size_t width) {
        SkipSpace();
        size_t end = std::min(text_.size(), pos_ + width);
        size_t p = pos_;
        uint64_t value = 0;
        while (p < end && IsHexDigit(text_[p])) {
            const char c = text_[p++];
            // Setting bit 0x20 turns a capital into its small letter: 'B' becomes 'b', which gives
            // 1 + 10 = 11.
            const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            value = (value << 4) | static_cast<uint64_t>(digit);
            // Only the last eight digits count in a longer run, so the value fits the 32-bit
            // result.
            value &= 0xFFFFFFFFu;
        }
        if (p == pos_) return std::nullopt;
        pos_ = p;
        return static_cast<uint32_t>(value);
    }

    // A run of non-space characters, at most `width` long.
    std::optional<std::string_view> Word(size_t width = std::string_view::npos) {
        SkipSpace();
        size_t p = pos_;
        while (p < text_.size() && p - pos_ < width && !IsSpace(text_[p])) ++p;
        if (p == pos_) return std::nullopt;
        const std::string_view word = text_.substr(pos_, p - pos_);
        pos_ = p;
        return word;
    }

    bool Literal(char c) {
        // Unlike the number and word readers, this skips no white space: the character must stand
        // exactly here.
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

  private:
    void SkipSpace() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// "%04d%02d%02d%02d%02d%02d": year, month, day, hour, minute, second.
bool ScanStart(FieldScanner& scan, std::tm& tm) {
    int* fields[] = {&tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec};
    const size_t widths[] = {4, 2, 2, 2, 2, 2};
    // "20150314081502" gives tm_year 115, tm_mon 2, day 14 and 08:15:02. Each offset is applied as
    // soon as its field is read, so a scan that stops early leaves the earlier fields already in
    // tm form.
    for (size_t i = 0; i < 6; ++i) {
        auto value = scan.Decimal(widths[i]);
        if (!value) return false;
        *fields[i] = *value;
        if (i == 0) tm.tm_year -= 1900;
        if (i == 1) tm.tm_mon -= 1;
    }
    return true;
}

// Whether the text begins with the fourteen digits of a real date and time.
bool IsStartTime(std::string_view text) {
    if (text.size() < kStartDigits) return false;
    // The digits are checked first because Decimal alone would also accept signs and spaces inside
    // the fourteen characters.
    for (size_t i = 0; i < kStartDigits; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    std::tm tm{};
    FieldScanner scan(text.substr(0, kStartDigits));
    if (!ScanStart(scan, tm)) return false;
    // ScanStart has already shifted the month to 0..11. Second 60 is let through, as struct tm
    // allows it for a leap second.
    return tm.tm_mon >= 0 && tm.tm_mon < 12 && tm.tm_mday >= 1 && tm.tm_mday <= 31 &&
           tm.tm_hour < 24 && tm.tm_min < 60 && tm.tm_sec <= 60;
}

// Whether the text is a channel number of 1 to 12 and nothing else.
bool IsChannelNumber(std::string_view text) {
    // Two characters at most keep the sum small: "7" and "07" pass, while "0", "13" and "007" do
    // not.
    if (text.empty() || text.size() > 2) return false;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= kMostChannels;
}

// Whether the text is exactly "_" followed by four hexadecimal digits.
bool IsFlagDigits(std::string_view text) {
    if (text.size() != 5 || text[0] != '_') return false;
    return std::all_of(text.begin() + 1, text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// "_%01x%01x%01x%01x": the four flag digits packed one per byte.
bool ScanFlags(FieldScanner& scan, uint32_t& kind) {
    if (!scan.Literal('_')) return false;
    // The first digit lands in the top byte: "_f000" gives 0x0F000000 and "_00f0" gives
    // 0x00000F00. Digits are OR-ed in, so kind must be 0 on entry, and a failure leaves the digits
    // read so far.
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto digit = scan.Hex(1);
        if (!digit) return false;
        kind |= *digit << shift;
    }
    return true;
}

// Whether the text begins with a channel number of 1 to 12 that no further
// digit follows (text after it, such as "_north", is ignored as the form's
// reading ignores it).
bool StartsWithChannelNumber(std::string_view text) {
    // The whole run of digits is taken, so "123" is refused instead of being read as 12.
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    return IsChannelNumber(text.substr(0, digits));
}

// Short forms: "YYYYMMDDhhmmss_ffff" and, per channel, "..._ffff_CC".
bool ShortFormComplete(std::string_view name, bool per_channel) {
    if (!IsStartTime(name)) return false;
    const std::string_view rest = name.substr(kStartDigits);
    if (!per_channel) return IsFlagDigits(rest);
    // In "_f000_03" the first five characters are the flags, the sixth is the separator and the
    // channel starts at offset 6; the size test keeps these accesses in range.
    return rest.size() > 6 && IsFlagDigits(rest.substr(0, 5)) && rest[5] == '_' &&
           StartsWithChannelNumber(rest.substr(6));
}

void ParseShortForm(std::string_view name, bool per_channel, RecordingName& out) {
    // The start must be followed by '_' or the end of the name, so a fifteenth digit makes it
    // incomplete.
    out.start_complete =
        IsStartTime(name) && (name.size() == kStartDigits || name[kStartDigits] == '_');
    out.complete = ShortFormComplete(name, per_channel);
    // Set before scanning, so every early return below leaves the mark for a missing channel.
    if (per_channel) out.channel = kNoChannelInName;
    FieldScanner scan(name);
    // The order follows the name; the first part that does not match ends the reading, and a name
    // without a channel part ends after the flags.
    if (!ScanStart(scan, out.start) || !ScanFlags(scan, out.kind) || !per_channel) return;
    if (!scan.Literal('_')) return;
    // Names count channels from 1 and the result from 0: "_03" becomes 2.
    if (auto channel = scan.Decimal(2)) out.channel = *channel - 1;
}

// The '_'-separated fields of a name, at most kMaxLongTokens of them (the
// last one runs on to the end); held in place, as the scan reads every name.
struct Tokens {
    // These are views into the name, which must outlive them.
    std::array<std::string_view, kMaxLongTokens> items;
    size_t count = 0;
    size_t size() const { return count; }
    std::string_view operator[](size_t i) const { return items[i]; }
};

Tokens SplitTokens(std::string_view name, size_t max_tokens) {
    Tokens tokens;
    size_t begin = 0;
    // Every field ends at the next '_', so with a limit of 3 "a_b_c_d" gives a, b and c. Even an
    // empty name gives one (empty) field, so callers may read item 0 unchecked.
    while (tokens.count < max_tokens) {
        size_t end = name.find('_', begin);
        tokens.items[tokens.count++] =
            name.substr(begin, end == std::string_view::npos ? end : end - begin);
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    return tokens;
}

uint32_t KindOfCode(std::string_view code) {
    auto it = std::find_if(kRecordTypeCodes.begin(), kRecordTypeCodes.end(),
                           [&](const char* c) { return code == c; });
    // A code that is not in the table counts as kind 0.
    if (it == kRecordTypeCodes.end()) return 0;
    return it == kRecordTypeCodes.begin() ? 0 : 1;
}

std::string_view TrimZeros(std::string_view car) {
    // Zeros go from both ends but not from the middle: "00A0B00" becomes "A0B", and a text of
    // zeros alone becomes empty.
    size_t first = car.find_first_not_of('0');
    if (first == std::string_view::npos) return {};
    size_t last = car.find_last_not_of('0');
    return car.substr(first, last - first + 1);
}

void ParseLongForm(std::string_view name, bool form_a, RecordingContainer container,
                   RecordingName& out) {
    auto tokens = SplitTokens(name, kMaxLongTokens);
    const bool kvr = container == RecordingContainer::Kvr;
    out.start_complete = tokens[0].size() == kStartDigits && IsStartTime(tokens[0]);
    // The count is tested first so that item 9 is looked at only when it was filled. For KVR the
    // last field is not a channel number and is not checked.
    out.complete = tokens.size() == kMaxLongTokens && out.start_complete && tokens[1].size() == 2 &&
                   (kvr || IsChannelNumber(tokens[9]));
    for (size_t i = 0; i < tokens.size(); ++i) {
        FieldScanner scan(tokens[i]);
        if (i == 0) {
            ScanStart(scan, out.start);
        } else if (i == 1) {
            if (auto code = scan.Word(2)) {
                out.code = *code;
                out.kind = KindOfCode(*code);
            }
        } else if (i == 2) {
            // Form A gives up to seven digits in thousandths of a second, form B up to four digits
            // in whole seconds: "0065000" and "0065" both mean 65. Fractions are cut off.
            if (auto duration = scan.Decimal(form_a ? 7 : 4))
                out.duration = form_a ? *duration / 1000 : *duration;
        } else if (i == 8 && !(kvr && form_a)) {
            // A KVR name of form A does not get here, so its car number keeps the default. Form A
            // pads the car with zeros, which are trimmed before the length limit applies.
            if (auto car = scan.Word()) {
                const std::string_view text = form_a ? TrimZeros(*car) : *car;
                out.car = text.substr(0, kMaxCarNumber);
            }
        } else if (i == 9) {
            if (kvr && !form_a) {
                // Form B of KVR gets a fixed mask, whatever the tenth field says, as long as that
                // field exists.
                out.channel = kLongFormBKvrMask;
            } else if (kvr) {
                // For KVR the channel is a bit mask, so "0000000f" means channels 0 to 3; for the
                // other containers it is a single index from 0.
                if (auto mask = scan.Hex(8)) out.channel = static_cast<int32_t>(*mask);
            } else if (auto channel = scan.Decimal(2)) {
                out.channel = *channel - 1;
            }
        }
    }
}

// "Kind_YYYYMMDDhhmmss_CC": the first field decides normal or alarm.
void ParseNamedForm(std::string_view name, RecordingName& out) {
    // "Normal_20150314081502_03" gives kind 0 and channel 2. With fewer than three fields nothing
    // is read and the defaults stay.
    auto parts = SplitTokens(name, 3);
    if (parts.size() < 3) return;
    out.start_complete = parts[1].size() == kStartDigits && IsStartTime(parts[1]);
    out.complete = out.start_complete && IsChannelNumber(parts[2]);
    FieldScanner start(parts[1]);
    ScanStart(start, out.start);
    FieldScanner channel(parts[2]);
    if (auto value = channel.Decimal(10)) out.channel = *value - 1;
    // Only the exact word "Normal" gives kind 0; any other first field gives 1.
    out.kind = parts[0] == "Normal" ? 0 : 1;
}

std::string_view StripFolderAndExtension(std::string_view name) {
    // Searches from the end for either kind of slash, so that dots in folder names are gone before
    // the extension is cut.
    for (size_t i = name.size(); i > 0; --i) {
        if (name[i - 1] == '/' || name[i - 1] == '\\') {
            name.remove_prefix(i);
            break;
        }
    }
    // Cuts at the first dot, not the last: "a.b.avi" becomes "a". The length that selects the form
    // is measured after this cut.
    return name.substr(0, name.find('.'));
}

// Which form to read; false when the length fits none of the container's forms.
bool ParseByLength(std::string_view name, RecordingContainer container, RecordingName& out) {
    const size_t length = name.size();
    switch (container) {
        case RecordingContainer::Kvr:
            // Lengths are tested from the longest down, so each test needs only its lower limit.
            // The comma runs the void parser and then returns true.
            if (length >= kKvrLongA) return ParseLongForm(name, true, container, out), true;
            if (length >= kKvrLongBMin) return ParseLongForm(name, false, container, out), true;
            if (length <= kKvrShortMax) return ParseShortForm(name, false, out), true;
            return false;
        case RecordingContainer::Avi:
            if (length >= kAviLongA) return ParseLongForm(name, true, container, out), true;
            if (length >= kAviLongBMin) return ParseLongForm(name, false, container, out), true;
            // Must come before the short form: "Normal_20150314081502_03" has 24 characters and
            // would otherwise be taken for a short name.
            if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z')
                return ParseNamedForm(name, out), true;
            if (length <= kAviShortMax) return ParseShortForm(name, true, out), true;
            return false;
        case RecordingContainer::Flv:
            // FLV has a single form and no length test, so its names are never refused here.
            ParseShortForm(name, true, out);
            return true;
    }
    return false;
}

}  // namespace

int64_t ParseRecordingName(const char* name, RecordingContainer container, RecordingName* out) {
    RecordingName local;
    RecordingName& result = out ? *out : local;
    // Cleared first because a caller may reuse the object: the parsers leave unread fields alone
    // and OR the flags into kind.
    result = RecordingName{};
    if (!name) {
        std::fprintf(NameDiagnostics(), "File name is NULL\n");
        std::fflush(NameDiagnostics());
        return kInvalidRecordingName;
    }
    std::string_view base = StripFolderAndExtension(name);
    bool valid = ParseByLength(base, container, result);
    if (valid) {
        // Valid speaks only of the length, so seconds are computed even from a start that was read
        // in part; start_complete tells the two cases apart.
        result.start_seconds = UtcSeconds(result.start);
    } else {
        // The name alone, as the list shows it: no folder, no extension.
        std::fprintf(NameDiagnostics(), "File name length is invalid [%.*s] \n",
                     static_cast<int>(base.size()), base.data());
        std::fflush(NameDiagnostics());
    }
    return valid ? result.start_seconds : kInvalidRecordingName;
}

void SetNameDiagnosticStream(FILE* stream) {
    // Null goes back to standard output. The stream is not closed here and must stay open for as
    // long as names are parsed.
    name_diagnostics = stream;
}

int64_t RecordingStartLocalSeconds(const RecordingName& name) {
    // Works on a copy because mktime rewrites the fields it is given.
    std::tm local = name.start;
    local.tm_isdst = -1;  // let the time zone decide whether daylight saving applies
    return static_cast<int64_t>(mktime(&local));
}

std::string FormatRecordingName(const std::tm& start, const std::array<unsigned, 4>& flags,
                                int channel) {
    char text[64];
    // Writes the channel as given, while the parser subtracts one: channel 3 is written as "_03"
    // and read back as 2. Each flag should be 0 to 15, since a larger one prints more than one
    // digit and shifts the rest.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d_%01x%01x%01x%01x_%02d",
                  start.tm_year + 1900, start.tm_mon + 1, start.tm_mday, start.tm_hour,
                  start.tm_min, start.tm_sec, flags[0], flags[1], flags[2], flags[3], channel);
    return text;
}

std::string FormatRecordingNameList(const std::vector<std::string>& names) {
    std::string list;
    // Every name, the last one too, is followed by a space; no names give an empty text.
    for (const auto& name : names) list += "\"" + name + "\" ";
    return list;
}

std::array<unsigned, 4> FlagDigitsForCode(const std::string& code) {
    // The place of the 0xF is the digit's place in the name, so "NM" is written "_f000". Codes
    // other than the three tested here share the fourth place.
    if (code == "NM") return {0xF, 0, 0, 0};
    if (code == "TI") return {0, 0xF, 0, 0};
    if (code == "MO") return {0, 0, 0xF, 0};
    return {0, 0, 0, 0xF};
}
