#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/ACObject.h"

// One decoded picture (planar YUV 4:2:0: Y of width x height bytes, then U,
// then V of width/2 x height/2 each) or a marker (length 0).
struct ACMovieFrame {
    int64_t timestamp = 0;  // ms, or a timestamp marker
    int32_t length = 0;     // width x height x 3 / 2 for a picture, 0 for a marker
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* payload = nullptr;  // buffer_ of `capacity` bytes, or null
    ACMovieFrame* next = nullptr;

    std::unique_ptr<uint8_t[]> buffer;  // owns payload
    int32_t capacity = 0;
};

// Pool of decoded pictures of one channel between its decoding thread
// (producer: TakeFreeFrame, CommitCurrent, ReverseSegment) and its presentation
// thread (consumer: TakeReadyFrame). Callers hold the object lock around every
// operation; the operations take no lock themselves.
class ACMovieList : public virtual ACObject {
  public:
    // Pool size: bounds how far decoding may run ahead of presentation.
    static constexpr int kFrames = 35;

    ACMovieList();
    ~ACMovieList() override = default;

    // Commits the current frame, then takes the first free frame as the new
    // current one with a payload buffer of exactly `size` bytes (reallocated
    // only when the size differs or there is none). Returns 1 with *frame set,
    // or 0 with *frame null when no frame is free.
    int TakeFreeFrame(int32_t size, ACMovieFrame** frame);
    // Appends the current frame, if any, to the ready list.
    void CommitCurrent();
    // Returns the shown frame to the free list, then takes the oldest ready
    // frame as the new shown frame unless the list is empty or its head is the
    // segment mark. Returns the shown frame or null.
    ACMovieFrame* TakeReadyFrame();
    // Reverse playback, after each decoded picture: reverses the ready frames
    // from the segment mark to the tail in place, then marks the current frame.
    void ReverseSegment();
    // Returns every frame to the free list in array order. Their payload
    // buffers stay for reuse: a flush on every seek would otherwise free and
    // fault in again up to a pool of full-size pictures per slot.
    void Flush();

    bool HasFreeFrame() const { return free_ != nullptr; }
    ACMovieFrame* ReadyHead() const { return ready_head_; }
    ACMovieFrame* Current() const { return current_; }
    ACMovieFrame* SegmentMark() const { return mark_; }
    int ReadyCount() const;

  private:
    void PushFree(ACMovieFrame* frame);

    // All guarded by the object lock.
    ACMovieFrame* ready_head_ = nullptr;  // decoded and committed, oldest first
    ACMovieFrame* ready_tail_ = nullptr;
    ACMovieFrame* current_ = nullptr;  // being filled by the decoding thread
    ACMovieFrame* shown_ = nullptr;    // taken last by the presentation thread
    ACMovieFrame* free_ = nullptr;
    ACMovieFrame* mark_ = nullptr;  // first frame of the group still being decoded
    std::array<ACMovieFrame, kFrames> frames_;
};
