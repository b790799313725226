/*
 * Saves single pictures of channel slots as image files without holding up the thread that
 * delivers the pictures. RequestSnapshot marks a slot, and the next usable picture given to
 * OfferFrame for that slot uses up the mark, is copied into a pooled record and goes to a detached
 * worker thread. The worker encodes the copy, frees the record, writes the file and tells the
 * listener. The workers use the filter's members, so a count under workers_mutex_ tracks them and
 * the destructor waits until it reaches zero.
 */
#include "engine/ACSnapshotFilter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <thread>

#include "engine/ACMovieFilter.h"
#include "engine/EngineSettings.h"
#include "engine/SnapshotEncoder.h"

namespace {
// Shared by every filter in the process and raised on the worker threads, hence atomic. Numbers
// follow the order in which workers get there, not the order of the requests.
std::atomic<int> g_snapshot_counter{0};

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr int kPixelOffset = kFileHeaderBytes + kInfoHeaderBytes;

void Put16(std::string& out, size_t at, uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Takes a 16.16 fixed-point value to a byte. The shift drops the fraction: luma 235 without chroma
// gives 76309 * 219 = 16711671, which becomes 254.
uint8_t Clip(int v) {
    return static_cast<uint8_t>(std::clamp(v >> 16, 0, 255));
}
}  // namespace

ACSnapshotFilter::ACSnapshotFilter(const EngineSettings* settings) : settings_(settings) {}

ACSnapshotFilter::~ACSnapshotFilter() {
    std::unique_lock lock(workers_mutex_);
    workers_done_.wait(lock, [this] { return workers_ == 0; });
}

int ACSnapshotFilter::InitSnapshot(const ACParam* param) {
    if (param) channel_count_ = param->channel_count;
    return 1;
}

int ACSnapshotFilter::Counter() {
    return g_snapshot_counter;
}

// Requests made before the next picture merge into one, since the mark is a flag and not a count.
void ACSnapshotFilter::RequestSnapshot(int slot) {
    if (slot >= 0 && slot < kSlots) requested_[slot] = 1;
}

// Returns 1 only when a worker has taken the picture on. A null picture leaves the request
// standing for the next one.
int ACSnapshotFilter::OfferFrame(int slot, const uint8_t* picture, int width, int height) {
    if (!picture || slot < 0 || slot >= kSlots) return 0;
    if (!requested_[slot].exchange(0))
        return 0;  // the request is used up even if the capture fails
    if (width < 1 || height < 1) return 0;
    const size_t size = static_cast<size_t>(width) * height * 3 / 2;
    Record* record = TakeRecord(size);
    if (!record) return 0;
    // The worker reads the pixels after this call has returned, so it needs its own copy.
    std::memcpy(record->buffer.get(), picture, size);
    StartWorker({slot + 1, width, height, record});
    return 1;
}

// The first free record whose buffer holds `size` bytes; a smaller free one
// gets a new buffer first. Marks it in use.
ACSnapshotFilter::Record* ACSnapshotFilter::TakeRecord(size_t size) {
    for (Record& r : records_) {
        if (r.in_use) continue;
        if (r.capacity < size) {
            std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
            // A failed allocation only skips this record; a later free one may already be large
            // enough.
            if (!buffer) continue;
            r.buffer = std::move(buffer);
            r.capacity = size;
        }
        r.in_use = 1;
        return &r;
    }
    // With no record to be had the snapshot is dropped rather than waited for.
    return nullptr;
}

void ACSnapshotFilter::StartWorker(Job job) {
    {
        std::lock_guard lock(workers_mutex_);
        // Counted before the thread exists, so that a WaitIdle right after OfferFrame cannot miss
        // this job.
        ++workers_;
    }
    std::thread([this, job] {
        RunJob(job);
        // Notifying under the lock keeps the destructor from finishing, and the condition variable
        // alive, until this thread has let go of both.
        std::lock_guard lock(workers_mutex_);
        --workers_;
        workers_done_.notify_all();
    }).detach();
}

void ACSnapshotFilter::RunJob(const Job& job) {
    namespace fs = std::filesystem;
    const std::string folder = settings_ ? settings_->SnapshotFolder() : std::string();
    const SnapshotFormat format = settings_ ? settings_->GetSnapshotFormat() : SnapshotFormat::kBmp;
    std::error_code ec;
    const fs::path channel_folder = fs::path(folder) / std::to_string(job.channel);
    fs::create_directories(channel_folder, ec);

    const int counter = ++g_snapshot_counter;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string path =
        SnapshotPath(folder, job.channel, local, counter, SnapshotExtension(format));

    std::string error;
    const std::string bytes =
        EncodeSnapshot(format, job.record->buffer.get(), job.width, job.height, &error);
    // The pixels are no longer needed once encoded, so the record can take another picture while
    // the file is still being written.
    job.record->in_use = 0;

    if (!fs::is_directory(channel_folder))
        error = "cannot create the folder " + channel_folder.string() +
                (ec ? ": " + ec.message() : std::string());
    else if (!bytes.empty())
        WriteWhole(path, bytes, &error);
    // Runs on the worker thread while the job still counts as busy, so a WaitIdle that returned
    // true has its listener call behind it.
    if (listener_) listener_(job.channel, path, error);
}

// Writes beside the file and renames it into place, so a snapshot is either
// complete or absent.
bool ACSnapshotFilter::WriteWhole(const std::string& path, const std::string& bytes,
                                  std::string* error) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (out) out.flush();
        if (!out) {
            const int code = errno;
            *error = std::strerror(code ? code : EIO);
            std::remove(part.c_str());
            return false;
        }
    }
    // The block above has closed the stream by now, so the complete file is what gets renamed.
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        *error = std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}

// False when workers are still busy after timeout_ms.
bool ACSnapshotFilter::WaitIdle(int timeout_ms) {
    std::unique_lock lock(workers_mutex_);
    return workers_done_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                  [this] { return workers_ == 0; });
}

// The counter keeps snapshots of the same second apart. Channel 3 on 7 May 2024 at 09:08:06 with
// counter 12 and extension "bmp" gives "3/20240507090806012.bmp" after the folder.
std::string ACSnapshotFilter::SnapshotPath(const std::string& folder, int channel, const std::tm& t,
                                           int counter, const char* extension) {
    char name[80];
    std::snprintf(name, sizeof name, "%d/%04d%02d%02d%02d%02d%02d%03d.%s", channel,
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, counter,
                  extension);
    return folder + name;
}

std::string ACSnapshotFilter::EncodeBmp(const uint8_t* yuv, int width, int height) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
    // The padding stays zero from the string's fill.
    const int row_size = (width * 3 + 3) / 4 * 4;
    const uint32_t image_size = static_cast<uint32_t>(row_size) * height;
    std::string out(kPixelOffset + image_size, '\0');
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, kPixelOffset + image_size);
    Put32(out, 10, kPixelOffset);
    Put32(out, 14, kInfoHeaderBytes);
    Put32(out, 18, width);
    Put32(out, 22, height);
    Put16(out, 26, 1);
    Put16(out, 28, 24);
    Put32(out, 34, image_size);

    // Each chroma sample serves a 2 x 2 block; an odd last column or row
    // reuses the chroma before it (a picture one pixel wide or high has none).
    const int chroma_width = width / 2;
    const int chroma_height = height / 2;
    const bool has_chroma = chroma_width > 0 && chroma_height > 0;
    const uint8_t* u_plane = yuv + width * height;
    const uint8_t* v_plane = u_plane + chroma_width * chroma_height;
    for (int y = 0; y < height; ++y) {
        // A positive height in the header means rows are stored bottom-up, so the top picture row
        // goes last.
        char* row = out.data() + kPixelOffset + static_cast<size_t>(height - 1 - y) * row_size;
        for (int x = 0; x < width; ++x) {
            // BT.601 studio range in 16.16 fixed point.
            const int luma = 76309 * (yuv[y * width + x] - 16);
            const int chroma = has_chroma ? std::min(y / 2, chroma_height - 1) * chroma_width +
                                                std::min(x / 2, chroma_width - 1)
                                          : 0;
            const int u = has_chroma ? u_plane[chroma] - 128 : 0;
            const int v = has_chroma ? v_plane[chroma] - 128 : 0;
            // BMP stores each pixel as blue, green, red.
            row[x * 3 + 0] = static_cast<char>(Clip(luma + 132201 * u));
            row[x * 3 + 1] = static_cast<char>(Clip(luma - 53279 * v - 25675 * u));
            row[x * 3 + 2] = static_cast<char>(Clip(luma + 104597 * v));
        }
    }
    return out;
}
