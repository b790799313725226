/*
 * Plays a recording split over several files by reading the slots in turn and handing their
 * packets to the feed under one common time. Run is the loop: it waits on the family's run event,
 * then either changes the recording, serves a seek or simply goes on, and closes the round with
 * ReadCycle, which passes what it reads to RoutePacket. ChangeRecording has to fill the slots
 * before packets can flow. The requested and current paths sit in the shared playback state and
 * are touched under names_mutex.
 */
#include "playback/ChannelSetReader.h"

#include <algorithm>
#include <cstdio>

#include "engine/ACPlayClock.h"
#include "playback/ReaderPanels.h"

ChannelSetReader::ChannelSetReader(ReaderFeed feed, RecordingContainer family)
    : feed_(feed),
      state_(feed_.State()),
      family_(family),
      names_(PlaybackState::ChannelIndex(family)) {}

std::array<std::string, kPlaybackSlots> ChannelSetReader::Requested() const {
    std::lock_guard lock(state_.names_mutex);
    return state_.requested_channels[names_];
}

std::string ChannelSetReader::MasterPath(
    const std::array<std::string, kPlaybackSlots>& paths) const {
    const int master = state_.master_slot.load();
    return master >= 0 && master < kPlaybackSlots ? paths[master] : std::string();
}

int ChannelSetReader::Run() {
    if (MasterPath(Requested()).size() < 4) return kReaderNoFile;
    Event& run = state_.run_events.For(family_);
    feed_.WaitToRun(run);
    while (!state_.quit_request.load()) {
        if (feed_.ServeFlushRequest(run)) {
            // Requested locks names_mutex itself, so it is called before the scope below takes the
            // same mutex.
            const std::array<std::string, kPlaybackSlots> requested = Requested();
            std::string current;
            {
                std::lock_guard lock(state_.names_mutex);
                current = MasterPath(state_.current_channels[names_]);
            }
            if (!open_ || !SamePathIgnoringCase(MasterPath(requested), current)) {
                // A seek that is pending while the recording changes is not cleared here; a later
                // round serves it on the newly opened files.
                if (!ChangeRecording(requested)) return kReaderOpenFailed;
            } else if (state_.seek_request.load()) {
                ServeSeek();
            }
            ReadCycle();
        }
        feed_.WaitToRun(run);
    }
    return kReaderQuit;
}

// Replaces the whole set. A file that fails to open or has no playable video leaves its slot empty
// and the others still play; false comes back when no slot is left.
bool ChannelSetReader::ChangeRecording(const std::array<std::string, kPlaybackSlots>& requested) {
    if (!state_.at_end.load() && open_) {
        feed_.SendPanelMarkers();
        feed_.SendMarker(kMarkerLeave);
    }
    open_ = false;
    const bool reverse = state_.reverse_mode.load() != 0;
    bool any = false;
    for (int k = 0; k < kPlaybackSlots; ++k) {
        Slot& slot = slots_[k];
        slot.source.reset();
        slot.present = false;
        slot.opened = false;
        if (requested[k].empty()) continue;
        auto source = MakeChannelSource(family_, requested[k]);
        const int opened = source->Open(requested[k], reverse);
        if (opened < 0 || !source->HasPlayableVideo()) {
            feed_.Panels().FileUnplayable(k, requested[k],
                                          opened < 0 ? opened : kNoDecodablePictures);
            continue;
        }
        slot.source = std::move(source);
        slot.present = true;
        slot.opened = true;
        // The last playable slot decides the start time, because each success overwrites the one
        // before.
        start_ = ParseRecordingStart(requested[k], family_);
        any = true;
    }
    if (!any) {
        feed_.Panels().NothingPlayable();
        return false;
    }
    feed_.Panels().SetRecordingStart(start_.utc_seconds);
    {
        std::lock_guard lock(state_.names_mutex);
        // The requested paths are stored even for slots that failed. Run compares the master path
        // with this copy, so leaving it old would reopen the files in every round.
        state_.current_channels[names_] = requested;
    }
    open_ = true;
    current_ms_ = 0;
    // No real time equals INT64_MIN, so even a first time of 0 counts as changed and reaches the
    // clock.
    last_pushed_ms_ = INT64_MIN;
    last_packet_ms_ = 0;
    data_slot_ = -1;
    feed_.SendMarker(kMarkerNewRecording);
    return true;
}

void ChannelSetReader::ServeSeek() {
    // Cleared before the target second is read, so a request that arrives while this one is served
    // stays set for a later round.
    state_.seek_request = 0;
    int second = state_.seek_second.load();
    const bool reverse = state_.reverse_mode.load() != 0;
    const int64_t duration_ms = MasterDurationMs();
    const int64_t screen_ms = second < 0 ? feed_.TakeScreenPosition() : -1;
    if (screen_ms >= 0)
        second = ScreenSeekSecond(screen_ms, duration_ms, reverse);
    else if (second < 0)
        second = static_cast<int>(last_packet_ms_ / 1000);
    bool served = false;
    // A slot that reached its end is read again from the new position.
    for (Slot& slot : slots_) {
        if (!slot.opened || !slot.source || slot.source->DurationMs() <= 0) continue;
        // The flush and the markers are sent once, before the first slot moves, and not at all
        // when no slot can seek.
        if (!served) {
            feed_.Flush();
            feed_.SendPanelMarkers();
            feed_.ReturnToNormalSpeed();
            feed_.ResumeAfterSeek();
            served = true;
        }
        slot.source->SeekToSecond(second);
        slot.present = true;
    }
    if (!served) return feed_.SeekNotServed();
    if (screen_ms >= 0) feed_.ShowFrom(screen_ms, duration_ms, reverse);
    last_pushed_ms_ = INT64_MIN;
    // The time before the seek is not the clock's until the master slot's
    // first picture after it says where the files stand.
    await_master_ = true;
}

// Resetting the run event makes Run wait after this cycle. Releasing data_slot_ lets another slot
// supply the records when reading starts again.
void ChannelSetReader::ReachEnd() {
    feed_.SendMarker(kMarkerEndOfStream);
    state_.run_events.For(family_).Reset();
    state_.at_end = 1;
    data_slot_ = -1;
}

ChannelSetReader::Next ChannelSetReader::ReadCycle() {
    const bool reverse = state_.reverse_mode.load() != 0;
    bool present = false;
    for (int k = 0; k < kPlaybackSlots && !feed_.Interrupted(); ++k) {
        Slot& slot = slots_[k];
        if (!slot.present) continue;
        MediaPacket packet;
        if (slot.source->Read(packet, reverse) < 0) {
            slot.present = false;
            continue;
        }
        present = true;
        RoutePacket(k, packet, reverse);
    }
    // An interruption can stop the loop before any slot was read, so that case is not taken for
    // the end of the recording.
    if (!present && !feed_.Interrupted()) {
        ReachEnd();
        return Next::kWait;
    }
    // The time counts as pushed once PushClock accepts it; a refused time is offered again in the
    // next cycle.
    if (!await_master_ && current_ms_ != last_pushed_ms_ &&
        feed_.PushClock(current_ms_, MasterDurationMs(), reverse))
        last_pushed_ms_ = current_ms_;
    return Next::kRead;
}

// Falls back to the longest file when the master slot is out of range or empty: with files of
// 60000 and 90000 ms the answer is 90000.
int64_t ChannelSetReader::MasterDurationMs() const {
    const int master = state_.master_slot.load();
    if (master >= 0 && master < kPlaybackSlots && slots_[master].source)
        return slots_[master].source->DurationMs();
    int64_t longest = 0;
    for (const Slot& slot : slots_)
        if (slot.source) longest = std::max(longest, slot.source->DurationMs());
    return longest;
}

void ChannelSetReader::RoutePacket(int slot, const MediaPacket& packet, bool reverse) {
    const ChannelSource& source = *slots_[slot].source;
    ChannelSource::StreamInfo info;
    if (!source.Stream(packet.stream_id, &info)) return;
    const int64_t file_ms = source.TimeMs(packet);
    // The packet's own file time, from any slot. ServeSeek falls back on it when it has neither a
    // second nor a screen position: 12500 gives second 12.
    last_packet_ms_ = file_ms;
    // Packets are passed on with current_ms_, not their own time, so slots read before the master
    // in a cycle still carry the time of its previous picture.
    if (info.type == MediaStreamType::kVideo && slot == state_.master_slot.load()) {
        current_ms_ = reverse ? ReversedTime(MasterDurationMs(), file_ms) : file_ms;
        await_master_ = false;
    }

    switch (info.type) {
        case MediaStreamType::kData:
            // The first slot that delivers a record claims the role, and records of the other
            // slots are dropped, so that the set yields one series.
            if (data_slot_ < 0) data_slot_ = slot;
            if (slot == data_slot_)
                feed_.HandOverRecord(packet.data, packet.size, current_ms_, start_.local_seconds);
            break;
        case MediaStreamType::kVideo:
            if (feed_.FeedsVideo(slot, packet.key))
                feed_.PushVideo(slot, info.codec, current_ms_, packet.data, packet.size, info.width,
                                info.height, reverse);
            break;
        case MediaStreamType::kAudio:
            if (feed_.PlaysAudio() && slot == state_.audio_slot.load())
                feed_.PushAudio(slot, info.codec, current_ms_, packet.data, packet.size);
            break;
    }
}
