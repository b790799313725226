/*
 * Carries the recording list from scan request to playback choice. OpenFolder, OpenFiles and
 * Search empty the list and pass a ScanRequest to the scanner, whose results come back as window
 * messages. HandleMessage gives each record to InsertRecord, which fills the model, the summary,
 * the skipped files and the backup paths, and gives the end of the scan to FinishScan, which
 * reports to the listener. PlayRow and RowForTime only read the model, turning a row into reader
 * slots and a time into a row.
 */
#include "catalogue/RecordingCatalogue.h"
#include "platform/WindowMessages.h"

#include <sys/stat.h>

#include <ctime>

namespace {

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The deepest folder that holds every file ("/" at the least).
std::string CommonFolder(const std::vector<std::string>& files) {
    if (files.empty()) return {};
    // The trailing slash stays on while comparing, so that only whole folder names match:
    // "/a/day1/" is no prefix of "/a/day10/x".
    std::string common = files.front().substr(0, files.front().find_last_of('/') + 1);
    for (const std::string& file : files) {
        while (!common.empty() && file.compare(0, common.size(), common) != 0) {
            // The slash goes first so that the search finds the one before it: "/a/day1/" becomes
            // "/a/", and "/" becomes empty, which ends the loop.
            common.pop_back();
            common.erase(common.find_last_of('/') + 1);
        }
    }
    if (common.size() > 1 && common.back() == '/') common.pop_back();
    return common.empty() ? "/" : common;
}

bool ValidSlot(int32_t channel) {
    return channel >= 0 && channel < kMaxListChannels;
}

}  // namespace

std::string StartFolderForFile(const std::string& file) {
    auto parent = [](const std::string& path) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return std::string("/");
        return path.substr(0, slash);
    };
    const std::string own = parent(file);
    // "/rec/day/a.avi" gives "/rec"; for "/rec/a.avi" the folder above is "/", so "/rec" itself is
    // returned.
    const std::string above = parent(own);
    return above == "/" ? own : above;
}

void FolderSummary::Reset(int64_t now_seconds) {
    kinds = 0;
    // Add only lowers this value and only raises latest_end, so they start at opposite extremes;
    // with no record added they stay at now and 0.
    earliest_start = now_seconds;
    latest_end = 0;
    car_numbers.clear();
    cars_seen.clear();
}

bool FolderSummary::Add(const ScanRecord& record) {
    // Kind 0 adds the value 1 (bit 0) and kind 1 adds the value 2 (bit 1).
    kinds |= record.kind + 1;
    earliest_start = std::min(earliest_start, record.start_seconds);
    latest_end = std::max(latest_end, record.start_seconds + record.duration);
    const std::string& car = record.car_number;
    if (car.empty()) return false;
    // The set decides whether the car is new; the text keeps the order of first appearance, which
    // the set does not.
    if (!cars_seen.insert(car).second) return false;
    if (!car_numbers.empty()) car_numbers += ' ';
    car_numbers += car;
    return true;
}

RecordingCatalogue::RecordingCatalogue(MessageTarget* window, RecordingProber& prober)
    : window_(window), scanner_(prober) {
    summary_.Reset(std::time(nullptr));
}

RecordingCatalogue::~RecordingCatalogue() {
    // The scan must end before any member goes: those declared after scanner_ would otherwise be
    // destroyed ahead of it.
    scanner_.Stop();
}

void RecordingCatalogue::ClearList() {
    model_.Clear();
    skipped_.clear();
}

std::string RecordingCatalogue::OpenFolder(const std::string& folder,
                                           const std::string& select_path) {
    ClearList();
    summary_.Reset(std::time(nullptr));
    if (folder.size() > kMaxFolderPath) return kPathTooLongText;
    played_paths_.clear();
    folder_ = folder;
    auto request = std::make_unique<ScanRequest>();
    request->folder = folder;
    if (!select_path.empty()) {
        request->select_after = 1;
        request->select_path = select_path;
    }
    return StartScan(std::move(request));
}

std::string RecordingCatalogue::OpenFiles(const std::vector<std::string>& files,
                                          const std::string& select_path) {
    ClearList();
    summary_.Reset(std::time(nullptr));
    played_paths_.clear();
    folder_ = CommonFolder(files);
    auto request = std::make_unique<ScanRequest>();
    request->files = files;
    request->select_after = select_path.empty() ? 0 : 1;
    request->select_path = select_path;
    return StartScan(std::move(request));
}

// Leaves the summary as it was: InsertRecord keeps search records out of it, so it goes on
// describing the last folder or files opened.
std::string RecordingCatalogue::Search(const std::string& folder, const SearchCriteria& criteria) {
    ClearList();
    if (folder.empty()) return kPathEmptyText;
    if (folder.size() > kMaxFolderPath) return kPathTooLongText;
    played_paths_.clear();
    folder_ = folder;
    auto request = std::make_unique<ScanRequest>();
    request->folder = folder;
    request->mode = criteria.mode;
    request->range_start = criteria.range_start;
    request->range_end = criteria.range_end;
    request->car_number = criteria.car_number;
    request->is_search = 1;
    request->summary_flag = 0;
    return StartScan(std::move(request));
}

std::string RecordingCatalogue::StartScan(std::unique_ptr<ScanRequest> request) {
    if (scanner_.IsRunning()) return "";
    request->window = window_;
    request->cross_file_systems = cross_file_systems_;
    // Must be read before the request is moved into the scanner. An empty string means that
    // nothing is to be played at the end.
    select_after_ = request->select_after ? request->select_path : std::string();
    // Raised before the start and taken back if that fails, so another thread reading the flag
    // does not miss a scan that has just begun.
    scanning_ = true;
    if (!scanner_.Start(std::move(request))) scanning_ = false;
    return "";
}

MessageResult RecordingCatalogue::HandleMessage(uint32_t msg, WParam wparam, LParam lparam) {
    if (msg == mainmsg::kScanRecord) {
        if (!wparam) return -1;
        return InsertRecord(*reinterpret_cast<const ScanRecord*>(wparam));
    }
    if (msg == mainmsg::kScanFinished) {
        FinishScan(static_cast<uint32_t>(wparam));
        return 0;
    }
    return 0;
}

int RecordingCatalogue::InsertRecord(const ScanRecord& record) {
    if (record.skip != ScanRecord::Skip::kNone) {
        skipped_.push_back({record.path, record.skip});
        return -1;
    }
    const int row = model_.Insert(record);
    // A record dropped by the model's filter leaves neither a backup path nor a trace in the
    // summary.
    if (row < 0) return -1;
    played_paths_.push_back(record.path);
    // Add comes before the listener test, so the summary grows even when nobody listens.
    if (!record.is_search && summary_.Add(record) && listener_)
        listener_->OnNewCarNumber(record.car_number);
    return row;
}

void RecordingCatalogue::FinishScan(uint32_t summary_flag) {
    if (summary_flag == 1 && listener_) listener_->OnFolderSummary(summary_);
    // Lowered before the listener hears of the end, so IsScanning already answers false inside
    // OnScanFinished.
    scanning_ = false;
    if (listener_) listener_->OnScanFinished(Entries());
    // Taken out before the file is played so that the request counts once; the clear is needed
    // because a moved-from string has no defined content.
    const std::string select = std::move(select_after_);
    select_after_.clear();
    if (!listener_) return;
    const int row = select.empty() ? -1 : model_.RowOfPath(select);
    if (row >= 0) listener_->OnSelectAndPlay(PlayRow(row));
    // Told once the list is complete and the chosen file plays.
    const std::string notice = scanner_.LastNotice();
    if (!notice.empty()) listener_->OnScanNotice(notice);
}

std::vector<CatalogueEntry> RecordingCatalogue::Entries() const {
    std::vector<CatalogueEntry> entries;
    entries.reserve(static_cast<size_t>(model_.Count()));
    for (int i = 0; i < model_.Count(); ++i) {
        const RecordingRow& row = model_.Row(i);
        const ListEntry& entry = row.entry;
        entries.push_back(
            {entry.start_seconds, entry.duration_seconds, entry.channel, entry.kind, row.id});
    }
    return entries;
}

int RecordingCatalogue::RowForTime(int64_t t) const {
    if (model_.Count() == 0) return -1;
    // With starts 100, 200 and 300, t = 250 ends at row 1, and t = 50 matches no row and keeps 0.
    int found = 0;
    for (int i = 0; i < model_.Count(); ++i)
        if (model_.Row(i).entry.start_seconds <= t) found = i;
    return found;
}

RowPlay RecordingCatalogue::PlayRow(int row) const {
    RowPlay play;
    if (row < 0 || row >= model_.Count()) return play;
    const RecordingRow& clicked = model_.Row(row);
    play.row = row;
    play.container = clicked.container;
    if (clicked.container == RecordingContainer::Kvr) {
        play.kvr_path = clicked.path;
        play.selected_rows = {row};
        // One KVR file holds several channels and its channel value is a bit mask: 5 (binary 101)
        // puts this row in slots 0 and 2.
        for (int slot = 0; slot < kMaxListChannels; ++slot)
            if (static_cast<uint32_t>(clicked.entry.channel) & (1u << slot))
                play.channel_rows[static_cast<size_t>(slot)] = row;
        play.result =
            FileExists(clicked.path) ? RowPlay::Result::Play : RowPlay::Result::FileMissing;
        return play;
    }
    // The channel files of one recording share their start time; a file
    // whose name gave no channel is a recording on its own.
    play.master_channel = clicked.entry.channel;
    if (clicked.one_channel) {
        play.selected_rows = {row};
        play.channel_paths[0] = clicked.path;
        play.channel_rows[0] = row;
        play.master_channel = 0;
        play.result = RowPlay::Result::Play;
        return play;
    }
    for (int i = 0; i < model_.Count(); ++i) {
        const RecordingRow& other = model_.Row(i);
        if (other.container != clicked.container || other.one_channel ||
            other.entry.start_seconds != clicked.entry.start_seconds)
            continue;
        // Selected before the slot is checked, so a row with a channel outside the slots is still
        // highlighted although no reader gets its file.
        play.selected_rows.push_back(i);
        const int32_t slot = other.entry.channel;
        if (!ValidSlot(slot)) continue;
        play.channel_paths[static_cast<size_t>(slot)] = other.path;
        play.channel_rows[static_cast<size_t>(slot)] = i;
        // For AVI the master moves to the last slot whose file has a known duration; without one,
        // and for FLV, it remains the clicked row's channel.
        if (clicked.container == RecordingContainer::Avi && other.entry.duration_seconds != 0)
            play.master_channel = slot;
    }
    play.result = RowPlay::Result::Play;
    return play;
}
