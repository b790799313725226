/*
 * Sorts files into recordings and pulls the timed data records out of one recording into a track.
 * ReadRecordingTrack takes one group such as GroupRecordingFiles forms, chooses the reader by the
 * container of the first file, and hands each data packet with its time in milliseconds to a
 * TrackBuilder. The builder writes into the track it was made with and tells through Seen whether
 * the file gave records. Failures come back as false with a text in the error string.
 */
#include "evidence/TrackReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "catalogue/RecordingName.h"
#include "container/KvrDemuxer.h"
#include "evidence/TrackBuilder.h"
#include "playback/ChannelSource.h"
#include "playback/PlaybackState.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kUsPerMs = 1000;

std::optional<RecordingName> NameOf(const std::string& path, RecordingContainer family) {
    RecordingName name;
    const std::string base = fs::path(path).filename().string();
    if (ParseRecordingName(base.c_str(), family, &name) == kInvalidRecordingName)
        return std::nullopt;
    return name;
}

// Saves errno first, before the string work can change it. Callers set errno to 0 before opening,
// so a failure that sets no code gives a message without the bracketed reason.
std::string OpenError(const std::string& path, const char* what) {
    const int code = errno;
    return path + ": " + what + (code ? std::string(" (") + std::strerror(code) + ")" : "");
}

bool ReadKvrRecords(const std::string& path, TrackBuilder& collector, std::string* error) {
    KvrDemuxer demuxer;
    errno = 0;
    if (!demuxer.Open(path)) return *error = OpenError(path, "cannot open the file"), false;
    if (demuxer.ReadHeader(KvrHeaderFormFor(path, kPlaybackThreeByteName)) < 0)
        return *error = path + ": not a KVR recording (no file header)", false;
    KvrPacket packet;
    // The first negative result ends the loop. Packet times are divided from microseconds, so a
    // pts of 1500000 reaches the builder as 1500.
    while (demuxer.ReadPacket(&packet) >= 0) {
        const KvrStream* stream = demuxer.FindStream(packet.stream_id);
        if (stream && stream->type == kKvrData)
            collector.Add(packet.data, packet.size, packet.pts / kUsPerMs);
    }
    return true;
}

bool ReadChannelRecords(const std::string& path, RecordingContainer family, TrackBuilder& collector,
                        std::string* error) {
    std::unique_ptr<ChannelSource> source = MakeChannelSource(family, path);
    errno = 0;
    if (source->Open(path, false) < 0)
        return *error = OpenError(path, family == RecordingContainer::Avi
                                            ? "cannot be read as an AVI file"
                                            : "cannot be read as an FLV file"),
               false;
    MediaPacket packet;
    ChannelSource::StreamInfo info;
    while (source->Read(packet, false) == kContainerOk) {
        // Stream fills info, so the type is looked at just when Stream succeeds; otherwise it
        // could be that of an earlier packet.
        if (source->Stream(packet.stream_id, &info) && info.type == MediaStreamType::kData)
            collector.Add(packet.data, packet.size, source->TimeMs(packet));
    }
    return true;
}

}  // namespace

std::vector<std::vector<std::string>> GroupRecordingFiles(const std::vector<std::string>& files) {
    using Key = std::tuple<std::string, int, int64_t, uint32_t, std::string>;
    std::vector<std::vector<std::string>> groups;
    // Maps a key to the index of its group, so that groups stay in the order in which their first
    // files came.
    std::map<Key, size_t> group_of;
    for (const std::string& file : files) {
        const std::optional<RecordingContainer> family = ContainerOfPath(file);
        std::optional<RecordingName> name;
        if (family == RecordingContainer::Avi || family == RecordingContainer::Flv)
            name = NameOf(file, *family);
        if (!name) {
            groups.push_back({file});
            continue;
        }
        // The folder is normalised so that a/./b and a/b count as one. The container is in the key
        // too, which keeps AVI and FLV files of the same start apart.
        const Key key{fs::path(file).parent_path().lexically_normal().string(), IndexOf(*family),
                      name->start_seconds, name->kind, name->code};
        // The stored index is the one the new group is about to get, so the empty group must be
        // appended before anything else is. With one group present, a new key stores 1 and its
        // group lands at index 1.
        const auto [it, added] = group_of.try_emplace(key, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(file);
    }
    return groups;
}

bool ReadRecordingTrack(const std::vector<std::string>& files, const TrackSpan& span,
                        RecordingTrack* track, std::string* error, const std::string& code_page) {
    *track = RecordingTrack{};
    track->files = files;
    if (files.empty()) return *error = "no recording file given", false;
    for (const std::string& file : files) {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return *error = file + ": no such file", false;
    }
    const std::optional<RecordingContainer> container = ContainerOfPath(files.front());
    if (!container) return *error = files.front() + ": not a .kvr, .avi or .flv file", false;
    const RecordingContainer family = *container;
    track->family = family;
    if (std::optional<RecordingName> name = NameOf(files.front(), family))
        track->start_utc_s = name->start_seconds;

    if (family == RecordingContainer::Kvr) {
        TrackBuilder collector(*track, span, code_page);
        // A KVR recording is read from its first file alone.
        if (!ReadKvrRecords(files.front(), collector, error)) return false;
        if (collector.Seen()) track->records_file = files.front();
        return true;
    }
    // Channel files in channel order; the first that carries records gives them.
    std::vector<std::pair<int32_t, std::string>> ordered;
    for (const std::string& file : files) {
        if (ContainerOfPath(file) != family)
            return *error = file + ": not of the same recording as " + files.front(), false;
        std::optional<RecordingName> name = NameOf(file, family);
        // A name that does not parse counts as channel 0; the stable sort below keeps files of
        // equal channel in the order given.
        ordered.emplace_back(name ? name->channel : 0, file);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [channel, file] : ordered) {
        // Each file is read into a copy, so one without records leaves the track unchanged for the
        // next.
        RecordingTrack attempt = *track;
        TrackBuilder collector(attempt, span, code_page);
        if (!ReadChannelRecords(file, family, collector, error)) return false;
        if (!collector.Seen()) continue;
        attempt.records_file = file;
        *track = std::move(attempt);
        break;
    }
    // Finding no records is still success; records_file then keeps its initial value.
    return true;
}
