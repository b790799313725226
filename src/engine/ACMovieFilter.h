#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ShowModeConsumer.h"
#include "engine/ACFilterClock.h"
#include "engine/ACMediaList.h"
#include "engine/ACMovieList.h"
#include "engine/ACSlotDecoder.h"
#include "platform/Event.h"
#include "platform/MsSleep.h"

class ACSnapshotFilter;
class EngineSettings;
class ImplACVirtualMovie;
class ReaderRunEvents;
class VideoSink;

// Start-up parameters of the channel filter: the channel count and each
// slot's video window (null for none).
struct ACParam {
    static constexpr int kSlots = 12;
    int32_t channel_count = 0;
    VideoSink* windows[kSlots] = {};
};

// The video side of the engine for all twelve channel slots. Per slot: a
// packet queue fed by the readers (InputData), a decoding thread filling a
// picture pool, a presentation thread that shows each picture once the
// master clock (CurDTS) has reached the picture on screen, and a view.
//
// Locking: each queue and pool is guarded by its own object lock, held for
// one operation at a time; no thread holds two engine locks at once, and no
// lock is held while decoding or drawing. The flags below are atomics, each
// written by the thread named beside it.
class ACMovieFilter : public ACFilterClock, public ShowModeConsumer {
  public:
    static constexpr int kSlots = ACParam::kSlots;
    static constexpr int kInputBytes = 3'110'400;    // longest packet decoded; longer ones are cut
    static constexpr int kPictureBytes = 4'147'200;  // largest picture (1920 x 1080 x 2)
    static constexpr int kBlankWidth = 176;          // shown when a slot has nothing to show
    static constexpr int kBlankHeight = 144;
    static constexpr int kBlankBytes = kBlankWidth * kBlankHeight * 2;  // YUYV
    static constexpr char kClosedText[] = "Closed";

    // Reader run events: while none is set, packets are accepted and dropped.
    // Without a decoder factory, slots decode with the H.264 decoder. The
    // presentation threads time their decisions by `clock` (default: the
    // steady clock); a clock that a test moves must not start at 0.
    ACMovieFilter(ReaderRunEvents& runs, const EngineSettings* settings,
                  SlotDecoderFactory decoders = {}, const MsClock* clock = nullptr);
    ~ACMovieFilter() override;
    ACMovieFilter(const ACMovieFilter&) = delete;
    ACMovieFilter& operator=(const ACMovieFilter&) = delete;

    virtual int InitFilter(const ACParam* param);
    virtual int FinalFilter();
    virtual void SetFilter(ACSnapshotFilter* snapshot) { snapshot_ = snapshot; }  // any time
    // Queues a timestamp marker into every slot, retrying until stored.
    virtual int InputData(int64_t marker);
    // The same, giving up (0) once `give_up` says so while a full queue
    // refuses the marker: a reader that is told to quit stops retrying.
    int InputData(int64_t marker, const std::function<bool()>& give_up);
    // 0 when the slot's queue is full (retry); 1 when stored or dropped.
    virtual int InputData(int slot, uint32_t codec_id, int64_t timestamp, const uint8_t* data,
                          int length, int width, int height, uint32_t reverse);
    virtual int ShowMovie(int slot, int64_t timestamp, const uint8_t* picture, int width,
                          int height);
    virtual int ShowMovieandText(int slot, int64_t timestamp, const uint8_t* picture, int width,
                                 int height, const std::string& text);
    void CurDTS(int64_t timestamp, int wait_ms, int speed, bool reverse) override;
    void SetShowMode(int mode) override;

    // Discards everything queued and decoded; returns once both threads of
    // every slot have passed their flush points.
    void EmptyData();
    void PushFrame(int freeze) override;
    void OneFrame(int step) override;
    void HoldToClock(bool hold) override { hold_to_clock_ = hold; }
    bool PicturesBehind(int64_t timestamp) override;
    // The user closed (or reopened) the slot's window: its blank picture says "Closed".
    void SetSlotClosed(int slot, bool closed);
    // The slot's window changed its geometry: its picture is drawn again
    // at once (any thread; the windows call it through their redraw handler).
    void RequestRedraw(int slot);
    // Unpaced: every picture is shown as soon as it is decoded, whatever the
    // clock says (runs whose clock does not sleep; set before play starts).
    void SetUnpaced(bool unpaced) { unpaced_ = unpaced; }

    // For tests and diagnostics: a slot's queues and the clock state.
    ACMediaList& PacketQueue(int slot) { return slots_[slot].packets; }
    ACMovieList& PicturePool(int slot) { return slots_[slot].pictures; }
    int64_t ClockTimestamp() const { return clock_timestamp_; }
    // The timestamp of the last picture the slot showed (0: none yet); it
    // stays through a flush, so a step back knows where it came from.
    int64_t ShownTimestamp(int slot) const {
        return slot >= 0 && slot < kSlots ? slots_[slot].shown_timestamp.load() : 0;
    }
    // Pictures earlier than `timestamp` are decoded but not shown, until the
    // next flush: a seek that lands on the key frame before the picture to
    // go on from shows that picture first.
    void ShowFrom(int64_t timestamp) { show_from_ = timestamp; }
    bool IsRunning() const { return running_; }
    // Every slot's presentation thread has taken the end-of-stream marker
    // and nothing after it (cleared by any later picture, marker or flush).
    bool AllAtStreamEnd() const;
    // Pictures a slot passed over because the clock was already at a later one.
    uint32_t DroppedPictures(int slot) const { return slots_[slot].dropped; }

  private:
    static constexpr int64_t kNone = INT64_MIN;
    struct Slot {
        ImplACVirtualMovie* view = nullptr;
        VideoSink* window = nullptr;  // the view's window, set and cleared by the main thread
        std::unique_ptr<ACSlotDecoder> decoder;  // used by the decoding thread only
        ACMediaList packets;
        ACMovieList pictures;
        std::thread decoding;
        std::thread presentation;
        Event flush_done{Event::Reset::Auto};
        Event work{Event::Reset::Auto};  // a packet, a flush or the stop for the decoding thread
        Event frame_freed{Event::Reset::Auto};  // the presentation thread gave a frame back
        // Wakes the presentation thread from its waits: a picture, the
        // clock, a flush, a freeze or the stop (see PresenterWait).
        Event wake{Event::Reset::Auto};
        std::atomic<uint32_t> pictures_made{0};  // counted by the decoding thread
        std::atomic<uint32_t> dropped{0};        // counted by the presentation thread
        // Latest picture time given (reader thread) and shown (presentation
        // thread) since the last flush or change of recording; kNone: none.
        std::atomic<int64_t> fed_upto{kNone};
        std::atomic<int64_t> shown_upto{kNone};
        // Changes of recording the slot's presentation thread has taken, to
        // compare with those the clock has passed (clock_recordings_).
        std::atomic<uint32_t> recordings{0};
        std::atomic<int> at_stream_end{0};       // set and cleared by the presentation thread
        std::atomic<int> flush_request{0};       // set by EmptyData, cleared by the decoding thread
        std::atomic<int> flushed{
            0};  // set by the decoding thread, cleared by the presentation thread
        std::atomic<int> closed{0};  // set by the main thread
        std::atomic<int> redraw{0};  // set by RequestRedraw, cleared by the presentation thread
        std::atomic<int64_t> shown_timestamp{0};  // set by the presentation thread
    };
    struct PendingPacket;
    struct DecodeBuffers;
    struct Presenter;

    // What ends a presentation thread's wait before its time is up, besides
    // a flush and the stop.
    enum WakeOn : unsigned { kWakeControl = 0, kWakeClock = 1, kWakePicture = 2 };

    static void WakeDecoder(Slot& slot);
    void WakePresenters();
    void PresenterWait(int slot, int ms, unsigned wake_on, const Presenter& p);
    void DecodeLoop(int slot);
    void HandleFlushRequest(int slot, DecodeBuffers& b);
    bool TakePacket(int slot, DecodeBuffers& b);
    void HandleMarker(int slot, DecodeBuffers& b);
    void DiscardDecoder(int slot, DecodeBuffers& b);
    void DecodePacket(int slot, DecodeBuffers& b);
    void StorePicture(int slot, DecodeBuffers& b, int key_frame);
    void CommitPictures(int slot);
    static void PicturesReady(Slot& s);
    bool StoreFrame(int slot, int64_t timestamp, const ACSlotDecoder* picture);

    void PlayMovie(int slot);
    void AcknowledgeFlush(int slot, Presenter& p);
    void RedrawIfAsked(int slot, Presenter& p);
    bool ShowFrozen(int slot, Presenter& p);
    bool BehindAtPause(int slot, const Presenter& p) const;
    bool NextReady(int slot, int64_t* timestamp);
    bool PaceCurrent(int slot, Presenter& p);
    bool NextIsDue(int slot, int64_t next, Presenter& p);
    bool TakeNextPicture(int slot, Presenter& p);
    void ShowWithoutPicture(int slot, Presenter& p);
    void ShowCurrent(int slot, const Presenter& p);
    void ShowBlank(int slot);
    void OfferSnapshot(int slot, const uint8_t* picture, int width, int height);

    ReaderRunEvents& runs_;
    const EngineSettings* settings_;
    SlotDecoderFactory decoder_factory_;
    SteadyMsClock steady_clock_;
    const MsClock* clock_;
    std::array<Slot, kSlots> slots_;
    std::atomic<int> stop_{0};  // set by FinalFilter
    std::atomic<bool> running_{false};
    // One flush at a time: the owner's thread and a reader thread may both
    // flush, and each waits for its own acknowledgement of every slot.
    std::mutex flush_mutex_;
    std::atomic<bool> unpaced_{false};
    std::atomic<int> one_frame_{0};             // set by the clock thread
    std::atomic<bool> hold_to_clock_{false};    // set by the clock thread
    std::atomic<uint32_t> clock_moves_{0};      // counted by the clock thread (CurDTS)
    std::atomic<uint32_t> control_changes_{0};  // freeze and step-mode changes
    std::atomic<int64_t> clock_timestamp_{0};   // set by the clock, cleared by presentation threads
    std::atomic<uint32_t> clock_recordings_{0};  // changes of recording the clock passed
    std::atomic<int64_t> show_from_{0};         // set by ShowFrom, cleared by EmptyData
    std::atomic<int> clock_wait_{-1};           // the clock's last values, set by the clock thread
    std::atomic<int> clock_speed_{16};
    std::atomic<bool> clock_reverse_{false};
    std::atomic<int> freeze_{kFreezeNone};  // how the pictures stand (PushFrame)
    int channel_count_ = -1;
    std::atomic<int> show_mode_{0};
    std::atomic<ACSnapshotFilter*> snapshot_{nullptr};  // set by the main thread
    const std::vector<uint8_t> blank_;
    const std::vector<uint8_t> blank_yuv420_;  // the blank picture as a snapshot reads it
};
