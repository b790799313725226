#include "catalogue/FolderScan.h"
#include "platform/WindowMessages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <utility>

#include <QCoreApplication>

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(1);

// Names at most this long carry no duration or car number and are probed.
constexpr size_t kKvrProbeBelow = 24;
constexpr size_t kAviShortNameMax = 26;

struct DirEntry {
    std::string name;
    bool is_dir;
};

// An open folder: its descriptor serves the stat calls of its entries.
class Folder {
  public:
    explicit Folder(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }

    // The entries in name order; an unreadable folder has none.
    std::vector<DirEntry> List() const {
        std::vector<DirEntry> entries;
        const int dup_fd = fd_ >= 0 ? ::dup(fd_) : -1;
        DIR* dir = dup_fd >= 0 ? ::fdopendir(dup_fd) : nullptr;
        if (!dir) {
            if (dup_fd >= 0) ::close(dup_fd);
            return entries;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            entries.push_back({entry->d_name, IsDirectory(entry)});
        }
        ::closedir(dir);
        std::sort(entries.begin(), entries.end(),
                  [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
        return entries;
    }

  private:
    bool IsDirectory(const dirent* entry) const {
        if (entry->d_type == DT_DIR) return true;
        if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
        struct stat st {};
        return ::fstatat(fd_, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }

    int fd_;
};

uint64_t FileSizeAt(int dir_fd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir_fd, name.c_str(), &st, 0) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool ShouldProbe(RecordingContainer container, const std::string& base) {
    switch (container) {
        case RecordingContainer::Kvr:
            return base.size() < kKvrProbeBelow;
        case RecordingContainer::Avi:
            return (!base.empty() && base[0] >= 'A' && base[0] <= 'Z') ||
                   base.size() <= kAviShortNameMax;
        case RecordingContainer::Flv:
            return true;
    }
    return false;
}

void ApplyProbe(const ProbedRecording& probed, ScanRecord& record) {
    record.duration = probed.duration_seconds;
    if (!probed.car_number.empty()) record.car_number = probed.car_number;
    record.params = probed.params;
    if (record.container == RecordingContainer::Kvr)
        record.channel = static_cast<int32_t>(probed.channel_mask);
}

}  // namespace

std::string ChannelText(RecordingContainer container, int32_t channel) {
    if (container != RecordingContainer::Kvr) return std::to_string(channel + 1);
    std::string text;
    for (int bit = 0; bit < kMaxListChannels; ++bit) {
        if (!(static_cast<uint32_t>(channel) & (1u << bit))) continue;
        if (!text.empty()) text += ',';
        text += std::to_string(bit + 1);
    }
    return text;
}

FolderWalk::FolderWalk(const ScanRequest& request, RecordingProber& prober, Emit on_record,
                       const std::atomic<bool>* stop)
    : request_(request), prober_(prober), on_record_(std::move(on_record)), stop_(stop) {}

bool FolderWalk::Run() {
    visiting_.clear();
    return WalkFolder(request_.folder);
}

bool FolderWalk::WalkFolder(const std::string& path) {
    std::string folder = path;
    if (folder.empty() || folder.back() != '/') folder += '/';
    const Folder dir(folder);
    struct stat st {};
    if (dir.fd() < 0 || ::fstat(dir.fd(), &st) != 0) return true;
    const std::pair<uint64_t, uint64_t> id{st.st_dev, st.st_ino};
    // A folder linked into itself is walked once.
    if (std::find(visiting_.begin(), visiting_.end(), id) != visiting_.end()) return true;
    visiting_.push_back(id);
    bool completed = true;
    for (const DirEntry& entry : dir.List()) {
        if (stop_ && stop_->load()) {
            completed = false;
            break;
        }
        if (entry.is_dir) {
            if (!WalkFolder(folder + entry.name)) {
                completed = false;
                break;
            }
        } else if (auto record = RecordFor(folder, entry.name, dir.fd())) {
            on_record_(std::move(record));
        }
    }
    visiting_.pop_back();
    return completed;
}

std::unique_ptr<ScanRecord> FolderWalk::RecordFor(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const Folder dir(folder.empty() ? "." : folder);
    return RecordFor(folder, path.substr(folder.size()), dir.fd());
}

std::unique_ptr<ScanRecord> FolderWalk::RecordFor(const std::string& folder,
                                                  const std::string& name, int dir_fd) {
    const auto container = ContainerOfPath(name);
    if (!container) return nullptr;
    const std::string path = folder + name;
    const std::string base = name.substr(0, name.find('.'));
    RecordingName parsed;
    ParseRecordingName(name.c_str(), *container, &parsed);
    if (*container != RecordingContainer::Flv && !ModeKeepsKind(request_.mode, parsed.kind))
        return nullptr;

    auto record = std::make_unique<ScanRecord>();
    record->container = *container;
    record->path = path;
    record->duration = parsed.duration;
    record->car_number = parsed.car;
    record->kind = parsed.kind;
    record->start_seconds = parsed.start_seconds;
    record->channel = parsed.channel;
    if (*container != RecordingContainer::Kvr && record->channel < 0) record->channel = 0;
    ProbedRecording probed;
    if (ShouldProbe(*container, base) && prober_.Probe(*container, path, &probed))
        ApplyProbe(probed, *record);
    if (record->car_number.size() > ScanRecord::kMaxCarNumber)
        record->car_number.resize(ScanRecord::kMaxCarNumber);
    record->channel_text = ChannelText(*container, record->channel);
    const std::time_t start = static_cast<std::time_t>(record->start_seconds);
    gmtime_r(&start, &record->start);
    record->mode = request_.mode;
    record->range_start = request_.range_start;
    record->range_end = request_.range_end;
    record->car_filter = request_.car_number;
    record->is_search = request_.is_search;
    record->file_size = FileSizeAt(dir_fd, name);
    return record;
}

FolderScanner::FolderScanner(RecordingProber& prober) : prober_(prober) {}

FolderScanner::~FolderScanner() {
    Stop();
}

bool FolderScanner::Start(std::unique_ptr<ScanRequest> request) {
    if (!request || !request->window || running_.load()) return false;
    Join();
    stop_ = false;
    running_ = true;
    thread_ = std::thread(&FolderScanner::Run, this, std::move(request));
    return true;
}

bool FolderScanner::IsRunning() const {
    return running_.load();
}

void FolderScanner::Wait() {
    // The scan thread may be waiting for this thread to take a record.
    while (running_.load()) {
        if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(kWaitStep);
    }
    Join();
}

void FolderScanner::Stop() {
    stop_ = true;
    Wait();
}

void FolderScanner::Join() {
    if (thread_.joinable()) thread_.join();
}

void FolderScanner::Run(std::unique_ptr<ScanRequest> request) {
    scan_lock_.Wait();
    scan_lock_.Reset();
    if (request->IsPlainOpen()) request->ApplyPlainOpenDefaults(std::time(nullptr));
    MessageTarget* window = request->window;
    FolderWalk walk(
        *request, prober_,
        [window](std::unique_ptr<ScanRecord> record) {
            window->Send(mainmsg::kScanRecord, reinterpret_cast<WParam>(record.release()),
                         mainmsg::kScanRecordTag);
        },
        &stop_);
    walk.Run();
    window->Post(mainmsg::kScanFinished, static_cast<WParam>(request->summary_flag), 0);
    scan_lock_.Set();
    running_ = false;
}
