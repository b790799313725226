/*
 * Reads and writes typed values through a Profile, which holds the path. The overloads that take a
 * key table entry pass its section, key and default to the general accessors, which apply the
 * default and the length limit on reading. Nothing is cached here.
 */
#include "app/Settings.h"

#include <limits>

#include <QDir>
#include <QFile>

int ParseLeadingInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    // One above the largest int, so that "-2147483648" is still reached exactly, while
    // "99999999999" ends at 2147483647. Capping at each digit also keeps the 64-bit product from
    // overflowing.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kLimit, value * 10 + (text[i].unicode() - '0'));
    if (negative) return int(std::max(-value, int64_t(std::numeric_limits<int>::min())));
    return int(std::min(value, int64_t(std::numeric_limits<int>::max())));
}

QString Settings::GetString(const QString& section, const QString& key,
                            const QString& default_value, int size) const {
    QString value = profile_.Read(section, key).value_or(default_value);
    return value.left(std::max(0, size - 1));
}

bool Settings::SetString(const QString& section, const QString& key, const QString& value) const {
    return profile_.Write(section, key, value);
}

int Settings::GetInt(const QString& section, const QString& key, int default_value) const {
    auto value = profile_.Read(section, key);
    if (!value || value->isEmpty()) return default_value;
    return ParseLeadingInt(*value);
}

bool Settings::SetInt(const QString& section, const QString& key, int value) const {
    return profile_.Write(section, key, QString::number(value));
}

std::string Settings::GetStringAnsi(const QString& section, const QString& key,
                                    const QString& default_value, int size) const {
    QString value = profile_.Read(section, key).value_or(default_value);
    QByteArray bytes = QFile::encodeName(value);
    qsizetype limit = std::max(0, size - 1);
    if (bytes.size() > limit) {
        // bytes[cut] is the first byte dropped. For "abé" (61 62 C3 A9) and a limit of 3, that is
        // A9, a continuation byte, so cut moves to 2 and "ab" remains.
        qsizetype cut = limit;
        // Step back over UTF-8 continuation bytes so no character is split.
        while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80) --cut;
        bytes.truncate(cut);
    }
    return bytes.toStdString();
}

QString Settings::DefaultOf(const StringSetting& s) {
    QString value = QString::fromUtf8(s.default_value);
    // mid(1) keeps the slash after the home path. A stored value that starts with "~/" is not
    // expanded.
    if (value.startsWith("~/")) value = QDir::homePath() + value.mid(1);
    return value;
}

QString Settings::Get(const StringSetting& s) const {
    return GetString(s.section, s.key, DefaultOf(s), s.size);
}

std::string Settings::GetAnsi(const StringSetting& s) const {
    return GetStringAnsi(s.section, s.key, DefaultOf(s), s.size);
}
