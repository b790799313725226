/*
 * Scans folders or a list of files for recordings on a thread of its own and sends a record of
 * each to a window. FolderScanner owns the thread and runs a FolderWalk on it; the walk builds
 * each record from the file's name and, where the name says too little, from a probe of the file.
 * The scanner's thread and its owner share two atomic flags, one for running and one for stopping,
 * and the notice under a mutex. When the walk ends, the notice is stored, the finish message
 * posted and the running flag cleared, in that order.
 */
#include "catalogue/FolderScan.h"
#include "platform/WindowMessages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <utility>

#include <QCoreApplication>

#include "catalogue/FileStart.h"
#include "catalogue/UtcCalendar.h"

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(1);

// Names at most this long carry no duration or car number and are probed.
constexpr size_t kKvrProbeBelow = 24;
constexpr size_t kAviShortNameMax = 26;

// File systems that hold no files of their own: the kernel's views of
// processes, devices and settings. Walking them can take for ever (/proc),
// read files that never end, or wait on a device.
constexpr int64_t kPseudoFileSystems[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x1cd1,      // devpts
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x6165676c,  // pstore
    0xcafe4a11,  // bpf
    0x62656570,  // configfs
    0x65735543,  // fusectl
    0x19800202,  // mqueue
    0x958458f6,  // hugetlbfs
    0x42494e4d,  // binfmt_misc
    0xf97cff8c,  // selinuxfs
    0xde5e81e4,  // efivarfs
    0x6e736673,  // nsfs
};

struct DirEntry {
    std::string_view name;  // into the listing's name buffer, terminated by '\0'
    unsigned char type;     // d_type
};

// The entries of a folder in name order. The names share one buffer, as a
// scan lists many thousands of them.
struct Listing {
    std::string names;
    std::vector<DirEntry> entries;
};

// An open folder: its descriptor serves the stat calls of its entries.
class Folder {
  public:
    // O_DIRECTORY makes the open fail for anything but a folder, and fd() is then negative.
    Folder(int parent_fd, const std::string& path)
        : fd_(::openat(parent_fd, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }

    // The entries in name order; an unreadable folder has none.
    Listing List() const {
        Listing listing;
        // closedir also closes the descriptor the stream was made from, so the stream gets a
        // duplicate and fd_ stays open for the later stat calls.
        const int dup_fd = fd_ >= 0 ? ::dup(fd_) : -1;
        DIR* dir = dup_fd >= 0 ? ::fdopendir(dup_fd) : nullptr;
        if (!dir) {
            if (dup_fd >= 0) ::close(dup_fd);
            return listing;
        }
        // Offsets are kept at first because a growing buffer may move; the views are made only
        // after the last name is in.
        std::vector<std::pair<size_t, unsigned char>> found;  // offset into names, type
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            found.emplace_back(listing.names.size(), entry->d_type);
            // The '\0' ends each name for the string_view built below and for fstatat, which takes
            // a C string.
            listing.names.append(name).push_back('\0');
        }
        ::closedir(dir);
        listing.entries.reserve(found.size());
        for (const auto& [offset, type] : found)
            listing.entries.push_back({std::string_view(listing.names.data() + offset), type});
        // Names compare byte by byte: "10" comes before "9", and "B" before "a".
        std::sort(listing.entries.begin(), listing.entries.end(),
                  [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
        return listing;
    }

  private:
    int fd_;
};

// The two limits differ in kind: a KVR base of 23 characters is probed and one of 24 is not, while
// an AVI base of 26 is still probed. An AVI name that starts with a capital letter is probed at
// any length.
bool ShouldProbe(RecordingContainer container, std::string_view base) {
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

ScanRecord::Skip SkipFor(ProbedRecording::Failure failure) {
    return failure == ProbedRecording::Failure::kNoVideo ? ScanRecord::Skip::kNoVideo
                                                         : ScanRecord::Skip::kUnreadable;
}

// Duration and parameters from the file replace those of the name, but an empty car number does
// not erase the one already there. Only KVR takes its channels from the probe, as a mask; other
// files keep the single index they have.
void ApplyProbe(const ProbedRecording& probed, ScanRecord& record) {
    record.duration = probed.duration_seconds;
    if (!probed.car_number.empty()) record.car_number = probed.car_number;
    record.params = probed.params;
    if (record.container == RecordingContainer::Kvr)
        record.channel = static_cast<int32_t>(probed.channel_mask);
}

}  // namespace

// For KVR a mask of 5 (bits 0 and 2) gives "1,3" and a mask of 0 gives empty text; for the others
// index 0 gives "1".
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

bool IsPseudoFileSystem(const std::string& folder) {
    struct statfs fs {};
    // A folder that cannot be queried counts as an ordinary one; opening it decides what happens
    // next.
    if (::statfs(folder.c_str(), &fs) != 0) return false;
    // Going through uint32_t stops sign extension: where f_type is a signed 32-bit field,
    // 0xcafe4a11 would turn negative and match nothing in the table.
    const int64_t type = static_cast<int64_t>(static_cast<uint32_t>(fs.f_type));
    return std::find(std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems), type) !=
           std::end(kPseudoFileSystems);
}

std::string WalkSkips::Notice() const {
    std::string text;
    if (too_deep > 0)
        text += std::to_string(too_deep) + " folder(s) more than " + std::to_string(kMaxScanDepth) +
                " levels below the scanned folder were not scanned.";
    if (other_file_systems > 0) {
        if (!text.empty()) text += ' ';
        text += std::to_string(other_file_systems) +
                " folder(s) on other disks or file systems were not scanned (the first: " +
                first_other_file_system + "); open them on their own to list their recordings.";
    }
    return text;
}

// The request and the prober are held by reference and must outlive the walk. Without a stop flag
// the walk runs to its end.
FolderWalk::FolderWalk(const ScanRequest& request, RecordingProber& prober, Emit on_record,
                       const std::atomic<bool>* stop)
    : request_(request), prober_(prober), on_record_(std::move(on_record)), stop_(stop) {}

bool FolderWalk::Run() {
    walked_.clear();
    skips_ = {};
    // A list of files takes precedence: when there is one, the folder is not looked at.
    if (!request_.files.empty()) {
        for (const std::string& file : request_.files) {
            if (stop_ && stop_->load()) return false;
            if (auto record = RecordFor(file)) on_record_(std::move(record));
        }
        return true;
    }
    struct stat st {};
    const std::string& start = request_.folder;
    if (::stat(start.empty() ? "." : start.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    if (IsPseudoFileSystem(start.empty() ? "." : start)) return true;
    start_device_ = st.st_dev;
    return WalkFolder(start, 0);
}

bool FolderWalk::EntersFileSystem(const std::string& path, uint64_t device,
                                  uint64_t parent_device) {
    // The order matters: most folders pass here without a statfs call, and a pseudo file system is
    // refused even when the request allows crossing. Links back to the start folder's device are
    // not counted as foreign.
    if (device == parent_device) return true;
    if (IsPseudoFileSystem(path)) return false;
    if (request_.cross_file_systems || device == start_device_) return true;
    if (skips_.other_file_systems++ == 0) skips_.first_other_file_system = path;
    return false;
}

// False means only that the walk was stopped, and it passes up through every level. A folder that
// cannot be opened returns true, so its siblings are still walked.
bool FolderWalk::WalkFolder(const std::string& path, int depth) {
    std::string folder = path;
    if (folder.empty() || folder.back() != '/') folder += '/';
    const Folder dir(AT_FDCWD, folder);
    struct stat st {};
    if (dir.fd() < 0 || ::fstat(dir.fd(), &st) != 0) return true;
    // A folder is walked once, however many links lead to it.
    if (!walked_.insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)})
             .second)
        return true;
    const Listing listing = dir.List();
    for (const DirEntry& entry : listing.entries) {
        if (stop_ && stop_->load()) return false;
        unsigned char type = entry.type;
        // Links and entries of unknown type also get their container worked out here, since they
        // may turn out to be files.
        const std::optional<RecordingContainer> container =
            type == DT_DIR ? std::nullopt : ContainerOfPath(entry.name);
        // This drops regular files with other extensions before any stat call; the next line drops
        // pipes, sockets and devices even when they are named like a recording.
        if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN && !container) continue;
        if (type != DT_DIR && type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) continue;
        // One stat tells the size of a file and what a link leads to.
        struct stat es {};
        if (type != DT_DIR) {
            // Links are followed, so a linked recording reports its target's size, and a broken
            // link fails the call and is passed over.
            const int flags = type == DT_REG ? AT_SYMLINK_NOFOLLOW : 0;
            if (::fstatat(dir.fd(), entry.name.data(), &es, flags) != 0) continue;
            if (S_ISDIR(es.st_mode))
                type = DT_DIR;
            else if (!S_ISREG(es.st_mode))
                continue;
        }
        if (type == DT_DIR) {
            const std::string sub = folder + std::string(entry.name);
            // The start folder has depth 0. Folders at depth 32 are still walked, and their
            // subfolders are counted instead.
            if (depth >= kMaxScanDepth) {
                ++skips_.too_deep;
                continue;
            }
            // An entry listed as a folder skipped the stat above, so its device is fetched now; it
            // shows whether another file system is mounted there. A link to a folder already has
            // its target's data in es.
            if (entry.type == DT_DIR && ::fstatat(dir.fd(), entry.name.data(), &es, 0) != 0)
                continue;
            if (!EntersFileSystem(sub, es.st_dev, st.st_dev)) continue;
            if (!WalkFolder(sub, depth + 1)) return false;
        } else if (container) {
            if (auto record =
                    RecordFor(folder, entry.name, *container, static_cast<uint64_t>(es.st_size)))
                on_record_(std::move(record));
        }
    }
    return true;
}

std::unique_ptr<ScanRecord> FolderWalk::RecordFor(const std::string& path) {
    const auto container = ContainerOfPath(path);
    struct stat st {};
    // Only a stat that succeeds can rule a path out as not regular; if it fails, the file goes on
    // to the name check.
    if (!container || (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) return nullptr;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return RecordFor(folder, std::string_view(path).substr(folder.size()), *container,
                     static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<ScanRecord> FolderWalk::RecordFor(const std::string& folder, std::string_view name,
                                                  RecordingContainer container, uint64_t size) {
    std::string path;
    path.reserve(folder.size() + name.size());
    path.append(folder).append(name);
    RecordingName parsed;
    ParseRecordingName(path.c_str() + folder.size(), container, &parsed);
    // An AVI or FLV file whose name follows no form fully, and every other
    // video file, is a recording of one channel on its own; its start is the
    // name's where the name gives a whole start, else the file's own.
    const bool one_channel = container != RecordingContainer::Kvr && !parsed.complete;
    const bool file_start = one_channel && !parsed.start_complete;
    // Drops whatever the name gave in part, so that no half-read value mixes with the file's own
    // data. Channel and kind are set after this, as the reset would undo them.
    if (file_start) parsed = RecordingName{};
    if (one_channel) parsed.channel = 0;
    const uint32_t kind = ListKindOfName(parsed.kind);
    // The kind filter comes before the probe, so a dropped file is never opened. FLV files pass it
    // whatever their kind.
    if (container != RecordingContainer::Flv && !ModeKeepsKind(request_.mode, kind)) return nullptr;

    auto record = std::make_unique<ScanRecord>();
    record->container = container;
    record->path = std::move(path);
    record->duration = parsed.duration;
    record->car_number = std::move(parsed.car);
    record->kind = kind;
    record->start_seconds = parsed.start_seconds;
    record->channel = parsed.channel;
    record->one_channel = one_channel;
    if (container != RecordingContainer::Kvr && record->channel < 0) record->channel = 0;
    ProbedRecording probed;
    // The base ends at the first dot, not the last: "a.b.avi" has the base "a".
    const std::string_view base = name.substr(0, name.find('.'));
    if (file_start) {
        // With no start in the name the probe is essential. A file that fails it is still
        // returned, with its path and the reason, but without the fields filled further down.
        if (!prober_.ProbeAnyFile(record->path, &probed)) {
            record->skip = SkipFor(probed.failure);
            return record;
        }
        ApplyProbe(probed, *record);
        record->start_seconds = StartOfFile(record->path, probed.creation_time).wall_seconds;
    } else if (ShouldProbe(container, base) && prober_.Probe(container, record->path, &probed)) {
        ApplyProbe(probed, *record);
    }
    if (record->car_number.size() > ScanRecord::kMaxCarNumber)
        record->car_number.resize(ScanRecord::kMaxCarNumber);
    // This must follow the probe, which may have replaced a KVR file's channel mask.
    record->channel_text = ChannelText(container, record->channel);
    UtcCalendar(record->start_seconds, &record->start);
    // The request's range and car filter are only carried along in the record; nothing in this
    // walk drops a file because of them.
    record->mode = request_.mode;
    record->range_start = request_.range_start;
    record->range_end = request_.range_end;
    record->car_filter = request_.car_number;
    record->is_search = request_.is_search;
    record->file_size = size;
    return record;
}

FolderScanner::FolderScanner(RecordingProber& prober) : prober_(prober) {}

FolderScanner::~FolderScanner() {
    // A std::thread destroyed while still joinable ends the program, so the scan is stopped and
    // joined first.
    Stop();
}

bool FolderScanner::Start(std::unique_ptr<ScanRequest> request) {
    if (!request || !request->window || running_.load()) return false;
    // A finished scan leaves its thread joinable, and assigning a new one over it would end the
    // program.
    Join();
    stop_ = false;
    // Set before the thread exists, so that a second Start is refused and Wait really waits from
    // the moment this call returns.
    running_ = true;
    thread_ = std::thread(&FolderScanner::Run, this, std::move(request));
    return true;
}

bool FolderScanner::IsRunning() const {
    return running_.load();
}

// Joining at once could hang: the scan would wait for this thread to take a record while this
// thread waited for the scan. So it polls and delivers events until the flag clears, and joins
// only then.
void FolderScanner::Wait() {
    // The scan thread may be waiting for this thread to take a record.
    while (running_.load()) {
        if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(kWaitStep);
    }
    Join();
}

void FolderScanner::Stop() {
    // The flag must be raised before the wait, which would otherwise last for the whole scan. It
    // stays raised until the next Start clears it.
    stop_ = true;
    Wait();
}

std::string FolderScanner::LastNotice() const {
    std::lock_guard lock(notice_mutex_);
    return last_notice_;
}

void FolderScanner::Join() {
    if (thread_.joinable()) thread_.join();
}

void FolderScanner::Run(std::unique_ptr<ScanRequest> request) {
    scan_lock_.Wait();
    scan_lock_.Reset();
    // The defaults must be in place before the walk starts, as the walk reads this same request.
    if (request->IsPlainOpen()) request->ApplyPlainOpenDefaults(std::time(nullptr));
    MessageTarget* window = request->window;
    FolderWalk walk(
        *request, prober_,
        // The record is lent for the send; the window copies what it keeps,
        // so nothing is lost when no window takes it.
        [window](std::unique_ptr<ScanRecord> record) {
            // The pointer is good only during the send; the record is freed when this function
            // returns.
            window->Send(mainmsg::kScanRecord,
                         reinterpret_cast<WParam>(static_cast<const ScanRecord*>(record.get())),
                         mainmsg::kScanRecordTag);
        },
        &stop_);
    walk.Run();
    {
        // Stored before the finish message goes out, so a window that asks for the notice on that
        // message gets this scan's. A scan that left nothing out clears the previous text.
        std::lock_guard lock(notice_mutex_);
        last_notice_ = walk.Skips().Notice();
    }
    // The result of the walk is not looked at, so a stopped scan reports its end too.
    window->Post(mainmsg::kScanFinished, static_cast<WParam>(request->summary_flag), 0);
    scan_lock_.Set();
    // Cleared last, because Wait and Start take it as the sign that the scan's work is over.
    running_ = false;
}
