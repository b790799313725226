/*
 * Reads, extends and checks lists of file hashes in the sha256sum text format. ParseSums and
 * ExtendSums share the line splitter and the line parser, so both agree on what counts as an
 * entry. Extending rewrites the whole list: it locks the folder, reads the old text, drops the
 * lines whose names are being replaced, appends the new ones and swaps the result in through a
 * staged file. Verifying starts from a path such as FindSums gives; VerifySums parses that list,
 * rehashes the named files and passes each outcome to a summary and a callback.
 */
#include "evidence/Sha256Sums.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>

#include "evidence/Sha256.h"
#include "evidence/StagedFile.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kHexDigits = 64;
constexpr size_t kMaxListBytes = size_t{64} << 20;  // far beyond any folder's list

bool IsHex(std::string_view text) {
    return text.size() == kHexDigits &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Undoes FormatSumLine's escaping. A lone backslash at the end or an unknown escape fails and may
// leave part of the name behind, so the result counts only when this returns true.
bool Unescape(std::string_view escaped, std::string* name) {
    name->clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            name->push_back(escaped[i]);
            continue;
        }
        if (++i == escaped.size()) return false;
        switch (escaped[i]) {
            case '\\':
                name->push_back('\\');
                break;
            case 'n':
                name->push_back('\n');
                break;
            case 'r':
                name->push_back('\r');
                break;
            default:
                return false;
        }
    }
    return true;
}

// One checksum line; false for anything else.
bool ParseLine(std::string_view line, SumEntry* entry) {
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    // The shortest line has 67 characters after any leading backslash: 64 digits, a space, a
    // second space or '*' (sha256sum's binary mark), and a name of one character.
    if (line.size() < kHexDigits + 3 || !IsHex(line.substr(0, kHexDigits)) ||
        line[kHexDigits] != ' ' || (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*'))
        return false;
    // VerifySums compares this as a string with HashFile's lower-case digest, so a list in
    // capitals must be lowered here.
    entry->hex = Lower(line.substr(0, kHexDigits));
    const std::string_view name = line.substr(kHexDigits + 2);
    if (!escaped) {
        entry->name = std::string(name);
        return true;
    }
    return Unescape(name, &entry->name);
}

// The list's lines, without their ends; a carriage return before the line
// feed (a list edited on another system) is dropped.
std::vector<std::string_view> Lines(std::string_view text) {
    // The views point into the caller's text, which must outlive them. Blank lines are kept so
    // that line numbers stay right, but a final line feed adds no empty line: "a\n\nb\n" gives
    // three lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// On failure, `exists` separates a list that is not there, which ExtendSums treats as empty, from
// one that is there but cannot be used.
bool ReadList(const std::string& path, std::string* text, std::string* error, bool* exists) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    *exists = fd >= 0 || errno != ENOENT;
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > kMaxListBytes) {
        ::close(fd);
        if (error) *error = path + ": not a checksum list (not a regular file, or too large)";
        return false;
    }
    text->clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            if (error) *error = path + ": " + std::strerror(code);
            return false;
        }
        if (n == 0) break;
        text->append(buffer, static_cast<size_t>(n));
        if (text->size() > kMaxListBytes) break;
    }
    ::close(fd);
    return true;
}

// An exclusive lock on a folder for as long as the object lives.
class FolderLock {
  public:
    // flock waits for another holder to let go, and a signal only restarts the wait. The folder is
    // locked rather than the list because a rename swaps the list for a new file, and a lock on
    // the old file would not hold back a writer opening the new one. Closing the descriptor
    // releases the lock.
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_;
};

}  // namespace

SumsText ParseSums(std::string_view text) {
    SumsText sums;
    int number = 0;
    for (std::string_view line : Lines(text)) {
        // Counted before blank and '#' lines are skipped, so the number matches the line's place
        // in the file.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        SumEntry entry;
        if (ParseLine(line, &entry))
            sums.entries.push_back(std::move(entry));
        else
            sums.invalid.emplace_back(number, std::string(line));
    }
    return sums;
}

std::string FormatSumLine(const SumEntry& entry) {
    // One flag governs the whole line, because ParseLine unescapes only after a leading backslash.
    // The name a\b is written as a backslash, the hash, two spaces and a\\b.
    const bool escape = entry.name.find_first_of("\\\n\r") != std::string::npos;
    std::string line = escape ? "\\" : "";
    line += entry.hex + "  ";
    for (char c : entry.name) {
        if (escape && c == '\\')
            line += "\\\\";
        else if (escape && c == '\n')
            line += "\\n";
        else if (escape && c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return line + "\n";
}

bool ExtendSums(const std::string& folder, const std::vector<SumEntry>& entries,
                std::string* error) {
    FolderLock lock(folder);
    if (!lock.Held()) {
        if (error) *error = folder + ": " + std::strerror(errno);
        return false;
    }
    const std::string path = (fs::path(folder) / kSumsFileName).string();
    std::string old_text;
    bool exists = false;
    // Stops before the rewrite when an existing list cannot be read, since going on would replace
    // its lines with the new entries alone.
    if (!ReadList(path, &old_text, error, &exists) && exists) return false;

    std::set<std::string> replaced;
    for (const SumEntry& entry : entries) replaced.insert(entry.name);
    std::string text;
    for (std::string_view line : Lines(old_text)) {
        SumEntry old;
        // Names are compared after unescaping. Lines that do not parse, such as '#' comments, fall
        // through and are kept.
        if (ParseLine(line, &old) && replaced.count(old.name)) continue;
        // Blank lines are dropped. Adding the line feed here also ends a last line that had none,
        // so the first new entry starts on its own line.
        if (!line.empty()) text.append(line).push_back('\n');
    }
    for (const SumEntry& entry : entries) text += FormatSumLine(entry);
    return WriteFileAtomically(path, text, StagedFile::Replace::kAllowed, error);
}

const char* VerifyStatusName(VerifyStatus status) {
    switch (status) {
        case VerifyStatus::kOk:
            return "ok";
        case VerifyStatus::kChanged:
            return "changed";
        case VerifyStatus::kMissing:
            return "missing";
        case VerifyStatus::kUnreadable:
            return "unreadable";
        case VerifyStatus::kInvalid:
            break;
    }
    return "invalid";
}

bool IsNameInsideFolder(std::string_view name) {
    // Joining an absolute name to a folder with fs::path yields the name alone, so a leading slash
    // must be refused. A NUL would end the name early in the C calls that open the file.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    while (!name.empty()) {
        const size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        // Whole parts are compared: "clips/../x" fails, while "clips/a..b.avi" passes.
        if (part == "..") return false;
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return true;
}

bool FindSums(const std::string& folder_or_list, std::string* list_path, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(folder_or_list, ec)) {
        const fs::path list = fs::path(folder_or_list) / kSumsFileName;
        if (!fs::exists(list, ec)) {
            if (error) *error = folder_or_list + ": no " + kSumsFileName + " in this folder";
            return false;
        }
        *list_path = list.string();
        return true;
    }
    // Whatever exists and is not a folder is taken as the list itself, under any name; ReadList
    // later judges whether it is usable.
    if (!fs::exists(folder_or_list, ec)) {
        if (error) *error = folder_or_list + ": no such file or folder";
        return false;
    }
    *list_path = folder_or_list;
    return true;
}

// True means that the check ran, not that the files match: the outcomes are in `summary`, and a
// cancelled run also returns true.
bool VerifySums(const std::string& list_path, const std::function<void(const VerifyItem&)>& on_item,
                VerifySummary* summary, std::string* error, const std::atomic<bool>* cancel,
                VerifyProgress* progress) {
    const auto started = std::chrono::steady_clock::now();
    *summary = VerifySummary{};
    std::string text;
    bool exists = false;
    if (!ReadList(list_path, &text, error, &exists)) return false;
    const SumsText sums = ParseSums(text);
    if (sums.entries.empty()) {
        if (error) *error = list_path + ": no checksum lines";
        return false;
    }
    // Empty for a bare "SHA256SUMS", so the names then resolve against the current directory.
    const fs::path folder = fs::path(list_path).parent_path();
    const auto path_of = [&](const SumEntry& e) { return (folder / e.name).string(); };

    // Sizes are summed beforehand to give the progress its total. Names outside the folder and
    // files that stat cannot find add no bytes, yet they count in files_total because they get a
    // report too.
    if (progress) {
        uint64_t total = 0;
        for (const SumEntry& entry : sums.entries) {
            struct stat st {};
            if (IsNameInsideFolder(entry.name) && ::stat(path_of(entry).c_str(), &st) == 0)
                total += static_cast<uint64_t>(st.st_size);
        }
        progress->bytes_total = total;
        progress->files_total = static_cast<int>(sums.entries.size() + sums.invalid.size());
    }
    // Must run once per item, so that `files` equals the sum of the five status counters, which
    // AllOk relies on. Counters are raised before on_item is called, so the callback sees them
    // with its item included.
    const auto report = [&](const VerifyItem& item) {
        ++summary->files;
        switch (item.status) {
            case VerifyStatus::kOk:
                ++summary->ok;
                break;
            case VerifyStatus::kChanged:
                ++summary->changed;
                break;
            case VerifyStatus::kMissing:
                ++summary->missing;
                break;
            case VerifyStatus::kUnreadable:
                ++summary->unreadable;
                break;
            case VerifyStatus::kInvalid:
                ++summary->invalid;
                break;
        }
        if (progress) ++progress->files_done;
        if (on_item) on_item(item);
    };

    // Malformed lines are reported ahead of the files, whatever their place in the list.
    for (const auto& [number, line] : sums.invalid) {
        VerifyItem item;
        item.name = "line " + std::to_string(number);
        item.status = VerifyStatus::kInvalid;
        item.error = "not a checksum line";
        report(item);
    }
    uint64_t done_before = 0;
    for (const SumEntry& entry : sums.entries) {
        VerifyItem item;
        item.name = entry.name;
        item.expected = entry.hex;
        if (!IsNameInsideFolder(entry.name)) {
            item.status = VerifyStatus::kInvalid;
            item.error = "names a path outside the list's folder; not opened";
            report(item);
            continue;
        }
        FileHash hash;
        const HashResult result =
            HashFile(path_of(entry), &hash, &item.error, cancel, [&](uint64_t done) {
                // HashFile counts from zero for each file, so the finished ones are added: after
                // files of 100 and 50 bytes, 20 bytes into the third shows 170.
                if (progress) progress->bytes_done = done_before + done;
            });
        // The interrupted file gets no report, since its outcome is unknown.
        if (result == HashResult::kCancelled) break;
        if (result == HashResult::kOk) {
            item.actual = hash.hex;
            item.size = hash.size;
            item.error.clear();
            item.status = hash.hex == entry.hex ? VerifyStatus::kOk : VerifyStatus::kChanged;
            summary->bytes += hash.size;
            done_before += hash.size;
        } else {
            item.status =
                result == HashResult::kMissing ? VerifyStatus::kMissing : VerifyStatus::kUnreadable;
        }
        report(item);
    }
    summary->seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return true;
}
