#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct ClientSize {
    int width = 0;
    int height = 0;
    bool operator==(const ClientSize&) const = default;
};

// A finished picture for a video window: 32-bit pixels in memory order blue,
// green, red, alpha (255), rows top-down, `stride` bytes apart. It was made
// for a window of `client` size and goes at (x, y) in it; the rest of the
// window (the bars of a picture that keeps its aspect ratio) is black. A
// stretched picture covers the whole window. A non-empty `text` is drawn
// over the window by the window in bold "Arial" twice the window's normal
// text height, centred or at the top-left corner.
struct VideoImage {
    enum class TextPlace { Centre, TopLeft };

    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;
    int x = 0;
    int y = 0;
    ClientSize client;
    int64_t timestamp = 0;  // of the picture drawn (ms)
    bool blank = false;     // the channel filter's blank picture, not a decoded one
    int source_width = 0;   // of the picture the image was made from
    int source_height = 0;
    std::string text;
    TextPlace text_place = TextPlace::Centre;

    // Image pixel (px, py), in the image's own coordinates.
    const uint8_t* Pixel(int px, int py) const { return pixels.data() + py * stride + px * 4; }
};

// How a window wants its pictures drawn: its client size; the picture's
// aspect ratio kept (letterboxed inside the window) or the picture
// stretched over the window; and a digital zoom, the part of the picture
// shown: `zoom` times magnified (1: the whole picture) around the picture
// point (centre_x, centre_y), in fractions of the picture's width and
// height as it appears in the window (after any mirroring).
struct PictureGeometry {
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 8.0;

    ClientSize client;
    bool keep_aspect = false;
    double zoom = kMinZoom;
    double centre_x = 0.5;
    double centre_y = 0.5;
    bool operator==(const PictureGeometry&) const = default;
};

// Where a picture of `width` x `height` goes under a geometry: the window
// rectangle it fills, and the part of the picture shown there (in the
// picture as it appears in the window, before any mirroring). A picture
// that keeps its aspect ratio is centred with an even width (the scaler's
// fast paths need one); crops of a zoomed picture start on even pixels and
// have even sizes (4:2:0 chroma).
struct PicturePlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int crop_x = 0;
    int crop_y = 0;
    int crop_width = 0;
    int crop_height = 0;
};
PicturePlacement PlacePicture(const PictureGeometry& geometry, int width, int height);
// The zoom kept within its limits, and a centre that keeps the part shown
// inside the picture at that zoom.
double ClampZoom(double zoom);
double ClampCentre(double centre, double zoom);

// The video window as the presentation threads see it. The operations are
// called from presentation threads and must be thread-safe; Present hands
// the image over and returns at once (the window paints it on its own
// thread).
class VideoSink {
  public:
    virtual ~VideoSink() = default;
    virtual ClientSize GetClientSize() const = 0;
    // The client size, the picture stretched over it, no zoom, unless the
    // window says otherwise.
    virtual PictureGeometry GetGeometry() const { return {GetClientSize()}; }
    virtual void Present(VideoImage image) = 0;
    // A pixel buffer the window no longer needs, for a picture of `bytes`
    // (empty when it has none of about that size), so that pictures are
    // converted into memory already in use.
    virtual std::vector<uint8_t> RecycledPixels(size_t bytes) { return {}; }
    // False for a window that uses no pixels (headless counting): it is
    // then given images without pixels (size, timestamp, blank flag and
    // text only), and the pictures are not converted for it.
    virtual bool WantsPixels() const { return true; }
    // The picture presented last is shown again, unchanged. True when the
    // window still holds it and needs nothing more; false makes the caller
    // present the image again.
    virtual bool Repaint() { return false; }

    // The engine's way to draw the window's last picture again, set by the
    // channel filter while it runs: the window calls RequestRedraw when its
    // geometry changed, so a paused picture follows at once. Either call
    // from any thread.
    void SetRedrawHandler(std::function<void()> handler);
    void RequestRedraw();

  private:
    std::mutex redraw_mutex_;  // guards redraw_
    std::function<void()> redraw_;
};

// A window of a fixed size that throws every picture away (headless use,
// benchmarks). Counts what it was given, repaints included. Without
// `pixels` it asks for none, so nothing is converted for it.
class NullVideoSink : public VideoSink {
  public:
    explicit NullVideoSink(ClientSize size = {320, 240}, bool pixels = true)
        : size_(size), pixels_(pixels) {}
    ClientSize GetClientSize() const override { return size_; }
    void Present(VideoImage) override { ++presented_; }
    bool WantsPixels() const override { return pixels_; }
    bool Repaint() override {
        ++presented_;
        return true;
    }
    uint64_t Presented() const { return presented_; }

  private:
    const ClientSize size_;
    const bool pixels_;
    std::atomic<uint64_t> presented_{0};
};

// Keeps the last image and a record of every presentation (for tests and
// for headless front ends). The client size can be changed at any time.
class RecordingVideoSink : public VideoSink {
  public:
    struct Record {
        int width;
        int height;
        int64_t timestamp;
        std::string text;
    };

    explicit RecordingVideoSink(ClientSize size = {320, 240}) : size_(size) {}

    ClientSize GetClientSize() const override;
    PictureGeometry GetGeometry() const override;
    void Present(VideoImage image) override;

    void SetClientSize(ClientSize size);
    // The geometry asked for (its client size is ignored: SetClientSize's counts).
    void SetGeometry(const PictureGeometry& geometry);
    VideoImage LastImage() const;
    std::vector<Record> Records() const;
    size_t Count() const;
    void Clear();
    // Waits until at least `count` images have been presented; false on time-out.
    bool WaitForCount(size_t count, int timeout_ms) const;

  private:
    mutable std::mutex mutex_;  // guards everything below
    mutable std::condition_variable cv_;
    ClientSize size_;
    PictureGeometry geometry_;
    VideoImage last_;
    std::vector<Record> records_;
};
