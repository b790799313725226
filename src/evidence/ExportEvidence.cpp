/*
 * Writes the files that accompany an export: the track as GPX and CSV, a JSON record, and entries
 * in SHA256SUMS. Prepare hashes the sources, reads the track and stages the two track files;
 * Commit runs once the clips exist, hashes them, stages the record, moves all three into place and
 * extends the sums. Between the two calls the object carries the source hashes, the track and the
 * staged files. Discard undoes whatever is pending, and the failure paths, a new Prepare and the
 * destructor all go through it.
 */
#include "evidence/ExportEvidence.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "catalogue/RecordingName.h"
#include "evidence/Sha256Sums.h"
#include "evidence/TrackFormats.h"
#include "evidence/TrackReader.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMsPerSecond = 1000;
constexpr const char* kRecordSuffix = ".export.json";
constexpr int kRecordIndent = 2;

std::string Stem(const std::string& path) {
    return fs::path(path).stem().string();
}

std::string NameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as an existing
// name.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// "<base>_<channel>" splits into base and channel.
bool SplitChannel(const std::string& stem, std::string* base) {
    // The channel must be one or two digits after the last underscore: "trip_12" gives "trip",
    // while "trip_123", "trip_" and "_1" are refused and leave *base as it was.
    const size_t underscore = stem.find_last_of('_');
    if (underscore == std::string::npos || underscore == 0 || underscore + 1 == stem.size() ||
        stem.size() - underscore - 1 > 2)
        return false;
    for (size_t i = underscore + 1; i < stem.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(stem[i]))) return false;
    *base = stem.substr(0, underscore);
    return true;
}

// "YYYY-MM-DDThh:mm:ss+hh:mm" of an instant in the machine's time zone.
std::string IsoLocal(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    const long offset = tm.tm_gmtoff;
    // The sign is printed separately, so the minutes are taken from the absolute offset: -12600 s
    // is 210 minutes and prints as "-03:30".
    const long minutes = std::labs(offset) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

std::string SecondsText(int64_t ms) {
    char text[32];
    // Seconds with three decimals, so 1500 ms becomes "1.500".
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / kMsPerSecond);
    return text;
}

std::optional<RecordingName> ParseName(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The extension is compared in lower case, and anything other than .avi or .flv is read as a
    // Kvr name.
    const RecordingContainer container = ext == ".avi"   ? RecordingContainer::Avi
                                         : ext == ".flv" ? RecordingContainer::Flv
                                                         : RecordingContainer::Kvr;
    RecordingName name;
    if (ParseRecordingName(NameOf(path).c_str(), container, &name) == kInvalidRecordingName)
        return std::nullopt;
    return name;
}

}  // namespace

// Picks one base name for the sidecars of all clips. When every stem is a shared base plus a
// channel, that base is used: "trip_1" and "trip_2" give "trip". One stem that breaks the pattern
// sends all of them to the common-prefix rule.
std::string ExportEvidence::SidecarBase(const std::vector<std::string>& clips) {
    if (clips.empty()) return "export";
    std::string common;
    bool same = SplitChannel(Stem(clips.front()), &common);
    for (size_t i = 1; same && i < clips.size(); ++i) {
        std::string base;
        same = SplitChannel(Stem(clips[i]), &base) && base == common;
    }
    if (same) return common;
    // Names of the user's own: their longest common beginning.
    std::string prefix = Stem(clips.front());
    for (const std::string& clip : clips) {
        const std::string stem = Stem(clip);
        size_t n = 0;
        while (n < prefix.size() && n < stem.size() && prefix[n] == stem[n]) ++n;
        // The prefix only ever shrinks, so after the loop it begins every stem.
        prefix.resize(n);
    }
    // Separators left at the end are cut: "yard-a" and "yard-b" share "yard-", which becomes
    // "yard". If nothing remains, the first clip's stem is used.
    while (!prefix.empty() && std::string_view("_- .").find(prefix.back()) != std::string::npos)
        prefix.pop_back();
    return prefix.empty() ? Stem(clips.front()) : prefix;
}

// The three sidecar paths are fixed here, in the folder of the first clip; a bare file name or an
// empty list means the current folder.
ExportEvidence::ExportEvidence(ExportSpan span, std::vector<std::string> clips)
    : span_(std::move(span)), clips_(std::move(clips)) {
    folder_ = clips_.empty() ? std::string(".") : fs::path(clips_.front()).parent_path().string();
    if (folder_.empty()) folder_ = ".";
    const std::string base = (fs::path(folder_) / SidecarBase(clips_)).string();
    gpx_path_ = base + ".gpx";
    csv_path_ = base + ".csv";
    record_path_ = base + kRecordSuffix;
}

ExportEvidence::~ExportEvidence() {
    Discard();
}

// Names the sums file beside the sidecars only; clips in other folders are listed in those
// folders' own files by Commit.
std::string ExportEvidence::SumsPath() const {
    return (fs::path(folder_) / kSumsFileName).string();
}

int64_t ExportEvidence::TrackPoints() const {
    return WritablePointCount(track_);
}

size_t ExportEvidence::SensorRecords() const {
    return track_.sensors.size();
}

// The total that Prepare's progress counts towards. A source that cannot be examined adds nothing
// here; reporting it is left to Prepare.
uint64_t ExportEvidence::PrepareBytes() const {
    uint64_t total = 0;
    for (const std::string& source : span_.sources) {
        struct stat st {};
        if (::stat(source.c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}

// Must succeed before Commit. It begins by discarding earlier work, so a failure leaves no staged
// files from a previous run for Commit to pick up.
bool ExportEvidence::Prepare(const std::atomic<bool>* cancel, const HashProgress& progress,
                             std::string* error) {
    Discard();
    // The comma expression sets the message and then yields false, so error must not be null.
    if (clips_.empty() || span_.sources.empty())
        return *error = "an export without clips or sources has no sidecars", false;
    started_utc_s_ = static_cast<int64_t>(std::time(nullptr));
    // Checked ahead of the hashing, so a name already taken fails at once unless the span allows
    // replacing.
    for (const std::string& path : {gpx_path_, csv_path_, record_path_})
        if (!span_.replace && Exists(path))
            return *error = path + ": exists already; not replaced", false;

    source_hashes_.clear();
    // Progress runs across all sources: with files of 100 and 50 bytes, 20 bytes into the second
    // reports 120.
    uint64_t done_before = 0;
    for (const std::string& source : span_.sources) {
        FileHash hash;
        const HashResult result = HashFile(source, &hash, error, cancel, [&](uint64_t done) {
            if (progress) progress(done_before + done);
        });
        if (result != HashResult::kOk) return false;
        done_before += hash.size;
        source_hashes_.push_back(hash);
    }
    if (!ReadRecordingTrack(span_.sources, {span_.from_ms, span_.to_ms}, &track_, error,
                            span_.code_page))
        return false;
    // The datum is applied to track_ itself before formatting, so both track files and the
    // record's figures come from the same track.
    ApplyDatum(track_, span_.datum);
    if (cancel && cancel->load()) return *error = "cancelled", false;

    TrackDocument document;
    document.recordings = {track_};
    document.datum = span_.datum;
    document.creator = std::string("Varrow ") + VARROW_VERSION;
    document.written_utc_s = started_utc_s_;
    gpx_.emplace(gpx_path_, ReplaceMode());
    csv_.emplace(csv_path_, ReplaceMode());
    if (!gpx_->Write(FormatTrack(document, TrackFormat::kGpx), error) ||
        !csv_->Write(FormatTrack(document, TrackFormat::kCsv), error)) {
        Discard();
        return false;
    }
    return true;
}

// Builds the export record from the state Prepare left and the clip hashes Commit collected. It
// reads the first source without a check, relying on Prepare having refused an empty list.
std::string ExportEvidence::RecordJson(
    const std::vector<std::pair<std::string, FileHash>>& clips) const {
    nlohmann::json sources = nlohmann::json::array();
    for (size_t i = 0; i < span_.sources.size() && i < source_hashes_.size(); ++i) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(span_.sources[i], ec);
        // If the absolute path cannot be formed, the path is recorded as it was given.
        sources.push_back({{"path", ec ? span_.sources[i] : absolute.lexically_normal().string()},
                           {"size", source_hashes_[i].size},
                           {"sha256", source_hashes_[i].hex}});
    }
    nlohmann::json span = {{"from_s", SecondsText(span_.from_ms)},
                           {"to_s", SecondsText(span_.to_ms)},
                           {"basis", "seconds on the recording's own time line"}};
    // Only the first source's name supplies the start; if it does not parse, the span keeps just
    // its positions in seconds.
    if (const std::optional<RecordingName> name = ParseName(span_.sources.front())) {
        const int64_t utc = name->start_seconds;
        const int64_t local = RecordingStartLocalSeconds(*name);
        span["from_utc"] = IsoUtc(utc * kMsPerSecond + span_.from_ms);
        span["to_utc"] = IsoUtc(utc * kMsPerSecond + span_.to_ms);
        // IsoLocal takes whole seconds, so the milliseconds are dropped: 1999 ms adds 1 s. The UTC
        // texts above are given the full value.
        span["from_local"] = IsoLocal(local + span_.from_ms / kMsPerSecond);
        span["to_local"] = IsoLocal(local + span_.to_ms / kMsPerSecond);
        span["times"] =
            "the start in the recording's file name (read as UTC, and as this computer's "
            "local time) plus the recording's time";
    }
    nlohmann::json record = {{"program", "Varrow"},
                             {"version", VARROW_VERSION},
                             {"exported_utc", IsoUtc(started_utc_s_ * kMsPerSecond)},
                             {"exported_local", IsoLocal(started_utc_s_)},
                             {"sources", sources},
                             {"span", span},
                             {"channels", span_.channels}};
    // The recorder's clock against GPS time, where the span has both.
    for (const TrackPoint& p : track_.points) {
        if (p.time_source != TimeSource::kGps || !track_.start_utc_s) continue;
        // Positive when the recorder runs ahead: a start of 1000 s plus 5000 ms is 1005000, and
        // against a GPS time of 1003000 that gives "2.000".
        const int64_t recorder_ms = *track_.start_utc_s * kMsPerSecond + p.recording_ms;
        record["gps"] = {{"first_gps_time_utc", IsoUtc(*p.utc_ms)},
                         {"at_recording_s", SecondsText(p.recording_ms)},
                         {"recorder_clock_minus_gps_s", SecondsText(recorder_ms - *p.utc_ms)}};
        // The first point with GPS time is enough; without one the record has no "gps" entry.
        break;
    }
    nlohmann::json clip_list = nlohmann::json::array();
    for (const auto& [path, hash] : clips)
        clip_list.push_back({{"file", NameOf(path)}, {"size", hash.size}, {"sha256", hash.hex}});
    record["clips"] = clip_list;
    record["track"] = {{"gpx", NameOf(gpx_path_)},
                       {"csv", NameOf(csv_path_)},
                       {"datum", span_.datum.Name()},
                       {"gps_points", WritablePointCount(track_)},
                       {"sensor_records", track_.sensors.size()}};
    // File names may hold bytes that are not valid UTF-8; the replace handler substitutes them
    // where the default would throw.
    return record.dump(kRecordIndent, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Takes the clips as actually written and finishes the export. Everything that can be hashed or
// staged is done before the first file is moved, so most failures leave no sidecar under its final
// name.
bool ExportEvidence::Commit(const std::vector<std::string>& written,
                            const std::atomic<bool>* cancel, std::string* error) {
    if (!gpx_ || !csv_) return *error = "the export's sidecars were not prepared", false;
    std::vector<std::pair<std::string, FileHash>> clips;
    for (const std::string& clip : written) {
        FileHash hash;
        if (HashFile(clip, &hash, error, cancel) != HashResult::kOk) {
            Discard();
            return false;
        }
        clips.emplace_back(clip, hash);
    }
    // Local to this call, so Discard does not reach it; it is destroyed when the function returns.
    StagedFile record(record_path_, ReplaceMode());
    const std::string record_bytes = RecordJson(clips);
    if (!record.Write(record_bytes, error)) {
        Discard();
        return false;
    }
    // Hashes of the sidecars from their staged files, before they move.
    std::vector<std::pair<std::string, std::string>> sidecars;
    for (const auto& [staged, path] : {std::pair{&*gpx_, gpx_path_}, std::pair{&*csv_, csv_path_},
                                       std::pair{&record, record_path_}}) {
        FileHash hash;
        // The cancel flag is not passed from here on; it only counts while the clips are being
        // hashed.
        if (HashFile(staged->TempPath(), &hash, error) != HashResult::kOk) {
            Discard();
            return false;
        }
        sidecars.emplace_back(path, hash.hex);
    }
    committed_.clear();
    for (StagedFile* staged : {&*gpx_, &*csv_, &record}) {
        if (!staged->Commit(error)) {
            Discard();
            return false;
        }
        // A path is noted only after its move succeeded, so a later failure makes Discard remove
        // just the sidecars this call put in place.
        committed_.push_back(staged->Path());
    }
    // With these empty, a second Commit is refused until Prepare has run again.
    gpx_.reset();
    csv_.reset();

    // Every file written, listed in its folder's SHA256SUMS.
    std::map<std::string, std::vector<SumEntry>> by_folder;
    // Grouping by folder lets each sums file be extended with all its entries in one call.
    for (const auto& [path, hash] : clips)
        by_folder[fs::path(path).parent_path().string()].push_back({hash.hex, NameOf(path)});
    for (const auto& [path, hex] : sidecars)
        by_folder[fs::path(path).parent_path().string()].push_back({hex, NameOf(path)});
    for (const auto& [folder, entries] : by_folder) {
        // A clip given as a bare file name has an empty parent path, which stands for the current
        // folder.
        if (!ExtendSums(folder.empty() ? "." : folder, entries, error)) {
            Discard();
            return false;
        }
    }
    // Forgetting the paths is what makes the sidecars permanent; otherwise the destructor's
    // Discard would delete them.
    committed_.clear();
    return true;
}

// Can be called repeatedly: it drops the staged files and unlinks sidecars that an unfinished
// Commit had already moved, then empties the list.
void ExportEvidence::Discard() {
    gpx_.reset();
    csv_.reset();
    for (const std::string& path : committed_) ::unlink(path.c_str());
    committed_.clear();
}
