#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/PictureScaler.h"
#include "engine/VideoSink.h"

class EngineSettings;

// Draws one channel slot's pictures into its video window. Each picture is
// converted once, straight from the decoded YUV 4:2:0 (or the blank YUYV)
// picture into the window's image at the size and place the window's
// geometry asks for: letterboxed or stretched, and the part shown when
// zoomed (VideoSink::GetGeometry). Show mode 0 (the YUY2 path) converts the
// whole picture so; show mode 1 (the RGB path) first reduces pictures larger
// than 704 x 480 to a quarter of each dimension, as designed. Other modes
// draw nothing. Mirrored slots (settings) are flipped left to right. The
// designed surfaces remain as their sizes and pixel formats (SourceWidth and
// the like): no picture passes through them any more.
//
// Pictures arrive as planar YUV 4:2:0 with their timestamp, except the
// channel filter's blank picture, which is already YUYV and is marked as
// such by its layout (a decoded picture at 0 ms is converted like any other).
//
// A window that uses no pixels (VideoSink::WantsPixels) is given images
// without pixels, and nothing is converted for it. A repaint of the picture
// drawn last, under the same geometry, lets the window show what it holds
// (VideoSink::Repaint), or draws the picture anew for a window that does
// not keep it.
//
// Used only by its slot's presentation thread, except SetShowMode and
// Conversions (any thread); created and destroyed while that thread does
// not draw.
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
    // Pictures converted for the window since creation.
    uint64_t Conversions() const { return conversions_.load(); }

  private:
    // A designed surface: its size and pixel format.
    struct Surface {
        int width = 0;
        int height = 0;
        bool Exists() const { return width > 0 && height > 0; }
    };

    // What makes a drawing a repaint of the last one.
    struct RepaintKey {
        int64_t timestamp;
        int width;
        int height;
        Layout layout;
        PictureGeometry geometry;
        int show_mode;
        bool mirrored;
        std::string text;
        bool operator==(const RepaintKey&) const = default;
    };

    int Init();
    void Emit(VideoImage image);
    int SetSourceSize(int width, int height);
    int SetDestSize(int width, int height);
    bool CreateSurface(Surface& surface, int width, int height, bool display_format = false);
    bool ClientArea(int* width, int* height) const;

    void DrawFrame(const uint8_t* picture, int64_t timestamp, int width, int height, int slot,
                   Layout layout);
    void DrawFrameDirect(const PictureRef& picture, const PictureGeometry& geometry,
                         int64_t timestamp, int slot);
    void DrawFrameGdi(const PictureRef& picture, const PictureGeometry& geometry, int64_t timestamp,
                      int slot);
    void DrawFrameText(const uint8_t* picture, int width, int height, int slot,
                       const std::string& text);
    // Converts `picture` (the part the geometry shows) into a window image
    // placed by the geometry, mirrored when asked, and hands it over.
    bool DrawToWindow(PictureScaler& scaler, const PictureRef& picture, int source_width,
                      int source_height, const PictureGeometry& geometry, bool mirror,
                      int64_t timestamp, const std::string& text);
    void PresentWithoutPixels(const PictureGeometry& geometry, int64_t timestamp,
                              const std::string& text);
    bool IsMirrored(int slot) const;

    const EngineSettings* settings_;
    VideoSink* window_ = nullptr;
    bool initialised_ = false;
    Surface source_;  // picture-sized
    Surface dest_;    // window-sized
    int surface_mode_ = kSurfaceYuy2;
    std::atomic<int> show_mode_{kShowDirect};
    int gdi_width_ = 0;
    int gdi_height_ = 0;
    int pixel_format_ = kFormatNone;
    std::optional<RepaintKey> pending_key_;  // of the picture being drawn
    RepaintKey last_key_{};
    bool last_key_valid_ = false;
    bool showing_blank_ = false;  // the picture drawn is the blank picture
    std::atomic<uint64_t> conversions_{0};
    PictureScaler to_window_;   // the picture (or the working picture) into the window
    PictureScaler to_working_;  // RGB path: the quarter-size working picture
    PictureScaler blank_to_window_;
    std::vector<uint8_t> working_;  // RGB path: BGRA working picture
};
