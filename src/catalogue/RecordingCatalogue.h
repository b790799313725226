#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalogue/FolderScan.h"
#include "catalogue/RecordingListModel.h"

// Texts the catalogue shows in message boxes.
inline constexpr const char* kPathTooLongText = "The Record file path too long to read!";
inline constexpr const char* kPathEmptyText = "The Record file path can not be empty!";

// The folder scanned when the program starts with a recording: two levels
// above the file (the recorder's disk holds day folders of channel files),
// but never the root folder when the file lies closer to it than that: then
// the file's own folder. `file` is an absolute path.
std::string StartFolderForFile(const std::string& file);

// What the folder scans have seen since the last folder open.
struct FolderSummary {
    uint32_t kinds = 0;  // bit 0: kind 0 seen, bit 1: kind 1 seen
    int64_t earliest_start = 0;
    int64_t latest_end = 0;
    std::string car_numbers;  // space-separated, in order of appearance
    std::unordered_set<std::string> cars_seen;

    void Reset(int64_t now_seconds);
    // Adds a listed record; returns true when it brings a car number not seen yet.
    bool Add(const ScanRecord& record);
};

// Criteria of a search scan.
struct SearchCriteria {
    uint32_t mode = 0;
    int64_t range_start = 0;
    int64_t range_end = 0;
    std::string car_number;  // empty: every car
};

// How to play a list row: which files go to which reader slots.
struct RowPlay {
    enum class Result { Play, FileMissing, NoRow };
    Result result = Result::NoRow;
    RecordingContainer container = RecordingContainer::Kvr;
    int row = -1;                                             // the row played (current row)
    std::string kvr_path;                                     // KVR: the requested file
    std::array<std::string, kMaxListChannels> channel_paths;  // AVI, FLV: per slot
    std::array<int, kMaxListChannels> channel_rows;           // row of each slot, -1 none
    int master_channel = -1;         // AVI, FLV: slot whose packets drive time
    std::vector<int> selected_rows;  // rows to show selected

    RowPlay() { channel_rows.fill(-1); }
};

// A file the scan found but could not list, and why.
struct SkippedFile {
    std::string path;
    ScanRecord::Skip reason = ScanRecord::Skip::kUnreadable;
};

// Entries the calendar shows: one per row, in list order.
struct CatalogueEntry {
    int64_t start = 0;
    int64_t duration = 0;
    int32_t channel = 0;
    uint32_t kind = 0;
    uint64_t row_id = 0;  // RecordingRow::id
};

// Receiver of what the catalogue reports to the windows around the list.
class CatalogueListener {
  public:
    virtual ~CatalogueListener() = default;
    virtual void OnNewCarNumber(const std::string& car_number) {}
    // End of a scan whose summary flag is 1.
    virtual void OnFolderSummary(const FolderSummary& summary) {}
    // End of every scan: the rows for the calendar, in list order.
    virtual void OnScanFinished(const std::vector<CatalogueEntry>& entries) {}
    // After a scan that was asked to select a file: the row to play.
    virtual void OnSelectAndPlay(const RowPlay& play) {}
    // After a scan that left folders out (too deep, on other file systems):
    // what to tell the user.
    virtual void OnScanNotice(const std::string& text) {}
};

// The recording list with its scans: opening a folder, searching, inserting
// the scanned records, the folder summary, the paths a backup copies and how
// a row is played. Runs on the thread of the window that owns the list;
// `window` must deliver the scan's messages to HandleMessage there.
class RecordingCatalogue {
  public:
    RecordingCatalogue(MessageTarget* window, RecordingProber& prober = ContainerProber());
    ~RecordingCatalogue();

    void SetListener(CatalogueListener* listener) { listener_ = listener; }
    // Whether scans walk into other file systems mounted below the folder.
    void SetCrossFileSystems(bool cross) { cross_file_systems_ = cross; }

    // Empties the list and scans the folder (when no scan runs). With a
    // select path, that file is played once the scan has ended. Returns the
    // message to show, or "" when the scan was started or one still runs.
    std::string OpenFolder(const std::string& folder, const std::string& select_path = "");
    // Empties the list and lists exactly these files (no folder is walked);
    // select_path is played once they are listed.
    std::string OpenFiles(const std::vector<std::string>& files, const std::string& select_path);
    // Empties the list and re-scans the folder with the criteria.
    std::string Search(const std::string& folder, const SearchCriteria& criteria);

    // mainmsg::kScanRecord and kScanFinished; other messages return 0.
    MessageResult HandleMessage(uint32_t msg, WParam wparam, LParam lparam);
    // The kScanRecord handler: adds the record's row, returns it or -1.
    int InsertRecord(const ScanRecord& record);
    void FinishScan(uint32_t summary_flag);

    // Double click: how to play the row.
    RowPlay PlayRow(int row) const;
    // The row to play for an absolute time: the last row in list order that
    // starts no later than `t`, row 0 when none does, -1 for an empty list.
    int RowForTime(int64_t t) const;

    bool IsScanning() const { return scanning_; }
    FolderScanner& Scanner() { return scanner_; }
    RecordingListModel& Model() { return model_; }
    const RecordingListModel& Model() const { return model_; }
    const FolderSummary& Summary() const { return summary_; }
    // Paths of the rows in the order they were inserted: what a backup copies.
    const std::vector<std::string>& PlayedPaths() const { return played_paths_; }
    // The folder the list was scanned from: a backup keeps the layout below it.
    const std::string& Folder() const { return folder_; }
    // Files of the last folder open or search that could not be listed.
    const std::vector<SkippedFile>& Skipped() const { return skipped_; }
    std::vector<CatalogueEntry> Entries() const;

  private:
    void ClearList();
    std::string StartScan(std::unique_ptr<ScanRequest> request);

    MessageTarget* window_;
    RecordingListModel model_;
    FolderScanner scanner_;
    CatalogueListener* listener_ = nullptr;
    FolderSummary summary_;
    std::vector<std::string> played_paths_;
    std::string folder_;
    bool cross_file_systems_ = false;
    std::vector<SkippedFile> skipped_;
    std::atomic<bool> scanning_{false};  // set by the window at a scan start, cleared at its end;
                                         // read by the map panel's track thread
    std::string select_after_;           // file to play once the running scan ends
};
