#include "engine/ACMovieFilter.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "engine/ACSnapshotFilter.h"
#include "engine/CodecSlotDecoder.h"
#include "engine/ImplACVirtualMovie.h"
#include "engine/ReaderRunEvents.h"
#include "engine/TimestampMarkers.h"
#include "platform/MsSleep.h"

namespace {

// The blank picture: black in YUYV (luma 16, chroma 128), rather than the
// all-zero bytes that show as bright green.
std::vector<uint8_t> BlackYuyv(size_t bytes) {
    std::vector<uint8_t> picture(bytes);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        picture[i] = 16;
        picture[i + 1] = 128;
    }
    return picture;
}
// The same black as planar YUV 4:2:0, the form a snapshot reads.
std::vector<uint8_t> BlackYuv420(int width, int height) {
    const size_t luma = size_t(width) * height;
    std::vector<uint8_t> picture(luma * 3 / 2, 128);
    std::fill_n(picture.begin(), luma, uint8_t(16));
    return picture;
}
constexpr int kRetryMs = 2;  // full queue: the marker producer waits this long
// An idle decoding thread waits for a packet, a free frame, a flush or the
// stop, each of which wakes it; the time-out only bounds the wait.
constexpr int kIdleWaitMs = 100;
constexpr int kFrozenRepaintMs = 200;  // a frozen slot repaints this often
// Stepping: a picture this far ahead of the clock is taken at once.
constexpr int kBehindWindowMs = 200;
constexpr int kBehindRepaintMs = 50;  // a slot waiting for the clock looks again this often
// A slot and the clock that count changes of recording apart for this long
// count them alike again.
constexpr int kRecordingsApartMs = 1000;
constexpr int kBlankAfterMs = 4000;  // without pictures this long, a slot shows the blank picture
constexpr int kBlankRepaintMs = 100;
constexpr int kIdleMs = 10;  // nothing to show: poll this often
// Packets that may wait for their picture: the decoder's pipeline depth and
// then some; beyond it the oldest are taken as lost.
constexpr size_t kMaxPending = 16;

SlotDecoderFactory CodecDecoders() {
    return [](int slot) { return std::make_unique<CodecSlotDecoder>(slot); };
}
}  // namespace

// A packet decoded whose picture has not come out of the decoder yet.
struct ACMovieFilter::PendingPacket {
    int64_t timestamp;
    int width;
    int height;
    uint32_t reverse;
};

struct ACMovieFilter::DecodeBuffers {
    std::deque<PendingPacket> pending;  // oldest first
    uint32_t last_reverse = 0;          // of the last packet decoded
    std::vector<uint8_t> input = std::vector<uint8_t>(kInputBytes);
    int length = 0;
    int64_t timestamp = 0;
    int32_t codec = 0;
    int width = 0;
    int height = 0;
    uint32_t reverse = 0;
};

// The presentation thread's state. The picture on screen is the payload
// buffer of the frame it came from, swapped with the previous one, so that
// pictures are not copied and the pool's buffers are reused.
struct ACMovieFilter::Presenter {
    std::unique_ptr<uint8_t[]> picture;
    int32_t capacity = 0;  // of picture
    int64_t current = 0;   // timestamp of the picture on screen (0: none)
    int64_t previous = 0;  // timestamp of the one before it
    bool have_picture = false;
    int width = 0;
    int height = 0;
    int64_t last_shown = 0;           // tick of the last shown picture (0: never)
    int64_t apart_since = 0;  // tick since the slot and the clock count recordings apart (0: not)
    // The wake-up counts as the pass began: a change after that, even one
    // made before the pass reaches its wait, ends the wait at once.
    uint32_t seen_control = 0;
    uint32_t seen_clock = 0;
    uint32_t seen_pictures = 0;
};

ACMovieFilter::ACMovieFilter(ReaderRunEvents& runs, const EngineSettings* settings,
                             SlotDecoderFactory decoders, const MsClock* clock)
    : runs_(runs),
      settings_(settings),
      decoder_factory_(decoders ? std::move(decoders) : CodecDecoders()),
      clock_(clock ? clock : &steady_clock_),
      blank_(BlackYuyv(kBlankBytes)),
      blank_yuv420_(BlackYuv420(kBlankWidth, kBlankHeight)) {}

ACMovieFilter::~ACMovieFilter() {
    FinalFilter();
}

int ACMovieFilter::InitFilter(const ACParam* param) {
    if (param) {
        channel_count_ = param->channel_count;
        for (int s = 0; s < kSlots && s < channel_count_; ++s) {
            if (!param->windows[s] || slots_[s].view) continue;
            auto* view = new ImplACVirtualMovie(settings_);
            view->SetShowMode(show_mode_);
            view->SetWindow(param->windows[s]);
            slots_[s].view = view;
            slots_[s].window = param->windows[s];
            slots_[s].window->SetRedrawHandler([this, s] { RequestRedraw(s); });
        }
    }
    for (int s = 0; s < kSlots; ++s) {
        if (slots_[s].decoding.joinable()) continue;
        stop_ = 0;
        slots_[s].decoding = std::thread([this, s] { DecodeLoop(s); });
        slots_[s].presentation = std::thread([this, s] { PlayMovie(s); });
    }
    running_ = true;
    return 1;
}

int ACMovieFilter::FinalFilter() {
    if (running_) {
        // Every waiting thread is woken, so the joins do not sit out waits.
        stop_ = 1;
        for (Slot& slot : slots_) WakeDecoder(slot);
        WakePresenters();
        for (Slot& slot : slots_) {
            if (slot.decoding.joinable()) slot.decoding.join();
            if (slot.presentation.joinable()) slot.presentation.join();
        }
        running_ = false;
    }
    for (Slot& slot : slots_) {
        if (slot.window) slot.window->SetRedrawHandler({});
        slot.window = nullptr;
        if (slot.view) slot.view->Close();
        delete slot.view;
        slot.view = nullptr;
        slot.decoder.reset();
    }
    return 1;
}

void ACMovieFilter::RequestRedraw(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    slots_[slot].redraw = 1;
    slots_[slot].wake.Set();
}

int ACMovieFilter::InputData(int slot, uint32_t codec_id, int64_t timestamp, const uint8_t* data,
                             int length, int width, int height, uint32_t reverse) {
    if (slot < 0 || slot >= kSlots) return 1;
    ACMediaList& queue = slots_[slot].packets;
    ACObjectLock lock(queue);
    if (!runs_.AnySet()) return 1;
    const int stored = queue.PutPacket(codec_id, timestamp, data, length, width, height, reverse);
    if (stored) {
        Slot& s = slots_[slot];
        if (timestamp > s.fed_upto) s.fed_upto = timestamp;
        s.work.Set();
    }
    return stored;
}

int ACMovieFilter::InputData(int64_t marker) {
    return InputData(marker, {});
}

int ACMovieFilter::InputData(int64_t marker, const std::function<bool()>& give_up) {
    for (Slot& slot : slots_) {
        for (;;) {
            int stored;
            {
                ACObjectLock lock(slot.packets);
                stored = slot.packets.PutPacket(0, marker, nullptr, 0, 0, 0, 0);
                if (stored && IsRecordingChange(marker)) slot.fed_upto = kNone;
            }
            slot.work.Set();
            if (stored) break;
            if (give_up && give_up()) return 0;
            PlainSleepMs(kRetryMs);
        }
    }
    return 1;
}

void ACMovieFilter::WakeDecoder(Slot& slot) {
    slot.work.Set();
    slot.frame_freed.Set();
}

void ACMovieFilter::WakePresenters() {
    for (Slot& slot : slots_) slot.wake.Set();
}

bool ACMovieFilter::AllAtStreamEnd() const {
    for (const Slot& slot : slots_)
        if (!slot.at_stream_end) return false;
    return true;
}

void ACMovieFilter::EmptyData() {
    std::lock_guard flushing(flush_mutex_);
    show_from_ = 0;
    for (Slot& slot : slots_) {
        slot.flush_request = 1;
        slot.fed_upto = kNone;
        WakeDecoder(slot);
        slot.wake.Set();
        {
            ACObjectLock lock(slot.pictures);
            slot.pictures.Flush();
        }
        ACObjectLock lock(slot.packets);
        slot.packets.Clear();
    }
    if (!running_) return;  // no threads to acknowledge
    for (Slot& slot : slots_) slot.flush_done.Wait();
}

// A clock that moved wakes every presentation thread at once, so that the
// slots take the pictures of one time step together.
// The end of the stream is no time: the clock stays at the last picture's,
// so that every slot still shows its last pictures. A change of recording is
// counted, so that a slot does not compare the new recording's pictures
// with the old one's time, or the other way round.
void ACMovieFilter::CurDTS(int64_t timestamp, int wait_ms, int speed, bool reverse) {
    clock_wait_ = wait_ms;
    clock_speed_ = speed;
    clock_reverse_ = reverse;
    if (timestamp == kMarkerEndOfStream) return;
    if (IsRecordingChange(timestamp)) ++clock_recordings_;
    if (clock_timestamp_.exchange(timestamp) == timestamp) return;
    ++clock_moves_;
    WakePresenters();
}

void ACMovieFilter::PushFrame(int freeze) {
    int old = freeze_.load();
    do {
        if (old == freeze || (freeze == kFreezeAtClock && old == kFreezeOnScreen)) return;
    } while (!freeze_.compare_exchange_weak(old, freeze));
    ++control_changes_;
    WakePresenters();
}

void ACMovieFilter::OneFrame(int step) {
    if (one_frame_.exchange(step ? 1 : 0) == (step ? 1 : 0)) return;
    ++control_changes_;
    WakePresenters();
}

bool ACMovieFilter::PicturesBehind(int64_t timestamp) {
    for (Slot& s : slots_) {
        if (s.fed_upto < timestamp || s.shown_upto >= timestamp) continue;
        int64_t latest = kNone;
        {
            ACObjectLock lock(s.pictures);
            for (const ACMovieFrame* f = s.pictures.ReadyHead();
                 f && f != s.pictures.SegmentMark(); f = f->next)
                latest = std::max(latest, f->timestamp);
        }
        if (latest < timestamp) return true;
    }
    return false;
}

void ACMovieFilter::SetSlotClosed(int slot, bool closed) {
    if (slot >= 0 && slot < kSlots) slots_[slot].closed = closed ? 1 : 0;
}

void ACMovieFilter::SetShowMode(int mode) {
    show_mode_ = mode;
    for (Slot& slot : slots_)
        if (slot.view) slot.view->SetShowMode(mode);
}

// Snapshots read planar YUV 4:2:0: the blank picture, YUYV, is offered in that form.
void ACMovieFilter::OfferSnapshot(int slot, const uint8_t* picture, int width, int height) {
    ACSnapshotFilter* snapshot = snapshot_;
    if (!snapshot) return;
    if (picture == blank_.data()) picture = blank_yuv420_.data();
    ACObjectLock lock(*snapshot);
    snapshot->OfferFrame(slot, picture, width, height);
}

int ACMovieFilter::ShowMovie(int slot, int64_t timestamp, const uint8_t* picture, int width,
                             int height) {
    OfferSnapshot(slot, picture, width, height);
    ImplACVirtualMovie* view = slots_[slot].view;
    if (!view) return 0;
    // The blank picture is the only one that is already YUYV.
    const auto layout = picture == blank_.data() ? ImplACVirtualMovie::Layout::Yuyv
                                                 : ImplACVirtualMovie::Layout::Yuv420;
    return view->ShowFrame(picture, timestamp, width, height, slot, layout);
}

int ACMovieFilter::ShowMovieandText(int slot, int64_t timestamp, const uint8_t* picture, int width,
                                    int height, const std::string& text) {
    OfferSnapshot(slot, picture, width, height);
    ImplACVirtualMovie* view = slots_[slot].view;
    return view ? view->ShowFrameText(picture, width, height, slot, text) : 0;
}

// ---------------------------------------------------------------------------
// Decoding thread

void ACMovieFilter::DecodeLoop(int slot) {
    DecodeBuffers buffers;
    Slot& s = slots_[slot];
    if (!s.decoder && decoder_factory_) s.decoder = decoder_factory_(slot);
    if (s.decoder) s.decoder->Open();
    while (!stop_) {
        HandleFlushRequest(slot, buffers);
        if (!TakePacket(slot, buffers)) {
            slots_[slot].work.Wait(kIdleWaitMs);
            continue;
        }
        if (buffers.timestamp < 0) {
            HandleMarker(slot, buffers);
            continue;
        }
        DecodePacket(slot, buffers);
    }
}

// First half of the flush handshake: the presentation thread finishes it.
void ACMovieFilter::HandleFlushRequest(int slot, DecodeBuffers& b) {
    Slot& s = slots_[slot];
    if (!s.flush_request) return;
    s.flush_request = 0;
    {
        ACObjectLock lock(s.packets);
        s.packets.Clear();
    }
    DiscardDecoder(slot, b);
    s.flushed = 1;
    s.wake.Set();
}

bool ACMovieFilter::TakePacket(int slot, DecodeBuffers& b) {
    ACMediaList& queue = slots_[slot].packets;
    ACObjectLock lock(queue);
    const ACMediaPacket* packet = queue.Front();
    if (!packet) return false;
    b.length = std::min(packet->length, kInputBytes);
    if (b.length > 0) std::memcpy(b.input.data(), packet->data.get(), b.length);
    b.timestamp = packet->timestamp;
    b.codec = static_cast<int32_t>(packet->codec_id);
    b.width = packet->width;
    b.height = packet->height;
    b.reverse = packet->reverse;
    queue.PopFront();
    return true;
}

// A -2 marker discards the slot's pictures, those still inside the decoder
// included; the other markers first let the decoder hand out the pictures it
// still holds, and in reverse play make the last group visible, as no
// further key picture will. Then the marker takes a frame of its own.
void ACMovieFilter::HandleMarker(int slot, DecodeBuffers& b) {
    Slot& s = slots_[slot];
    if (b.timestamp == kMarkerLeave) {
        DiscardDecoder(slot, b);
        ACObjectLock lock(s.pictures);
        s.pictures.Flush();
    } else {
        int key_frame = 0;
        while (s.decoder && !b.pending.empty() && s.decoder->Drain(&key_frame))
            StorePicture(slot, b, key_frame);
        b.pending.clear();
        if (b.last_reverse) {
            ACObjectLock lock(s.pictures);
            s.pictures.CommitCurrent();
            s.pictures.ReverseSegment();
        }
        PicturesReady(s);
    }
    b.last_reverse = 0;
    // Nothing follows the end of the stream to commit it: it is committed
    // now, so that the presentation thread sees the slot has shown it all.
    if (StoreFrame(slot, b.timestamp, nullptr) && b.timestamp == kMarkerEndOfStream)
        CommitPictures(slot);
}

// Makes the current frame visible to the presentation thread and wakes it.
void ACMovieFilter::CommitPictures(int slot) {
    Slot& s = slots_[slot];
    ACObjectLock lock(s.pictures);
    if (!s.pictures.Current()) return;
    s.pictures.CommitCurrent();
    PicturesReady(s);
}

// Counts newly visible pictures and wakes the slot's presentation thread.
void ACMovieFilter::PicturesReady(Slot& s) {
    ++s.pictures_made;
    s.wake.Set();
}

void ACMovieFilter::DiscardDecoder(int slot, DecodeBuffers& b) {
    if (slots_[slot].decoder) slots_[slot].decoder->Flush();
    b.pending.clear();
}

void ACMovieFilter::DecodePacket(int slot, DecodeBuffers& b) {
    // Pictures larger than the output buffer, or without a size, cannot be decoded.
    if (b.width < 1 || b.height < 1 ||
        static_cast<int64_t>(b.width) * b.height * 3 / 2 > kPictureBytes)
        return;
    Slot& s = slots_[slot];
    if (!s.decoder && decoder_factory_) s.decoder = decoder_factory_(slot);
    if (!s.decoder) return;
    b.pending.push_back({b.timestamp, b.width, b.height, b.reverse});
    b.last_reverse = b.reverse;
    if (b.pending.size() > kMaxPending) b.pending.pop_front();  // packets that never gave a picture
    int key_frame = 0;
    s.decoder->SelectCodec(b.codec);
    if (s.decoder->Decode(slot, b.input.data(), b.length, &key_frame, b.width, b.height))
        StorePicture(slot, b, key_frame);
}

// The picture that came out belongs to a packet still waiting for one
// (see below); it is written straight from the decoder into the pool, at its own
// size (which fits the size the packet announced). In reverse play a key
// picture makes the group decoded before it visible, last picture first.
void ACMovieFilter::StorePicture(int slot, DecodeBuffers& b, int key_frame) {
    // Pictures come out in display order, which for a stream with
    // B-pictures is not the order of the packets: in forward play a picture
    // takes the earliest time still waiting. (Reverse play keeps the packet
    // order: its times count down within a group and up across groups.)
    auto taken = b.pending.begin();
    for (auto it = b.pending.begin(); it != b.pending.end(); ++it)
        if (!it->reverse && !taken->reverse && it->timestamp < taken->timestamp) taken = it;
    const PendingPacket packet = *taken;
    b.pending.erase(taken);
    if (!StoreFrame(slot, packet.timestamp, slots_[slot].decoder.get())) return;
    if (!packet.reverse) {
        // Forward play has no group to hold back: the picture is visible at
        // once rather than when the next one is decoded.
        CommitPictures(slot);
    } else if (key_frame) {
        ACObjectLock lock(slots_[slot].pictures);
        slots_[slot].pictures.ReverseSegment();
        PicturesReady(slots_[slot]);
    }
}

// Commits the current frame and fills a free one with the decoder's held
// picture (or, without a decoder, a marker); waits for a free frame unless
// stopped or flushed meanwhile. The committed frame wakes the presentation
// thread.
bool ACMovieFilter::StoreFrame(int slot, int64_t timestamp, const ACSlotDecoder* picture) {
    Slot& s = slots_[slot];
    const int width = picture ? picture->PictureWidth() : 0;
    const int height = picture ? picture->PictureHeight() : 0;
    const int size = width * height * 3 / 2;
    for (;;) {
        {
            ACObjectLock lock(s.pictures);
            const bool committed = s.pictures.Current() != nullptr;
            s.pictures.CommitCurrent();
            if (committed) PicturesReady(s);
            ACMovieFrame* frame = nullptr;
            if (s.pictures.TakeFreeFrame(size, &frame)) {
                frame->timestamp = timestamp;
                frame->length = size;
                frame->width = width;
                frame->height = height;
                if (size > 0) picture->CopyPicture(frame->payload);
                return true;
            }
        }
        s.frame_freed.Wait(kIdleWaitMs);
        if (stop_ || s.flush_request) return false;
    }
}

// ---------------------------------------------------------------------------
// Presentation thread

void ACMovieFilter::PlayMovie(int slot) {
    Presenter p;
    Slot& s = slots_[slot];
    while (!stop_) {
        p.seen_control = control_changes_;
        p.seen_clock = clock_moves_;
        p.seen_pictures = s.pictures_made;
        AcknowledgeFlush(slot, p);
        RedrawIfAsked(slot, p);
        if (ShowFrozen(slot, p)) continue;
        if (PaceCurrent(slot, p)) continue;
        if (!TakeNextPicture(slot, p)) ShowWithoutPicture(slot, p);
    }
}

// The presentation thread's sleeps: `ms` at most, ended early by a flush,
// the stop, a freeze or step-mode change, and by what `wake_on` names (the
// clock moving, a picture made ready), so that a slot does not sit out a
// sleep while the others move on. Changes are counted from the start of the
// pass: one made while the pass looked at the pictures is not slept through
// (an unfreeze just after the freeze was seen cost a whole repaint period).
void ACMovieFilter::PresenterWait(int slot, int ms, unsigned wake_on, const Presenter& p) {
    Slot& s = slots_[slot];
    const uint32_t control = p.seen_control;
    const uint32_t clock = p.seen_clock;
    const uint32_t pictures = p.seen_pictures;
    auto woken = [&] {
        return stop_ || s.flushed || s.redraw || control_changes_ != control ||
               ((wake_on & kWakeClock) && clock_moves_ != clock) ||
               ((wake_on & kWakePicture) && s.pictures_made != pictures);
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!woken()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        s.wake.Wait(left.count());
    }
}

// Second half of the flush handshake.
void ACMovieFilter::AcknowledgeFlush(int slot, Presenter& p) {
    Slot& s = slots_[slot];
    if (!s.flushed) return;
    s.flushed = 0;
    {
        ACObjectLock lock(s.pictures);
        s.pictures.Flush();
    }
    p.picture.reset();
    p.capacity = 0;
    p.have_picture = false;
    s.at_stream_end = 0;
    clock_timestamp_ = 0;
    s.shown_upto = kNone;
    s.recordings = clock_recordings_.load();
    p.current = 0;
    s.frame_freed.Set();
    s.flush_done.Set();
}

// The window's geometry changed: the picture on screen is drawn for it now,
// not at the next picture or repaint.
void ACMovieFilter::RedrawIfAsked(int slot, Presenter& p) {
    if (slots_[slot].redraw.exchange(0)) ShowCurrent(slot, p);
}

bool ACMovieFilter::ShowFrozen(int slot, Presenter& p) {
    const int freeze = freeze_;
    if (freeze == kFreezeNone) return false;
    // Paused at the clock, a slot behind it first takes the pictures the
    // clock has reached (markers wait for play to go on).
    const bool behind = freeze == kFreezeAtClock && BehindAtPause(slot, p);
    int64_t next = 0;
    if (behind && NextReady(slot, &next) && next > 0 && next <= clock_timestamp_) return false;
    p.last_shown = clock_->NowMs();
    if (p.current != 0) {
        ShowCurrent(slot, p);
    } else {
        ShowBlank(slot);
    }
    // A slot behind the clock looks again as soon as its next picture is decoded.
    PresenterWait(slot, kFrozenRepaintMs, behind ? kWakePicture : kWakeControl, p);
    return true;
}

// Paused at the clock, the slot shows a picture before the clock's (or
// none) in the recording the clock is in. Not while a step or a walk
// governs the pictures.
bool ACMovieFilter::BehindAtPause(int slot, const Presenter& p) const {
    const int64_t clock = clock_timestamp_;
    return !unpaced_ && !one_frame_ && !hold_to_clock_ && clock > 0 && p.current < clock &&
           slots_[slot].recordings == clock_recordings_;
}

// The time of the slot's next picture (or marker) the presentation thread
// may take; false when none is ready.
bool ACMovieFilter::NextReady(int slot, int64_t* timestamp) {
    ACMovieList& pool = slots_[slot].pictures;
    ACObjectLock lock(pool);
    const ACMovieFrame* head = pool.ReadyHead();
    if (!head || head == pool.SegmentMark()) return false;
    *timestamp = head->timestamp;
    return true;
}

// Keeps the picture on screen until the clock reaches the next one's time,
// so that every slot shows the picture of the clock's moment, whatever the
// speed or direction. True when the pass is over.
bool ACMovieFilter::PaceCurrent(int slot, Presenter& p) {
    if (unpaced_) return false;
    int64_t next = 0;
    if (!NextReady(slot, &next)) return false;  // nothing to take
    if (NextIsDue(slot, next, p)) return false;
    p.last_shown = clock_->NowMs();
    PresenterWait(slot, kBehindRepaintMs, kWakeClock, p);
    return true;
}

// A marker is taken at once. A picture is due once the clock has reached
// its time in the same recording; a slot still in the recording the clock
// has left takes what it has at once. Counts that stay apart (a marker the
// clock passed while the slot's copy was flushed) are made equal again.
bool ACMovieFilter::NextIsDue(int slot, int64_t next, Presenter& p) {
    if (next < 0) return true;
    if (one_frame_ || hold_to_clock_) {
        // Steps and walks to a picture go by the picture on screen: the
        // next one is taken once the clock has reached it (a walk holds
        // every picture that lies ahead of the clock).
        const int64_t clock = clock_timestamp_;
        return p.current <= 0 || clock >= p.current ||
               (!hold_to_clock_ && p.current - clock >= kBehindWindowMs);
    }
    Slot& s = slots_[slot];
    const uint32_t ours = s.recordings;
    const uint32_t clocks = clock_recordings_;
    if (ours == clocks) {
        p.apart_since = 0;
        return next <= clock_timestamp_;
    }
    const int64_t now = clock_->NowMs();
    if (p.apart_since == 0) p.apart_since = now;
    if (now - p.apart_since >= kRecordingsApartMs) {
        s.recordings = clocks;
        p.apart_since = 0;
        return next <= clock_timestamp_;
    }
    return static_cast<int32_t>(clocks - ours) > 0;
}

// Takes the next ready picture and shows it; false when none was ready.
// The frame's payload buffer and the one on screen change places.
bool ACMovieFilter::TakeNextPicture(int slot, Presenter& p) {
    Slot& s = slots_[slot];
    {
        ACObjectLock lock(s.pictures);
        ACMovieFrame* frame = s.pictures.TakeReadyFrame();
        // Pictures before the one to show from go back unseen.
        const int64_t from = show_from_;
        while (frame && frame->timestamp >= 0 && frame->timestamp < from)
            frame = s.pictures.TakeReadyFrame();
        s.frame_freed.Set();  // the frame shown before is free again
        if (!frame) {
            if (!s.pictures.HasFreeFrame()) s.pictures.Flush();
            return false;
        }
        // Pictures the clock has passed by more than a picture are not
        // shown: the slot goes on with the one before the latest that is
        // due, as every other slot does. (A picture late by less than its
        // interval, as a busy machine makes some, is still shown.)
        auto due = [&](const ACMovieFrame* f) {
            return f && f != s.pictures.SegmentMark() && f->timestamp >= 0 &&
                   NextIsDue(slot, f->timestamp, p);
        };
        while (!unpaced_ && !one_frame_ && !hold_to_clock_ && frame->timestamp >= 0) {
            const ACMovieFrame* next = s.pictures.ReadyHead();
            if (!due(next) || !due(next->next)) break;
            frame = s.pictures.TakeReadyFrame();
            ++s.dropped;
        }
        p.current = frame->timestamp;
        if (frame->length > 0) {
            std::swap(p.picture, frame->buffer);
            std::swap(p.capacity, frame->capacity);
            frame->payload = frame->buffer.get();
            frame->length = 0;
        }
        p.width = frame->width;
        p.height = frame->height;
    }
    p.last_shown = clock_->NowMs();
    if (p.current < 0) {  // a marker: the slot starts over
        s.at_stream_end = p.current == kMarkerEndOfStream ? 1 : 0;
        if (p.current == kMarkerNewRecording) s.shown_timestamp = 0;
        if (IsRecordingChange(p.current)) {
            ++s.recordings;
            s.shown_upto = kNone;
        }
        p.current = 0;
        return true;
    }
    s.at_stream_end = 0;
    s.shown_upto = p.current;
    p.have_picture = true;
    s.shown_timestamp = p.current;
    ShowMovie(slot, p.current, p.picture.get(), p.width, p.height);
    return true;
}

void ACMovieFilter::ShowWithoutPicture(int slot, Presenter& p) {
    const int64_t now = clock_->NowMs();
    if (one_frame_) {
        p.last_shown = now;
        ShowCurrent(slot, p);
    } else {
        if (p.last_shown == 0) p.last_shown = now;
        if (now - p.last_shown > kBlankAfterMs) {
            ShowBlank(slot);
            PresenterWait(slot, kBlankRepaintMs, kWakePicture, p);
        }
    }
    PresenterWait(slot, kIdleMs, kWakePicture, p);
}

void ACMovieFilter::ShowCurrent(int slot, const Presenter& p) {
    if (p.have_picture && p.current > 0)
        ShowMovie(slot, p.current, p.picture.get(), p.width, p.height);
}

void ACMovieFilter::ShowBlank(int slot) {
    if (slots_[slot].closed) {
        ShowMovieandText(slot, 0, blank_.data(), kBlankWidth, kBlankHeight, kClosedText);
    } else {
        ShowMovie(slot, 0, blank_.data(), kBlankWidth, kBlankHeight);
    }
}
