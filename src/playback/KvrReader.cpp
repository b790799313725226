/*
 * Plays one KVR file from start to end or in reverse, one packet per pass. Run waits on the KVR
 * run event, lets the feed serve a flush, then opens the requested file or serves a seek before it
 * reads on. Packets go by stream type to the feed as records, pictures or sound, and pictures also
 * drive the clock. Requests arrive through the shared PlaybackState, whose file names are read and
 * written under names_mutex. The demuxer counts in microseconds, the feed in milliseconds.
 */
#include "playback/KvrReader.h"

#include <algorithm>

#include "catalogue/RecordingName.h"
#include "engine/ACPlayClock.h"
#include "playback/ReaderPanels.h"

namespace {
constexpr int kMaxVideoSlotId = 12;  // video stream ids from here on never get a slot
constexpr int64_t kUsPerSecond = 1'000'000;
}  // namespace

KvrReader::KvrReader(ReaderFeed feed) : feed_(feed), state_(feed_.State()) {}

// The whole table is searched before a free entry is claimed, or an id behind a gap would get a
// second slot: in {5, -1, 7}, id 7 gives 2 and id 9 claims 1.
int KvrReader::SlotOf(std::array<int, kPlaybackSlots>& table, int id) {
    for (int k = 0; k < kPlaybackSlots; ++k)
        if (table[k] == id) return k;
    for (int k = 0; k < kPlaybackSlots; ++k)
        if (table[k] == -1) {
            table[k] = id;
            return k;
        }
    return -1;
}

void KvrReader::ResetSlotTables() {
    // Video stream k plays in slot k; audio stream ids follow the video ids
    // in the header, so audio id V + k plays in slot k.
    const int video_count = demuxer_.VideoCount();
    // No entry stays -1, so SlotOf can't claim one for a stray id. With 4 video streams, audio id
    // 5 plays in slot 1.
    for (int k = 0; k < kPlaybackSlots; ++k) {
        video_slots_[k] = k;
        audio_slots_[k] = video_count + k;
    }
}

int KvrReader::Run() {
    std::string requested;
    {
        std::lock_guard lock(state_.names_mutex);
        requested = state_.requested_kvr;
    }
    if (requested.size() < 4) return kReaderNoFile;
    Event& run = state_.run_events.For(RecordingContainer::Kvr);
    feed_.WaitToRun(run);
    while (!state_.quit_request.load()) {
        if (feed_.ServeFlushRequest(run)) {
            {
                std::lock_guard lock(state_.names_mutex);
                requested = state_.requested_kvr;
            }
            std::string current;
            {
                std::lock_guard lock(state_.names_mutex);
                current = state_.current_kvr;
            }
            // A stop clears current_kvr, so playing the same file again reopens it. A seek pending
            // with a new file stays set for a later pass.
            if (!SamePathIgnoringCase(requested, current) || !open_) {
                if (!ChangeRecording(requested)) return kReaderOpenFailed;
            } else if (state_.seek_request.load()) {
                ServeSeek();
            }
            ReadAndRoute();
        }
        feed_.WaitToRun(run);
    }
    demuxer_.Close();
    return kReaderQuit;
}

bool KvrReader::ChangeRecording(const std::string& requested) {
    if (!state_.at_end.load() && open_) {
        feed_.SendPanelMarkers();
        feed_.SendMarker(kMarkerLeave);
    }
    demuxer_.Close();
    open_ = false;
    start_ = ParseRecordingStart(requested, RecordingContainer::Kvr);
    feed_.Panels().SetRecordingStart(start_.utc_seconds);
    const KvrHeaderForm form = KvrHeaderFormFor(requested, kPlaybackThreeByteName);
    const int header = !demuxer_.Open(requested)    ? kContainerReadError
                       : state_.reverse_mode.load() ? demuxer_.OpenReverse(form)
                                                    : demuxer_.ReadHeader(form);
    if (header < 0) {
        demuxer_.Close();
        feed_.Panels().FileUnplayable(0, requested, header);
        feed_.Panels().NothingPlayable();
        return false;
    }
    open_ = true;
    ResetSlotTables();
    {
        // Named current only once the header is read, so a file that failed never passes for the
        // open one.
        std::lock_guard lock(state_.names_mutex);
        state_.current_kvr = requested;
    }
    // Matches no real time, so even a first packet at 0 reaches the clock.
    last_pushed_ms_ = INT64_MIN;
    last_packet_us_ = 0;
    feed_.SendMarker(kMarkerNewRecording);
    return true;
}

void KvrReader::ServeSeek() {
    // Cleared before the work, so a seek asked for meanwhile is kept for the next pass.
    state_.seek_request = 0;
    if (!demuxer_.File().has_duration) return feed_.SeekNotServed();
    feed_.Flush();
    feed_.SendPanelMarkers();
    feed_.ReturnToNormalSpeed();
    feed_.ResumeAfterSeek();
    const bool reverse = state_.reverse_mode.load() != 0;
    int second = state_.seek_second.load();
    const int64_t duration_ms = DurationUs() / 1000;
    const int64_t screen_ms = second < 0 ? feed_.TakeScreenPosition() : -1;
    // A negative second means the current position: the picture on screen if known, else the last
    // packet read (7,900,000 us gives second 7).
    if (screen_ms >= 0)
        second = ScreenSeekSecond(screen_ms, duration_ms, reverse);
    else if (second < 0)
        second = static_cast<int>(last_packet_us_ / kUsPerSecond);
    demuxer_.SeekToTime(second * kUsPerSecond, demuxer_.File().file_size, DurationUs());
    // Reverse play starts afresh from the seek position.
    if (reverse) demuxer_.RestartReverseHere();
    if (screen_ms >= 0) feed_.ShowFrom(screen_ms, duration_ms, reverse);
    last_pushed_ms_ = INT64_MIN;
}

void KvrReader::ReachEnd() {
    feed_.SendMarker(kMarkerEndOfStream);
    // Makes the next WaitToRun block until the owner sets the event again.
    state_.run_events.For(RecordingContainer::Kvr).Reset();
    state_.at_end = 1;
}

KvrReader::Next KvrReader::ReadAndRoute() {
    const bool reverse = state_.reverse_mode.load() != 0;
    KvrPacket packet;
    int result = reverse ? demuxer_.ReadPacketReverse(&packet) : demuxer_.ReadPacket(&packet);
    if (result < 0) {
        ReachEnd();
        return Next::kWait;
    }
    const KvrStream* stream = demuxer_.FindStream(packet.stream_id);
    if (!stream) return Next::kWait;
    last_packet_us_ = packet.pts;

    // Player::ShownFileTimeMs turns a reversed time back into a file time by subtracting it from
    // the duration.
    const int64_t time_ms =
        reverse ? ReversedTime(DurationUs(), packet.pts) / 1000 : packet.pts / 1000;
    switch (stream->type) {
        case kKvrData:
            feed_.HandOverRecord(packet.data, packet.size, time_ms, start_.local_seconds);
            break;
        case kKvrVideo:
            RouteVideo(*stream, packet, time_ms, reverse);
            break;
        case kKvrAudio:
            RouteAudio(*stream, packet, time_ms);
            break;
    }
    return Next::kRead;
}

void KvrReader::RouteVideo(const KvrStream& stream, const KvrPacket& packet, int64_t time_ms,
                           bool reverse) {
    const int slot = stream.id < kMaxVideoSlotId ? SlotOf(video_slots_, stream.id) : -1;
    // A refused picture must not move the clock; one without a slot, or that its slot doesn't
    // take, still does.
    if (slot >= 0 && feed_.FeedsVideo(slot, packet.key) &&
        !feed_.PushVideo(slot, stream.codec, time_ms, packet.data, packet.size, stream.width,
                         stream.height, reverse))
        return;
    // Channels sharing a millisecond push it once; a refused push is tried again with the next
    // picture.
    if (time_ms != last_pushed_ms_ && feed_.PushClock(time_ms, DurationUs() / 1000, reverse))
        last_pushed_ms_ = time_ms;
}

void KvrReader::RouteAudio(const KvrStream& stream, const KvrPacket& packet, int64_t time_ms) {
    if (!feed_.PlaysAudio()) return;
    if (SlotOf(audio_slots_, stream.id) != state_.audio_slot.load()) return;
    feed_.PushAudio(state_.audio_slot.load(), stream.codec, time_ms, packet.data, packet.size);
}
