#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The checksum list beside exported clips and backups, in the format that
// `sha256sum -c` reads: "<64 hex digits>  <name>" per line, the name relative
// to the list's folder. A name holding a backslash, line feed or carriage
// return is written escaped ("\\", "\n", "\r") on a line that starts with a
// backslash, as sha256sum writes it.
inline constexpr const char* kSumsFileName = "SHA256SUMS";

struct SumEntry {
    std::string hex;   // lower case
    std::string name;  // relative to the list's folder, '/' between folders
};

struct SumsText {
    std::vector<SumEntry> entries;
    // Lines that are not checksum lines: line number (from 1) and its text.
    std::vector<std::pair<int, std::string>> invalid;
};

SumsText ParseSums(std::string_view text);
std::string FormatSumLine(const SumEntry& entry);

// Adds the entries to FOLDER/SHA256SUMS, creating it when missing; an entry
// of a name listed already replaces that line, other lines are kept as they
// are. The list is replaced atomically, under a lock on the folder so that
// two writers in one folder do not lose each other's lines.
bool ExtendSums(const std::string& folder, const std::vector<SumEntry>& entries,
                std::string* error);

// The outcome for one listed file.
enum class VerifyStatus {
    kOk,
    kChanged,     // its SHA-256 differs from the listed one
    kMissing,     // no such file
    kUnreadable,  // it exists but cannot be read (or is not a regular file)
    kInvalid,     // the line is malformed, or names a path outside the folder
};
const char* VerifyStatusName(VerifyStatus status);

struct VerifyItem {
    std::string name;  // as listed (for an invalid line: "line N")
    VerifyStatus status = VerifyStatus::kOk;
    std::string expected;
    std::string actual;  // when the file could be read
    uint64_t size = 0;
    std::string error;  // the cause, for missing, unreadable and invalid
};

struct VerifySummary {
    int files = 0;
    int ok = 0, changed = 0, missing = 0, unreadable = 0, invalid = 0;
    uint64_t bytes = 0;
    double seconds = 0;
    bool AllOk() const { return files > 0 && ok == files; }
};

struct VerifyProgress {
    std::atomic<uint64_t> bytes_done{0};
    std::atomic<uint64_t> bytes_total{0};
    std::atomic<int> files_done{0};
    std::atomic<int> files_total{0};
};

// Finds the list: a SHA256SUMS file itself, or a folder holding one. False
// with `error` naming the path when there is none.
bool FindSums(const std::string& folder_or_list, std::string* list_path, std::string* error);

// Checks every file the list names against its SHA-256, in list order,
// handing each outcome to `on_item` as it is known. False with `error` when
// the list cannot be read or has no checksum line. A set `cancel` stops
// between chunks (the summary then covers the files checked).
bool VerifySums(const std::string& list_path, const std::function<void(const VerifyItem&)>& on_item,
                VerifySummary* summary, std::string* error,
                const std::atomic<bool>* cancel = nullptr, VerifyProgress* progress = nullptr);

// Whether a listed name stays inside the list's folder: relative, without
// ".." parts, not empty.
bool IsNameInsideFolder(std::string_view name);
