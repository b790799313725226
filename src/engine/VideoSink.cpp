/*
 * Works out where a picture goes in a window and which part of it is shown, and implements a sink
 * that records what it is given. Placement is plain arithmetic on a geometry snapshot: first the
 * target rectangle, then the zoom crop. The recording sink keeps a log of presented images and the
 * last image under one mutex, and wakes threads waiting for a number of images.
 */
#include "engine/VideoSink.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
int EvenDown(int value) {
    return value & ~1;
}
}  // namespace

double ClampZoom(double zoom) {
    return std::clamp(zoom, PictureGeometry::kMinZoom, PictureGeometry::kMaxZoom);
}

// Keeps the visible part inside the picture: at zoom 2 it spans half the side, so the centre stays
// within 0.25 to 0.75.
double ClampCentre(double centre, double zoom) {
    const double half = 0.5 / ClampZoom(zoom);
    return std::clamp(centre, half, 1.0 - half);
}

PicturePlacement PlacePicture(const PictureGeometry& g, int width, int height) {
    PicturePlacement p;
    const int cw = g.client.width, ch = g.client.height;
    // Nothing to show or nowhere to show it: the placement keeps its default values.
    if (width < 1 || height < 1 || cw < 1 || ch < 1) return p;
    if (g.keep_aspect) {
        // The side that fills the window decides; the other follows the
        // picture's proportions, rounded to the nearest pixel.
        if (int64_t(cw) * height > int64_t(ch) * width) {
            // Cross-multiplying in 64 bits compares the proportions without rounding or overflow.
            // A 1920x1080 picture in an 800x600 window takes the other branch: 800x450, centred at
            // y = 75.
            p.height = ch;
            p.width = std::max(2, EvenDown(int(std::lround(double(ch) * width / height))));
        } else {
            p.width = std::max(2, EvenDown(cw));
            p.height = std::max(1, int(std::lround(double(p.width) * height / width)));
        }
        p.width = std::min(p.width, std::max(2, EvenDown(cw)));
        p.height = std::min(p.height, ch);
        p.x = (cw - p.width) / 2;
        p.y = (ch - p.height) / 2;
    } else {
        p.width = cw;
        p.height = ch;
    }
    const double zoom = ClampZoom(g.zoom);
    if (zoom <= PictureGeometry::kMinZoom) {
        p.crop_width = width;
        p.crop_height = height;
        return p;
    }
    // 1920x1080 at zoom 2 shows 960x540. With centre 0.5 the crop starts at (480, 270); a centre_x
    // of 0.9 is limited to 0.75, which gives crop_x 960, the right edge.
    p.crop_width = std::clamp(EvenDown(int(width / zoom)), std::min(2, width), width);
    p.crop_height = std::clamp(EvenDown(int(height / zoom)), std::min(2, height), height);
    const double left = ClampCentre(g.centre_x, zoom) * width - p.crop_width / 2.0;
    const double top = ClampCentre(g.centre_y, zoom) * height - p.crop_height / 2.0;
    // Rounding down to even keeps the origin on a chroma sample and can only move it further
    // inside.
    p.crop_x = EvenDown(std::clamp(int(std::lround(left)), 0, width - p.crop_width));
    p.crop_y = EvenDown(std::clamp(int(std::lround(top)), 0, height - p.crop_height));
    return p;
}

void VideoSink::SetRedrawHandler(std::function<void()> handler) {
    std::lock_guard lock(redraw_mutex_);
    redraw_ = std::move(handler);
}

void VideoSink::RequestRedraw() {
    std::lock_guard lock(redraw_mutex_);
    // The handler runs with the mutex held, so replacing it waits for a running call to finish.
    if (redraw_) redraw_();
}

ClientSize RecordingVideoSink::GetClientSize() const {
    std::lock_guard lock(mutex_);
    return size_;
}

PictureGeometry RecordingVideoSink::GetGeometry() const {
    std::lock_guard lock(mutex_);
    PictureGeometry g = geometry_;
    // The client size comes from SetClientSize; the one passed inside a geometry is ignored.
    g.client = size_;
    return g;
}

void RecordingVideoSink::SetGeometry(const PictureGeometry& geometry) {
    std::lock_guard lock(mutex_);
    geometry_ = geometry;
}

void RecordingVideoSink::Present(VideoImage image) {
    std::lock_guard lock(mutex_);
    // The record copies its fields before the image is moved away.
    records_.push_back({image.width, image.height, image.timestamp, image.text});
    last_ = std::move(image);
    cv_.notify_all();
}

void RecordingVideoSink::SetClientSize(ClientSize size) {
    std::lock_guard lock(mutex_);
    size_ = size;
}

VideoImage RecordingVideoSink::LastImage() const {
    std::lock_guard lock(mutex_);
    return last_;
}

std::vector<RecordingVideoSink::Record> RecordingVideoSink::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

size_t RecordingVideoSink::Count() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

void RecordingVideoSink::Clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
    last_ = VideoImage{};
}

// False means the timeout passed first. Clear() restarts the count, so images presented before it
// no longer help.
bool RecordingVideoSink::WaitForCount(size_t count, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                        [&] { return records_.size() >= count; });
}
