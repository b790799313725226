#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/PictureScaler.h"
#include "engine/VideoSink.h"

class EngineSettings;

// Draws one channel slot's pictures into its video window. Two drawing paths:
// show mode 0 converts the picture to YUYV 4:2:2 in a picture-sized source
// surface and blits it onto a window-sized destination surface (the
// "hardware" scale); show mode 1 converts it to 24-bit BGR at a working size
// and stretches it onto the window. Other modes draw nothing. The surfaces
// are in memory; the finished window image goes to the slot's VideoSink.
// Mirrored slots (settings) are flipped left to right.
//
// Pictures arrive as planar YUV 4:2:0 with their timestamp, except the
// channel filter's blank picture, which is already YUYV and is marked as
// such by its layout (a decoded picture at 0 ms is converted like any other).
//
// A window that uses no pixels (VideoSink::WantsPixels) is given images
// without pixels, and nothing is converted for it. A repaint of the picture
// drawn last lets the window show what it holds (VideoSink::Repaint), or
// draws the picture anew for a window that does not keep it.
//
// Used only by its slot's presentation thread, except SetShowMode (any
// thread); created and destroyed while that thread does not draw.
class ImplACVirtualMovie {
  public:
    enum class Layout { Yuv420, Yuyv };

    static constexpr int kShowDirect = 0;   // YUY2 surfaces, scaled by blit
    static constexpr int kShowGdi = 1;      // RGB stretch
    static constexpr int kSurfaceYuy2 = 1;  // surface mode: YUY2 surfaces; others: display RGB

    // Pixel-format codes of the source surface.
    static constexpr int kFormatNone = 1000;
    static constexpr int kFormatRgb555 = 1001;
    static constexpr int kFormatRgb565 = 1002;
    static constexpr int kFormatRgb24 = 1003;
    static constexpr int kFormatRgb32 = 1004;
    static constexpr int kFormatYuy2 = 1009;

    // Pictures at least this large are scaled in software to the window size
    // on the YUY2 path, so the blit does not have to shrink them.
    static constexpr int kSoftScaleWidth = 1280;
    static constexpr int kSoftScaleHeight = 720;
    // On the RGB path, pictures wider and higher than this are reduced to a
    // quarter of each dimension before the stretch.
    static constexpr int kQuarterAboveWidth = 704;
    static constexpr int kQuarterAboveHeight = 480;
    static constexpr int kInitialWidth = 320;  // surface size before the first picture
    static constexpr int kInitialHeight = 240;

    explicit ImplACVirtualMovie(const EngineSettings* settings = nullptr);
    virtual ~ImplACVirtualMovie();
    ImplACVirtualMovie(const ImplACVirtualMovie&) = delete;
    ImplACVirtualMovie& operator=(const ImplACVirtualMovie&) = delete;

    // Binds the view to a window and initialises it; 1 on success.
    virtual int SetWindow(VideoSink* window);
    virtual void Close();
    virtual void SetSurfaceMode(int mode);
    // Scales the source surface into the destination at the current client
    // size and presents it.
    virtual void Repaint();
    virtual int GetPixelFormat() const { return pixel_format_; }
    // 0 for a null picture, else draws it (or nothing in an unknown show mode) and returns 1.
    virtual int ShowFrame(const uint8_t* picture, int64_t timestamp, int width, int height,
                          int slot, Layout layout = Layout::Yuv420);
    // Draws a YUYV picture with a text centred over it; 0 for a null picture
    // or when the sizes cannot be set.
    virtual int ShowFrameText(const uint8_t* picture, int width, int height, int slot,
                              const std::string& text);
    virtual int SetSizes(const uint8_t* picture, int width, int height);
    // Presents the destination surface with the text at the top-left corner.
    virtual void DrawText(const std::string& text);
    virtual void SetShowMode(int mode) { show_mode_ = mode; }
    virtual int GetShowMode() const { return show_mode_; }

    bool IsInitialised() const { return initialised_; }
    int SourceWidth() const { return source_.width; }
    int SourceHeight() const { return source_.height; }
    int DestWidth() const { return dest_.width; }
    int DestHeight() const { return dest_.height; }
    int GdiWidth() const { return gdi_width_; }
    int GdiHeight() const { return gdi_height_; }

  private:
    // An in-memory surface; pitch rounded up for the scaler.
    struct Surface {
        AVPixelFormat format = AV_PIX_FMT_NONE;
        int width = 0;
        int height = 0;
        int pitch = 0;
        std::vector<uint8_t> bytes;

        bool Exists() const { return !bytes.empty(); }
        PictureRef Ref() const;
        void Create(AVPixelFormat f, int w, int h, int bytes_per_pixel);
        void Release() { *this = Surface{}; }
    };
    // A converted picture kept for repaints of the same picture.
    struct Converted {
        std::vector<uint8_t> bytes;
        int64_t timestamp = 0;
        int width = 0;
        int height = 0;
        bool valid = false;
    };

    // What makes a drawing a repaint of the last one.
    struct RepaintKey {
        int64_t timestamp;
        int width;
        int height;
        Layout layout;
        int client_width;
        int client_height;
        int show_mode;
        bool mirrored;
        bool operator==(const RepaintKey&) const = default;
    };

    int Init();
    void Emit(VideoImage image);
    void ReleaseSource() { source_.Release(); }
    void ReleaseDest() { dest_.Release(); }
    int SetSourceSize(int width, int height);
    int SetDestSize(int width, int height);
    bool CreateSurface(Surface& surface, int width, int height, bool display_format = false);
    bool ClientArea(int* width, int* height) const;

    void DrawFrame(const uint8_t* picture, int64_t timestamp, int width, int height, int slot,
                   Layout layout);
    void DrawFrameDirect(const uint8_t* picture, int64_t timestamp, int width, int height, int slot,
                         Layout layout);
    void DrawFrameGdi(const uint8_t* picture, int64_t timestamp, int width, int height, int slot,
                      Layout layout);
    void DrawFrameText(const uint8_t* picture, int width, int height, int slot,
                       const std::string& text);
    // YUYV rows and their pitch.
    struct YuyvRows {
        const uint8_t* data = nullptr;
        int pitch = 0;
    };
    YuyvRows ConvertToYuyv(Converted& cache, const uint8_t* picture, int64_t timestamp, int width,
                           int height, int to_width, int to_height, Layout layout);
    bool CopyToSource(YuyvRows yuyv, bool mirror, bool swap_luma);
    bool StretchYuyvToWindow(YuyvRows yuyv, int width, int height, int64_t timestamp,
                             const std::string& text);
    PictureRef BgrBuffer(int width, int height);
    bool StretchToWindow(PictureScaler& scaler, const PictureRef& picture, int64_t timestamp,
                         const std::string& text);
    void Present(const Surface& surface, int64_t timestamp, const std::string& text,
                 bool top_left = false);
    void PresentWithoutPixels(ClientSize client, int64_t timestamp, const std::string& text);
    bool IsMirrored(int slot) const;

    const EngineSettings* settings_;
    VideoSink* window_ = nullptr;
    bool initialised_ = false;
    Surface source_;  // picture-sized
    Surface dest_;    // window-sized, display format
    Converted direct_buffer_;
    Converted gdi_buffer_;
    std::vector<uint8_t> mirror_buffer_;
    std::vector<uint8_t> bgr_buffer_;
    int surface_mode_ = kSurfaceYuy2;
    std::atomic<int> show_mode_{kShowDirect};
    int gdi_width_ = 0;
    int gdi_height_ = 0;
    int pixel_format_ = kFormatNone;
    std::optional<RepaintKey> pending_key_;  // of the picture being drawn
    RepaintKey last_key_{};
    bool last_key_valid_ = false;
    PictureScaler to_yuyv_;
    PictureScaler source_to_rgb_;
    PictureScaler blit_;
    PictureScaler present_;
    PictureScaler to_bgr_;
    PictureScaler stretch_;
    // A picture that needs no mirror skips the YUYV step: it is converted
    // straight to the destination (YUY2 path), or scaled to a YUV working
    // picture that is stretched onto the window (GDI path).
    PictureScaler straight_to_dest_;
    PictureScaler to_working_;
    PictureScaler stretch_working_;
    std::vector<uint8_t> working_;
    bool source_has_picture_ = true;  // false after a conversion straight to the destination
    bool showing_blank_ = false;      // the picture on the surfaces is the blank picture
};
