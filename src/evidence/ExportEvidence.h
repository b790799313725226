#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "evidence/Sha256.h"
#include "evidence/StagedFile.h"
#include "evidence/TrackData.h"
#include "platform/RecorderText.h"

// What one clip export covers.
struct ExportSpan {
    std::vector<std::string> sources;  // the recording's files (a KVR file, or its channel files)
    int64_t from_ms = 0;               // [from, to) on the recording's own time line
    int64_t to_ms = 0;
    std::vector<int> channels;  // counted from 1
    TrackDatum datum;           // of the track sidecars (as recorded unless asked)
    std::string code_page = kDefaultRecorderCodePage;  // of car labels that are not UTF-8
    // Sidecars of the same names (an earlier export of these clips that the
    // user chose to replace) are replaced instead of failing the export.
    bool replace = false;
};

// The files written beside a clip export to show what it is and where it came
// from: a GPX and a CSV sidecar of the span's track and sensor readings, the
// export record <base>.export.json (the sources with their size and SHA-256,
// the span in recording seconds and as UTC and local times, the channels,
// the clips with their hashes, the program version, when it ran), and
// SHA256SUMS, written or extended, listing every file the export wrote.
// <base> is the clips' common name without the channel ("..._1000" for
// "..._1000_01.avi" and "..._1000_03.avi").
//
// The export job calls Prepare (on its own thread: it reads the recording
// and hashes the sources), then Commit once the clips are in place, or
// Discard when the export failed or was cancelled. Nothing of the sidecars is
// visible before Commit succeeds, and a failed Commit leaves none of them.
class ExportEvidence {
  public:
    ExportEvidence(ExportSpan span, std::vector<std::string> clips);
    ~ExportEvidence();
    ExportEvidence(const ExportEvidence&) = delete;
    ExportEvidence& operator=(const ExportEvidence&) = delete;

    // The bytes to hash in Prepare (the sources), for a progress bar.
    uint64_t PrepareBytes() const;
    // Reads the span's records, hashes the sources and stages the track
    // sidecars. False with `error` (naming the file and the cause) when a
    // source cannot be read, a sidecar name is taken, or `cancel` was set.
    bool Prepare(const std::atomic<bool>* cancel, const HashProgress& progress, std::string* error);
    // The clips are finished at their paths (`written`: those that were
    // written, in channel order): hashes them, writes the export record,
    // moves the sidecars into place without replacing anything and extends
    // SHA256SUMS. False with `error` and nothing left behind otherwise.
    bool Commit(const std::vector<std::string>& written, const std::atomic<bool>* cancel,
                std::string* error);
    // Removes whatever was staged.
    void Discard();

    // The sidecar paths, once known (after construction).
    const std::string& GpxPath() const { return gpx_path_; }
    const std::string& CsvPath() const { return csv_path_; }
    const std::string& RecordPath() const { return record_path_; }
    std::string SumsPath() const;

    // Points and sensor records of the span (after Prepare).
    int64_t TrackPoints() const;
    size_t SensorRecords() const;

    // The common name of the clips without the channel, or of the first clip.
    static std::string SidecarBase(const std::vector<std::string>& clips);

  private:
    std::string RecordJson(const std::vector<std::pair<std::string, FileHash>>& clips) const;
    StagedFile::Replace ReplaceMode() const {
        return span_.replace ? StagedFile::Replace::kAllowed : StagedFile::Replace::kNever;
    }

    ExportSpan span_;
    std::vector<std::string> clips_;
    std::string folder_;
    std::string gpx_path_, csv_path_, record_path_;
    RecordingTrack track_;
    std::vector<FileHash> source_hashes_;
    std::optional<StagedFile> gpx_, csv_;
    std::vector<std::string> committed_;  // sidecars moved into place by a Commit in progress
    int64_t started_utc_s_ = 0;
};
