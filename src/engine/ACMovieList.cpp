/*
 * Recycles a fixed array of frames by relinking pointers: free, current, ready, shown, then free
 * again. A filled frame reaches the consumer only after CommitCurrent, which TakeFreeFrame also
 * runs first. The segment mark holds back a group whose order ReverseSegment may still change.
 */
#include "engine/ACMovieList.h"

ACMovieList::ACMovieList() {
    Flush();
}

int ACMovieList::TakeFreeFrame(int32_t size, ACMovieFrame** frame) {
    // Runs even when no frame is free, so a call that returns 0 leaves no current frame.
    CommitCurrent();
    *frame = nullptr;
    if (!free_) return 0;
    ACMovieFrame* f = free_;
    free_ = f->next;
    f->next = nullptr;
    if (size < 0) size = 0;
    if (!f->buffer || f->capacity != size) {
        f->buffer.reset(new uint8_t[size > 0 ? size : 1]);
        f->capacity = size;
    }
    f->payload = f->buffer.get();
    f->length = size;
    f->timestamp = 0;
    f->width = f->height = 0;
    current_ = f;
    *frame = f;
    return 1;
}

void ACMovieList::CommitCurrent() {
    if (!current_) return;
    current_->next = nullptr;
    if (ready_tail_)
        ready_tail_->next = current_;
    else
        ready_head_ = current_;
    ready_tail_ = current_;
    current_ = nullptr;
}

ACMovieFrame* ACMovieList::TakeReadyFrame() {
    if (shown_) {
        // The previous frame is released even when null is returned, so the consumer must finish
        // with it before calling.
        PushFree(shown_);
        shown_ = nullptr;
    }
    if (!ready_head_ || ready_head_ == mark_) return nullptr;
    shown_ = ready_head_;
    ready_head_ = shown_->next;
    if (!ready_head_) ready_tail_ = nullptr;
    shown_->next = nullptr;
    return shown_;
}

void ACMovieList::ReverseSegment() {
    if (mark_ && mark_->next) {
        ACMovieFrame* before = nullptr;  // predecessor of the mark in the ready list
        ACMovieFrame* f = ready_head_;
        while (f && f != mark_) {
            before = f;
            f = f->next;
        }
        if (f == mark_) {
            ACMovieFrame* reversed = nullptr;
            for (ACMovieFrame* node = mark_; node;) {
                ACMovieFrame* next = node->next;
                node->next = reversed;
                reversed = node;
                node = next;
            }
            // With A B C D ready and the mark on B, the list becomes A D C B, with B as tail.
            if (before)
                before->next = reversed;
            else
                ready_head_ = reversed;
            ready_tail_ = mark_;
        }
    }
    // Without a current frame this clears the mark, which lets TakeReadyFrame drain the whole
    // list.
    mark_ = current_;
}

void ACMovieList::Flush() {
    // Frames held as current or shown are reclaimed too, so pointers to them become stale.
    ready_head_ = ready_tail_ = current_ = shown_ = mark_ = nullptr;
    for (int i = 0; i < kFrames; ++i) {
        ACMovieFrame& f = frames_[i];
        f.length = 0;
        f.next = i + 1 < kFrames ? &frames_[i + 1] : nullptr;
    }
    free_ = &frames_[0];
}

int ACMovieList::ReadyCount() const {
    int n = 0;
    for (ACMovieFrame* f = ready_head_; f; f = f->next) ++n;
    return n;
}

void ACMovieList::PushFree(ACMovieFrame* frame) {
    frame->next = free_;
    free_ = frame;
}
