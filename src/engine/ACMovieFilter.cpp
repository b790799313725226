#include "engine/ACMovieFilter.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "engine/ACH264Decoder.h"
#include "engine/ACSnapshotFilter.h"
#include "engine/ImplACVirtualMovie.h"
#include "engine/ReaderRunEvents.h"
#include "engine/TimestampMarkers.h"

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
constexpr int kRetryMs = 2;  // full queue: the marker producer waits this long
// An idle decoding thread waits for a packet, a free frame, a flush or the
// stop, each of which wakes it; the time-out only bounds the wait.
constexpr int kIdleWaitMs = 100;
constexpr int kFinalWaitMs = 100;      // FinalFilter: let the threads see the stop flag
constexpr int kFrozenRepaintMs = 200;  // a frozen slot repaints this often
constexpr int kBehindWindowMs = 200;   // clock behind the picture by less: repaint and wait
constexpr int kBehindRepaintMs = 50;
constexpr int kBlankAfterMs = 4000;  // without pictures this long, a slot shows the blank picture
constexpr int kBlankRepaintMs = 100;
constexpr int kIdleMs = 10;  // nothing to show: poll this often
constexpr int kNormalSpeed = 16;
// Packets that may wait for their picture: the decoder's pipeline depth and
// then some; beyond it the oldest are taken as lost.
constexpr size_t kMaxPending = 16;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A slot's decoder: H.264 through libavcodec.
class H264SlotDecoder : public ACSlotDecoder {
  public:
    // The decoder sets the key-frame flag only when a picture comes out.
    uint8_t* Decode(int slot, const uint8_t* data, int length, int* key_frame, int width,
                    int height, uint8_t* output) override {
        int key = kNoPicture;
        decoder_.Decode(slot, data, length, &key, width, height, output);
        *key_frame = key == kNoPicture ? 0 : key;
        return key == kNoPicture ? nullptr : output;
    }
    uint8_t* Drain(int* key_frame, uint8_t* output) override {
        return decoder_.Drain(key_frame, output);
    }
    void Flush() override { decoder_.Flush(); }

  private:
    static constexpr int kNoPicture = -1;
    ACH264Decoder decoder_;
};

SlotDecoderFactory H264Decoders() {
    return [] { return std::make_unique<H264SlotDecoder>(); };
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
    std::vector<uint8_t> output = std::vector<uint8_t>(kPictureBytes);
    int length = 0;
    int64_t timestamp = 0;
    int width = 0;
    int height = 0;
    uint32_t reverse = 0;
};

// The presentation thread's state.
struct ACMovieFilter::Presenter {
    std::vector<uint8_t> picture = std::vector<uint8_t>(kPictureBytes);
    int64_t current = 0;   // timestamp of the picture on screen (0: none)
    int64_t previous = 0;  // timestamp of the one before it
    bool have_picture = false;
    int width = 0;
    int height = 0;
    int64_t last_decision = NowMs();  // tick of the last timing decision
    int64_t last_shown = 0;           // tick of the last shown picture (0: never)
};

ACMovieFilter::ACMovieFilter(ReaderRunEvents& runs, const EngineSettings* settings,
                             SlotDecoderFactory decoders)
    : runs_(runs),
      settings_(settings),
      decoder_factory_(decoders ? std::move(decoders) : H264Decoders()),
      blank_(BlackYuyv(kBlankBytes)) {}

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
        stop_ = 1;
        for (Slot& slot : slots_) WakeDecoder(slot);
        SleepMs(kFinalWaitMs);
        for (Slot& slot : slots_) {
            if (slot.decoding.joinable()) slot.decoding.join();
            if (slot.presentation.joinable()) slot.presentation.join();
        }
        running_ = false;
    }
    for (Slot& slot : slots_) {
        if (slot.view) slot.view->Close();
        delete slot.view;
        slot.view = nullptr;
        slot.decoder.reset();
    }
    return 1;
}

int ACMovieFilter::InputData(int slot, uint32_t codec_id, int64_t timestamp, const uint8_t* data,
                             int length, int width, int height, uint32_t reverse) {
    if (slot < 0 || slot >= kSlots) return 1;
    ACMediaList& queue = slots_[slot].packets;
    ACObjectLock lock(queue);
    if (!runs_.AnySet()) return 1;
    const int stored = queue.PutPacket(codec_id, timestamp, data, length, width, height, reverse);
    if (stored) slots_[slot].work.Set();
    return stored;
}

int ACMovieFilter::InputData(int64_t marker) {
    for (Slot& slot : slots_) {
        for (;;) {
            int stored;
            {
                ACObjectLock lock(slot.packets);
                stored = slot.packets.PutPacket(0, marker, nullptr, 0, 0, 0, 0);
            }
            slot.work.Set();
            SleepMs(kRetryMs);
            if (stored) break;
        }
    }
    return 1;
}

void ACMovieFilter::WakeDecoder(Slot& slot) {
    slot.work.Set();
    slot.frame_freed.Set();
}

void ACMovieFilter::EmptyData() {
    std::lock_guard flushing(flush_mutex_);
    for (Slot& slot : slots_) {
        slot.flush_request = 1;
        WakeDecoder(slot);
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

void ACMovieFilter::CurDTS(int64_t timestamp, int wait_ms, int speed, bool reverse) {
    clock_timestamp_ = timestamp;
    clock_wait_ = wait_ms;
    clock_speed_ = speed;
    clock_reverse_ = reverse;
}

void ACMovieFilter::PushFrame(int freeze) {
    if (freeze) {
        freeze_.Set();
    } else {
        freeze_.Reset();
    }
}

void ACMovieFilter::OneFrame(int step) {
    one_frame_ = step ? 1 : 0;
}

void ACMovieFilter::SetSlotClosed(int slot, bool closed) {
    if (slot >= 0 && slot < kSlots) slots_[slot].closed = closed ? 1 : 0;
}

void ACMovieFilter::SetShowMode(int mode) {
    show_mode_ = mode;
    for (Slot& slot : slots_)
        if (slot.view) slot.view->SetShowMode(mode);
}

int ACMovieFilter::ShowMovie(int slot, int64_t timestamp, const uint8_t* picture, int width,
                             int height) {
    if (ACSnapshotFilter* snapshot = snapshot_) {
        ACObjectLock lock(*snapshot);
        snapshot->OfferFrame(slot, picture, width, height);
    }
    ImplACVirtualMovie* view = slots_[slot].view;
    if (!view) return 0;
    // The blank picture is the only one that is already YUYV.
    const auto layout = picture == blank_.data() ? ImplACVirtualMovie::Layout::Yuyv
                                                 : ImplACVirtualMovie::Layout::Yuv420;
    return view->ShowFrame(picture, timestamp, width, height, slot, layout);
}

int ACMovieFilter::ShowMovieandText(int slot, int64_t timestamp, const uint8_t* picture, int width,
                                    int height, const std::string& text) {
    if (ACSnapshotFilter* snapshot = snapshot_) {
        ACObjectLock lock(*snapshot);
        snapshot->OfferFrame(slot, picture, width, height);
    }
    ImplACVirtualMovie* view = slots_[slot].view;
    return view ? view->ShowFrameText(picture, width, height, slot, text) : 0;
}

// ---------------------------------------------------------------------------
// Decoding thread

void ACMovieFilter::DecodeLoop(int slot) {
    DecodeBuffers buffers;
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
}

bool ACMovieFilter::TakePacket(int slot, DecodeBuffers& b) {
    ACMediaList& queue = slots_[slot].packets;
    ACObjectLock lock(queue);
    const ACMediaPacket* packet = queue.Front();
    if (!packet) return false;
    b.length = std::min(packet->length, kInputBytes);
    if (b.length > 0) std::memcpy(b.input.data(), packet->data.get(), b.length);
    b.timestamp = packet->timestamp;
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
        while (s.decoder && !b.pending.empty() && s.decoder->Drain(&key_frame, b.output.data()))
            StorePicture(slot, b, key_frame);
        b.pending.clear();
        if (b.last_reverse) {
            ACObjectLock lock(s.pictures);
            s.pictures.CommitCurrent();
            s.pictures.ReverseSegment();
        }
    }
    b.last_reverse = 0;
    StoreFrame(slot, b.timestamp, nullptr, 0, 0);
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
    if (!s.decoder && decoder_factory_) s.decoder = decoder_factory_();
    if (!s.decoder) return;
    b.pending.push_back({b.timestamp, b.width, b.height, b.reverse});
    b.last_reverse = b.reverse;
    if (b.pending.size() > kMaxPending) b.pending.pop_front();  // packets that never gave a picture
    int key_frame = 0;
    if (s.decoder->Decode(slot, b.input.data(), b.length, &key_frame, b.width, b.height,
                          b.output.data()))
        StorePicture(slot, b, key_frame);
}

// The picture that came out belongs to the oldest packet still waiting for
// one. In reverse play a key picture makes the group decoded before it
// visible, last picture first.
void ACMovieFilter::StorePicture(int slot, DecodeBuffers& b, int key_frame) {
    const PendingPacket packet = b.pending.front();
    b.pending.pop_front();
    if (!StoreFrame(slot, packet.timestamp, b.output.data(), packet.width, packet.height)) return;
    if (key_frame && packet.reverse) {
        ACObjectLock lock(slots_[slot].pictures);
        slots_[slot].pictures.ReverseSegment();
    }
}

// Commits the current frame and fills a free one with this picture (or
// marker); waits for a free frame unless stopped or flushed meanwhile.
bool ACMovieFilter::StoreFrame(int slot, int64_t timestamp, const uint8_t* data, int width,
                               int height) {
    Slot& s = slots_[slot];
    const int size = width * height * 3 / 2;
    for (;;) {
        {
            ACObjectLock lock(s.pictures);
            s.pictures.CommitCurrent();
            ACMovieFrame* frame = nullptr;
            if (s.pictures.TakeFreeFrame(size, &frame)) {
                frame->timestamp = timestamp;
                frame->length = size;
                frame->width = width;
                frame->height = height;
                if (size > 0) std::memcpy(frame->payload, data, size);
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
    while (!stop_) {
        AcknowledgeFlush(slot, p);
        if (ShowFrozen(slot, p)) continue;
        if (PaceCurrent(slot, p)) continue;
        if (!TakeNextPicture(slot, p)) ShowWithoutPicture(slot, p);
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
    std::memset(p.picture.data(), 0, p.picture.size());
    p.have_picture = false;
    clock_timestamp_ = 0;
    p.current = 0;
    s.frame_freed.Set();
    s.flush_done.Set();
}

bool ACMovieFilter::ShowFrozen(int slot, Presenter& p) {
    if (!freeze_.IsSet()) return false;
    p.last_shown = NowMs();
    if (p.current != 0) {
        ShowCurrent(slot, p);
    } else {
        ShowBlank(slot);
    }
    SleepMs(kFrozenRepaintMs);
    return true;
}

// Keeps the picture on screen while it is not yet time for the next one.
// True when the pass is over.
bool ACMovieFilter::PaceCurrent(int slot, Presenter& p) {
    if (p.current <= 0 || p.previous < 0) return false;
    const int wait = clock_wait_;
    int64_t interval = p.current == p.previous ? wait : std::llabs(p.current - p.previous);
    interval = std::min<int64_t>(interval, wait);
    p.previous = p.current;
    const int64_t now = NowMs();
    if (!unpaced_ && now - p.last_decision < interval / 2 && !one_frame_ &&
        clock_speed_ == kNormalSpeed && !clock_reverse_) {
        ShowCurrent(slot, p);
        SleepMs(static_cast<int>(interval / 2));
        return true;
    }
    const int64_t clock = clock_timestamp_;
    if (clock < p.current && p.current - clock < kBehindWindowMs) {
        p.last_shown = now;
        ShowCurrent(slot, p);
        SleepMs(kBehindRepaintMs);
        return true;
    }
    p.last_decision = now;
    return false;
}

// Takes the next ready picture and shows it; false when none was ready.
bool ACMovieFilter::TakeNextPicture(int slot, Presenter& p) {
    Slot& s = slots_[slot];
    {
        ACObjectLock lock(s.pictures);
        ACMovieFrame* frame = s.pictures.TakeReadyFrame();
        s.frame_freed.Set();  // the frame shown before is free again
        if (!frame) {
            if (!s.pictures.HasFreeFrame()) s.pictures.Flush();
            return false;
        }
        p.current = frame->timestamp;
        if (frame->length > 0) std::memcpy(p.picture.data(), frame->payload, frame->length);
        frame->FreePayload();
        p.width = frame->width;
        p.height = frame->height;
    }
    p.last_shown = NowMs();
    if (p.current < 0) {  // a marker: the slot starts over
        p.current = 0;
        clock_timestamp_ = 0;
        return true;
    }
    p.have_picture = true;
    ShowMovie(slot, p.current, p.picture.data(), p.width, p.height);
    return true;
}

void ACMovieFilter::ShowWithoutPicture(int slot, Presenter& p) {
    const int64_t now = NowMs();
    if (one_frame_) {
        p.last_shown = now;
        ShowCurrent(slot, p);
    } else {
        if (p.last_shown == 0) p.last_shown = now;
        if (now - p.last_shown > kBlankAfterMs) {
            ShowBlank(slot);
            SleepMs(kBlankRepaintMs);
        }
    }
    SleepMs(kIdleMs);
}

void ACMovieFilter::ShowCurrent(int slot, const Presenter& p) {
    if (p.have_picture && p.current > 0)
        ShowMovie(slot, p.current, p.picture.data(), p.width, p.height);
}

void ACMovieFilter::ShowBlank(int slot) {
    if (slots_[slot].closed) {
        ShowMovieandText(slot, 0, blank_.data(), kBlankWidth, kBlankHeight, kClosedText);
    } else {
        ShowMovie(slot, 0, blank_.data(), kBlankWidth, kBlankHeight);
    }
}
