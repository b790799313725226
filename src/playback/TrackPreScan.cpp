/*
 * Reads recordings on a thread of its own to collect their GPS records. A wake-up starts a round
 * of Loop, which takes the list's current file, scans it with the reader for its container and
 * hands the GPS records, with absolute times, to the loader. FileDone then lets the list move on
 * and wake the thread again. Start and Stop both use thread_ without a lock, so they must not run
 * at the same time.
 */
#include "playback/TrackPreScan.h"

#include "container/AmfRecord.h"
#include "container/KvrDemuxer.h"
#include "playback/ChannelSource.h"
#include "playback/PlaybackState.h"
#include "playback/ReaderThread.h"

namespace {
constexpr int64_t kUsPerSecond = 1'000'000;
constexpr int64_t kTrackEndMarker = -1;
}  // namespace

TrackPreScan::TrackPreScan(TrackFileList& files, TrackLoader& loader)
    : files_(files), loader_(loader) {}

TrackPreScan::~TrackPreScan() {
    // A std::thread destroyed while still joinable would end the program.
    Stop();
}

void TrackPreScan::Start() {
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Loop(); });
}

void TrackPreScan::Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    // stop_ is set first, so the thread finds it when this wakes it.
    wake_.Set();
    thread_.join();
    // Also drops a wake-up not yet served, so a restarted thread waits for a new Wake.
    wake_.Reset();
}

void TrackPreScan::Loop() {
    while (true) {
        wake_.Wait();
        if (stop_.load()) return;
        const std::optional<TrackFileList::File> file = files_.CurrentFile();
        if (!file) {
            wake_.Reset();
            continue;
        }
        const bool scanned = ScanFile(*file);
        // A file whose scan was cut short by Stop is not reported done, so the list does not move
        // past it.
        if (stop_.load()) return;
        // Comes before FileDone, which may set the event for the next file; a later reset would
        // erase that.
        wake_.Reset();
        files_.FileDone(file->index);
        if (scanned) loader_.AddTrackRecord(kTrackEndMarker, nullptr, 0);
    }
}

bool TrackPreScan::ScanFile(const TrackFileList::File& file) {
    const std::optional<RecordingContainer> family = ContainerOfPath(file.path);
    if (!family) return false;
    scanning_ = file.index;
    const int64_t start_s = ParseRecordingStart(file.path, *family).utc_seconds;
    return family == RecordingContainer::Kvr ? ScanKvr(file.path, start_s)
                                             : ScanChannelFile(file.path, *family, start_s);
}

bool TrackPreScan::ScanKvr(const std::string& path, int64_t start_s) {
    KvrDemuxer demuxer;
    if (!demuxer.Open(path)) return false;
    demuxer.ReadHeader(KvrHeaderFormFor(path, kPreScanThreeByteName));
    KvrPacket packet;
    while (!stop_.load() && demuxer.ReadPacket(&packet) >= 0) {
        const KvrStream* stream = demuxer.FindStream(packet.stream_id);
        // pts is in microseconds: a start of 1000 s and a pts of 2700000 give 1002.
        if (stream && stream->type == kKvrData &&
            !HandOver(packet.data, packet.size, start_s + packet.pts / kUsPerSecond))
            return false;
    }
    return true;
}

bool TrackPreScan::ScanChannelFile(const std::string& path, RecordingContainer family,
                                   int64_t start_s) {
    std::unique_ptr<ChannelSource> source = MakeChannelSource(family, path);
    if (source->Open(path, false) < 0) return false;
    MediaPacket packet;
    ChannelSource::StreamInfo info;
    while (!stop_.load() && source->Read(packet, false) == kContainerOk) {
        if (source->Stream(packet.stream_id, &info) && info.type == MediaStreamType::kData &&
            !HandOver(packet.data, packet.size, start_s + source->TimeMs(packet) / 1000))
            return false;
    }
    return true;
}

bool TrackPreScan::HandOver(const uint8_t* data, int size, int64_t time_s) {
    if (RecognizeTimedRecord(data, static_cast<size_t>(size)) != TimedRecordType::Gps) return true;
    return files_.WhileCurrent(scanning_, [&] { loader_.AddTrackRecord(time_s, data, size); });
}
