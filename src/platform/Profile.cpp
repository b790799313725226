#include "platform/Profile.h"

#include <mutex>
#include <vector>

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// Serialises read-modify-write cycles of every profile file in the process.
std::mutex& FileMutex() {
    static std::mutex mutex;
    return mutex;
}

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LeBom("\xFF\xFE");

struct FileText {
    QByteArray prefix;  // byte-order mark kept when writing back
    QByteArray body;    // UTF-8 text
};

FileText Decode(const QByteArray& bytes) {
    if (bytes.startsWith(kUtf8Bom)) return {kUtf8Bom, bytes.mid(kUtf8Bom.size())};
    if (bytes.startsWith(kUtf16LeBom)) {
        auto decode = QStringDecoder(QStringDecoder::Utf16LE);
        QString text = decode(bytes.mid(kUtf16LeBom.size()));
        return {{}, text.toUtf8()};
    }
    return {{}, bytes};
}

std::optional<QByteArray> ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > Profile::kMaxFileBytes) return std::nullopt;
    return file.readAll();
}

std::vector<QByteArray> SplitLines(const QByteArray& body) {
    std::vector<QByteArray> lines;
    if (body.isEmpty()) return lines;
    for (const QByteArray& line : body.split('\n'))
        lines.push_back(line.endsWith('\r') ? line.chopped(1) : line);
    if (body.endsWith('\n')) lines.pop_back();  // split leaves an empty tail
    return lines;
}

bool SectionName(const QByteArray& line, QString* name) {
    QByteArray t = line.trimmed();
    if (!t.startsWith('[')) return false;
    qsizetype end = t.indexOf(']');
    if (end < 0) end = t.size();
    *name = QString::fromUtf8(t.mid(1, end - 1)).trimmed();
    return true;
}

bool KeyValue(const QByteArray& line, QString* key, QByteArray* value) {
    QByteArray t = line.trimmed();
    if (t.startsWith(';') || t.startsWith('#')) return false;
    qsizetype eq = t.indexOf('=');
    if (eq <= 0) return false;
    *key = QString::fromUtf8(t.left(eq)).trimmed();
    if (value) *value = t.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Line index of the first header of the section, or -1.
qsizetype FindSection(const std::vector<QByteArray>& lines, const QString& section) {
    QString name;
    for (size_t i = 0; i < lines.size(); ++i)
        if (SectionName(lines[i], &name) && SameName(name, section)) return qsizetype(i);
    return -1;
}

// One past the last line of the section that starts at header.
size_t SectionEnd(const std::vector<QByteArray>& lines, qsizetype header) {
    QString name;
    size_t i = size_t(header) + 1;
    while (i < lines.size() && !SectionName(lines[i], &name)) ++i;
    return i;
}

// Line index of the key inside the section, or -1.
qsizetype FindKey(const std::vector<QByteArray>& lines, qsizetype header, const QString& key) {
    QString name;
    for (size_t i = size_t(header) + 1, end = SectionEnd(lines, header); i < end; ++i)
        if (KeyValue(lines[i], &name, nullptr) && SameName(name, key)) return qsizetype(i);
    return -1;
}

bool HasLineBreak(const QString& s) {
    return s.contains('\n') || s.contains('\r');
}

bool Storable(const QString& section, const QString& key, const QString& value) {
    QString s = section.trimmed(), k = key.trimmed();
    if (s.isEmpty() || k.isEmpty()) return false;
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    return !s.contains(']') && !k.contains('=') && !k.startsWith('[') && !k.startsWith(';') &&
           !k.startsWith('#');
}

QByteArray LineEnd(const QByteArray& body) {
    if (body.contains("\r\n") || !body.contains('\n')) return "\r\n";
    return "\n";
}

void SetKey(std::vector<QByteArray>& lines, const QString& section, const QString& key,
            const QByteArray& value) {
    qsizetype header = FindSection(lines, section);
    if (header < 0) {
        lines.push_back("[" + section.trimmed().toUtf8() + "]");
        lines.push_back(key.trimmed().toUtf8() + "=" + value);
        return;
    }
    qsizetype at = FindKey(lines, header, key);
    if (at >= 0) {
        QString stored;
        KeyValue(lines[size_t(at)], &stored, nullptr);
        lines[size_t(at)] = stored.toUtf8() + "=" + value;
        return;
    }
    // Append after the section's last non-blank line.
    size_t end = SectionEnd(lines, header);
    while (end > size_t(header) + 1 && lines[end - 1].trimmed().isEmpty()) --end;
    lines.insert(lines.begin() + qsizetype(end), key.trimmed().toUtf8() + "=" + value);
}

}  // namespace

Profile::Profile(QString path) : path_(std::move(path)) {}

std::optional<QString> Profile::Read(const QString& section, const QString& key) const {
    std::lock_guard lock(FileMutex());
    auto bytes = ReadBytes(path_);
    if (!bytes) return std::nullopt;
    std::vector<QByteArray> lines = SplitLines(Decode(*bytes).body);
    qsizetype header = FindSection(lines, section);
    if (header < 0) return std::nullopt;
    qsizetype at = FindKey(lines, header, key);
    if (at < 0) return std::nullopt;
    QString name;
    QByteArray value;
    KeyValue(lines[size_t(at)], &name, &value);
    return QString::fromUtf8(value);
}

bool Profile::Write(const QString& section, const QString& key, const QString& value) const {
    if (!Storable(section, key, value)) return false;
    std::lock_guard lock(FileMutex());
    FileText text;
    if (QFile::exists(path_)) {
        auto bytes = ReadBytes(path_);
        if (!bytes) return false;  // never replace a file that could not be read
        text = Decode(*bytes);
    }
    QByteArray eol = LineEnd(text.body);
    std::vector<QByteArray> lines = SplitLines(text.body);
    SetKey(lines, section, key, value.trimmed().toUtf8());

    QByteArray out = text.prefix;
    for (const QByteArray& line : lines) out += line + eol;
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
