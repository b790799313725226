#include "platform/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QFile>
#include <QFileInfo>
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

// The files read lately, each parsed once per change. A file is known by
// its device, inode, size and change times; one whose modification time lies
// within kRacySeconds of the moment it was parsed may change again within the
// file system's clock tick without any of these moving, so it is read anew
// until it is older.
constexpr int kMaxCachedFiles = 16;
constexpr time_t kRacySeconds = 2;

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileIdentity> IdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// A file's values by section and key name, both case-folded: the first
// header of a section and the first key of a name in it, as the lookups of
// the lines find them. Values are spans of the decoded text, which is kept.
struct ParsedFile {
    FileIdentity identity;
    bool racy = true;
    QByteArray body;                                                          // UTF-8
    std::unordered_map<std::string, std::pair<qsizetype, qsizetype>> values;  // offset, length
};

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A run of bytes of the file's text.
struct Span {
    const char* begin;
    const char* end;
    Span Trimmed() const {
        Span t = *this;
        while (t.begin < t.end && IsSpace(*t.begin)) ++t.begin;
        while (t.end > t.begin && IsSpace(t.end[-1])) --t.end;
        return t;
    }
    bool Empty() const { return begin == end; }
    const char* Find(char c) const {
        const void* at = std::memchr(begin, c, size_t(end - begin));
        return at ? static_cast<const char*>(at) : nullptr;
    }
};

// A name as the lookups compare it: trimmed, without regard to case. ASCII
// names (all the program's) are folded byte by byte; others by Qt's case
// folding, as QString's case-insensitive comparison has it.
std::string Folded(Span name, bool trim) {
    bool ascii = true;
    for (const char* c = name.begin; c < name.end; ++c) ascii = ascii && uchar(*c) < 0x80;
    if (!ascii) {
        QString text = QString::fromUtf8(name.begin, name.end - name.begin);
        if (trim) text = text.trimmed();
        return text.toCaseFolded().toStdString();
    }
    if (trim) name = name.Trimmed();
    std::string folded(name.begin, name.end);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return folded;
}

std::string ValueKey(const std::string& section, const std::string& key) {
    return section + '\n' + key;  // no name holds a line break
}

std::shared_ptr<ParsedFile> Parse(const QByteArray& bytes, const FileIdentity& identity) {
    auto parsed = std::make_shared<ParsedFile>();
    parsed->identity = identity;
    parsed->racy = std::time(nullptr) - identity.modified.tv_sec <= kRacySeconds;
    parsed->body = Decode(bytes).body;
    // Sized up front: a large file has hundreds of thousands of lines.
    const size_t lines = size_t(std::count(parsed->body.begin(), parsed->body.end(), '\n')) + 1;
    parsed->values.reserve(lines);
    std::unordered_set<std::string> sections;
    sections.reserve(lines / 2);
    std::string current;
    bool in_section = false;
    const char* const text = parsed->body.constData();
    const char* const text_end = text + parsed->body.size();
    for (const char* line = text; line < text_end;) {
        const char* next =
            static_cast<const char*>(std::memchr(line, '\n', size_t(text_end - line)));
        const Span t = Span{line, next ? next : text_end}.Trimmed();
        line = next ? next + 1 : text_end;
        if (t.Empty()) continue;
        if (*t.begin == '[') {
            const Span inner{t.begin + 1, t.Find(']') ? t.Find(']') : t.end};
            current = Folded(inner, true);
            // A section met again later adds nothing: lookups stop at its first header.
            in_section = sections.insert(current).second;
            continue;
        }
        if (!in_section || *t.begin == ';' || *t.begin == '#') continue;
        const char* eq = t.Find('=');
        if (!eq || eq == t.begin) continue;
        const std::string key = Folded(Span{t.begin, eq}, true);
        if (key.empty()) continue;
        const Span value = Span{eq + 1, t.end}.Trimmed();
        parsed->values.try_emplace(ValueKey(current, key), value.begin - text,
                                   value.end - value.begin);
    }
    return parsed;
}

// The parsed files, most recently used first; guarded by FileMutex.
std::list<std::pair<QString, std::shared_ptr<ParsedFile>>>& Cache() {
    static std::list<std::pair<QString, std::shared_ptr<ParsedFile>>> cache;
    return cache;
}

// The file parsed as it is now: from the cache when it has not changed.
// The caller holds FileMutex.
std::shared_ptr<ParsedFile> ParsedNow(const QString& path) {
    auto& cache = Cache();
    auto cached = cache.begin();
    while (cached != cache.end() && cached->first != path) ++cached;
    const std::optional<FileIdentity> identity = IdentityOf(path);
    if (identity && cached != cache.end() && !cached->second->racy &&
        cached->second->identity == *identity) {
        cache.splice(cache.begin(), cache, cached);
        return cached->second;
    }
    if (cached != cache.end()) cache.erase(cached);
    if (!identity) return nullptr;
    if (identity->size > Profile::kMaxFileBytes) {
        // Said once per change of the file (the empty entry is kept for
        // it); it reads as absent, every value its default, and it is never
        // rewritten.
        std::fprintf(stderr, "varrow: %s is larger than %lld bytes and is not read\n",
                     qPrintable(path), static_cast<long long>(Profile::kMaxFileBytes));
        auto too_large = std::make_shared<ParsedFile>();
        too_large->identity = *identity;
        too_large->racy = false;
        cache.emplace_front(path, too_large);
        if (cache.size() > kMaxCachedFiles) cache.pop_back();
        return nullptr;
    }
    auto bytes = ReadBytes(path);
    if (!bytes) return nullptr;
    // The identity after reading: a change during the read shows at the next access.
    auto parsed = Parse(*bytes, IdentityOf(path).value_or(FileIdentity{}));
    cache.emplace_front(path, parsed);
    if (cache.size() > kMaxCachedFiles) cache.pop_back();
    return parsed;
}

// Writes all of `bytes` to the descriptor; false on an error.
bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// Gives the file `bytes` as its whole text in one step: they are written to
// a new file beside it, which is then renamed over it, so a reader in this
// process or another sees the old text or the new, never a part. A link is
// followed and its target replaced; an existing file keeps its permissions.
// The new file is not synced to the disk. Settings are written on the
// window's thread at every change, and the wait for the disk held it up to a
// second while another program wrote to the same disk. What a power cut just
// after a change can cost is that change: ext4, in its default mode, puts a
// file renamed over another on the disk before the rename, so the file comes
// back as it was before or after the change. A file system without that
// order may bring it back empty, every setting at its default; recordings,
// clips and backups are not written here and are still synced.
bool ReplaceFile(const QString& path, const QByteArray& bytes) {
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty()) target = info.canonicalFilePath();
    const QByteArray final_name = QFile::encodeName(target);
    struct stat existing {};
    const bool exists = ::stat(final_name.constData(), &existing) == 0;
    static std::atomic<unsigned> counter{0};
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = final_name + "." + QByteArray::number(::getpid()) + "-" +
               QByteArray::number(counter++) + ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes.constData(), size_t(bytes.size()));
    if (ok && exists) ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), final_name.constData()) == 0;
    if (!ok) ::unlink(temp.constData());
    return ok;
}

}  // namespace

Profile::Profile(QString path) : path_(std::move(path)) {}

std::optional<QString> Profile::Read(const QString& section, const QString& key) const {
    std::lock_guard lock(FileMutex());
    const std::shared_ptr<ParsedFile> parsed = ParsedNow(path_);
    if (!parsed) return std::nullopt;
    const QByteArray s = section.toUtf8(), k = key.toUtf8();
    const auto value = parsed->values.find(
        ValueKey(Folded(Span{s.begin(), s.end()}, false), Folded(Span{k.begin(), k.end()}, false)));
    if (value == parsed->values.end()) return std::nullopt;
    return QString::fromUtf8(parsed->body.constData() + value->second.first, value->second.second);
}

bool Profile::Write(const QString& section, const QString& key, const QString& value) const {
    if (!Storable(section, key, value)) return false;
    std::lock_guard lock(FileMutex());
    FileText text;
    std::optional<QByteArray> bytes;
    if (QFile::exists(path_)) {
        bytes = ReadBytes(path_);
        if (!bytes) return false;  // never replace a file that could not be read
        text = Decode(*bytes);
    }
    QByteArray eol = LineEnd(text.body);
    std::vector<QByteArray> lines = SplitLines(text.body);
    SetKey(lines, section, key, value.trimmed().toUtf8());

    QByteArray out = text.prefix;
    for (const QByteArray& line : lines) out += line + eol;
    // A value stored again as it is leaves the file alone: a replace costs
    // the window's thread a rename, which a busy disk can hold for a second.
    if (bytes && *bytes == out) return true;
    return ReplaceFile(path_, out);
}
