#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// A finished picture for a video window: 32-bit pixels in memory order blue,
// green, red, alpha (255), rows top-down, `stride` bytes apart, at the
// window's client size. A non-empty `text` is drawn over it by the window in
// bold "Arial" twice the window's normal text height, centred or at the
// top-left corner.
struct VideoImage {
    enum class TextPlace { Centre, TopLeft };

    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;
    int64_t timestamp = 0;  // of the picture drawn (ms)
    bool blank = false;     // the channel filter's blank picture, not a decoded one
    std::string text;
    TextPlace text_place = TextPlace::Centre;

    const uint8_t* Pixel(int x, int y) const { return pixels.data() + y * stride + x * 4; }
};

struct ClientSize {
    int width = 0;
    int height = 0;
};

// The video window as the presentation threads see it. The operations are
// called from presentation threads and must be thread-safe; Present hands
// the image over and returns at once (the window paints it on its own
// thread).
class VideoSink {
  public:
    virtual ~VideoSink() = default;
    virtual ClientSize GetClientSize() const = 0;
    virtual void Present(VideoImage image) = 0;
    // False for a window that uses no pixels (headless counting): it is
    // then given images without pixels (size, timestamp, blank flag and
    // text only), and the pictures are not converted for it.
    virtual bool WantsPixels() const { return true; }
    // The picture presented last is shown again, unchanged. True when the
    // window still holds it and needs nothing more; false makes the caller
    // present the image again.
    virtual bool Repaint() { return false; }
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
    void Present(VideoImage image) override;

    void SetClientSize(ClientSize size);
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
    VideoImage last_;
    std::vector<Record> records_;
};
