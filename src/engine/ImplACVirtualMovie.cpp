#include "engine/ImplACVirtualMovie.h"

#include <algorithm>
#include <cstring>

#include "engine/EngineSettings.h"
#include "engine/VideoSink.h"

namespace {
constexpr int kPitchAlign = 64;  // row alignment the scaler works fastest with
constexpr int kYuyvBytes = 2;    // bytes per pixel of YUYV 4:2:2
constexpr int kBgraBytes = 4;

int AlignUp(int value, int align) {
    return (value + align - 1) / align * align;
}

// One image row written right to left.
void MirrorRow(uint8_t* row, int width) {
    auto* pixels = reinterpret_cast<uint32_t*>(row);
    std::reverse(pixels, pixels + width);
}
}  // namespace

ImplACVirtualMovie::ImplACVirtualMovie(const EngineSettings* settings) : settings_(settings) {}

ImplACVirtualMovie::~ImplACVirtualMovie() {
    Close();
}

int ImplACVirtualMovie::SetWindow(VideoSink* window) {
    window_ = window;
    return Init();
}

int ImplACVirtualMovie::Init() {
    if (initialised_) return 1;
    // The window stands for the primary surface: without one nothing can be drawn.
    if (!window_) return 0;
    initialised_ = true;
    if (!SetSourceSize(kInitialWidth, kInitialHeight) ||
        !SetDestSize(kInitialWidth, kInitialHeight)) {
        Close();
        return 0;
    }
    return 1;
}

void ImplACVirtualMovie::Close() {
    last_key_valid_ = false;
    source_ = Surface{};
    dest_ = Surface{};
    working_.clear();
    initialised_ = false;
}

void ImplACVirtualMovie::SetSurfaceMode(int mode) {
    if (mode == surface_mode_) return;
    surface_mode_ = mode;
    if (!initialised_) return;
    CreateSurface(source_, source_.width, source_.height);
    CreateSurface(dest_, dest_.width, dest_.height, true);
}

// Source surfaces are YUY2 or RGB by the surface mode; the destination is
// in the display's format (32-bit RGB).
bool ImplACVirtualMovie::CreateSurface(Surface& surface, int width, int height,
                                       bool display_format) {
    surface = Surface{};
    if (width < 1 || height < 1) return false;
    surface.width = width;
    surface.height = height;
    if (!display_format) pixel_format_ = surface_mode_ == kSurfaceYuy2 ? kFormatYuy2 : kFormatRgb32;
    return true;
}

int ImplACVirtualMovie::SetSourceSize(int width, int height) {
    if (source_.Exists() && width == source_.width && height == source_.height) return 1;
    if (!initialised_) return 0;
    return CreateSurface(source_, width, height) ? 1 : 0;
}

int ImplACVirtualMovie::SetDestSize(int width, int height) {
    if (dest_.Exists() && width == dest_.width && height == dest_.height) return 1;
    if (!initialised_) return 0;
    return CreateSurface(dest_, width, height, true) ? 1 : 0;
}

bool ImplACVirtualMovie::ClientArea(int* width, int* height) const {
    if (!window_) return false;
    const ClientSize size = window_->GetClientSize();
    *width = size.width;
    *height = size.height;
    return size.width > 0 && size.height > 0;
}

int ImplACVirtualMovie::SetSizes(const uint8_t* picture, int width, int height) {
    int cw = 0, ch = 0;
    if (!ClientArea(&cw, &ch)) return 0;
    return SetSourceSize(width, height) && SetDestSize(cw, ch) ? 1 : 0;
}

// The window shows the last picture again; nothing is kept here to draw
// anew for a window that does not keep it.
void ImplACVirtualMovie::Repaint() {
    pending_key_.reset();
    if (initialised_ && window_) window_->Repaint();
}

// The text goes over the picture the window holds.
void ImplACVirtualMovie::DrawText(const std::string& text) {
    pending_key_.reset();
    if (!initialised_ || !window_) return;
    VideoImage image;
    image.client = window_->GetClientSize();
    image.text = text;
    image.text_place = VideoImage::TextPlace::TopLeft;
    image.blank = showing_blank_;
    Emit(std::move(image));
}

bool ImplACVirtualMovie::IsMirrored(int slot) const {
    return settings_ && settings_->IsMirrored(slot);
}

int ImplACVirtualMovie::ShowFrame(const uint8_t* picture, int64_t timestamp, int width, int height,
                                  int slot, Layout layout) {
    if (!picture) return 0;
    showing_blank_ = layout == Layout::Yuyv;
    DrawFrame(picture, timestamp, width, height, slot, layout);
    return 1;
}

int ImplACVirtualMovie::ShowFrameText(const uint8_t* picture, int width, int height, int slot,
                                      const std::string& text) {
    if (!picture) return 0;
    pending_key_.reset();
    if (!SetSizes(picture, width, height)) return 0;
    showing_blank_ = true;
    DrawFrameText(picture, width, height, slot, text);
    return 1;
}

void ImplACVirtualMovie::DrawFrame(const uint8_t* picture, int64_t timestamp, int width, int height,
                                   int slot, Layout layout) {
    if (width < 1 || height < 1 || !window_) return;
    const int mode = show_mode_;
    if (mode != kShowDirect && mode != kShowGdi) return;
    const PictureGeometry geometry = window_->GetGeometry();
    const RepaintKey key{timestamp, width, height, layout, geometry, mode, IsMirrored(slot), {}};
    // A repaint: a window that still holds the picture shows it again;
    // any other is given it drawn anew.
    if (last_key_valid_ && key == last_key_ && window_->Repaint()) return;
    last_key_valid_ = false;
    pending_key_ = key;
    if (!window_->WantsPixels()) {
        PresentWithoutPixels(geometry, timestamp, {});
        return;
    }
    const PictureRef from =
        layout == Layout::Yuyv
            ? PackedPicture(AV_PIX_FMT_YUYV422, picture, width, height, width * kYuyvBytes)
            : Yuv420Picture(picture, width, height);
    if (mode == kShowDirect) {
        DrawFrameDirect(from, geometry, timestamp, slot);
    } else {
        DrawFrameGdi(from, geometry, timestamp, slot);
    }
}

// The designed source size: the picture's, except that a picture of at
// least 1280 x 720 takes the window's (width rounded up to even), so that
// it is scaled in software once. The conversion below is that one step.
void ImplACVirtualMovie::DrawFrameDirect(const PictureRef& picture, const PictureGeometry& geometry,
                                         int64_t timestamp, int slot) {
    const int cw = geometry.client.width, ch = geometry.client.height;
    if (cw < 1 || ch < 1) return;
    int sw = picture.width, sh = picture.height;
    if (picture.format == AV_PIX_FMT_YUV420P && sw >= kSoftScaleWidth && sh >= kSoftScaleHeight) {
        sw = (cw + 1) / 2 * 2;
        sh = ch;
    }
    if (!SetSourceSize(sw, sh) || !SetDestSize(cw, ch)) return;
    DrawToWindow(to_window_, picture, picture.width, picture.height, geometry, IsMirrored(slot),
                 timestamp, {});
}

// Working size: the picture's, or a quarter of each dimension when it is
// wider than 704 and higher than 480; the working picture is then stretched
// onto the window.
void ImplACVirtualMovie::DrawFrameGdi(const PictureRef& picture, const PictureGeometry& geometry,
                                      int64_t timestamp, int slot) {
    int ww = picture.width, wh = picture.height;
    if (picture.format == AV_PIX_FMT_YUV420P && ww > kQuarterAboveWidth &&
        wh > kQuarterAboveHeight) {
        ww /= 4;
        wh /= 4;
    }
    gdi_width_ = ww;
    gdi_height_ = wh;
    const bool mirror = IsMirrored(slot);
    if (ww == picture.width && wh == picture.height) {
        DrawToWindow(to_window_, picture, picture.width, picture.height, geometry, mirror,
                     timestamp, {});
        return;
    }
    const int pitch = AlignUp(ww * kBgraBytes, kPitchAlign);
    working_.resize(static_cast<size_t>(pitch) * wh);
    const PictureRef working = PackedPicture(AV_PIX_FMT_BGRA, working_.data(), ww, wh, pitch);
    if (!to_working_.Scale(picture, working)) return;
    DrawToWindow(to_window_, working, picture.width, picture.height, geometry, mirror, timestamp,
                 {});
}

// The "Closed" picture: the blank picture over the window with the text.
void ImplACVirtualMovie::DrawFrameText(const uint8_t* picture, int width, int height, int slot,
                                       const std::string& text) {
    const int mode = show_mode_;
    if (mode != kShowDirect && mode != kShowGdi) return;
    PictureGeometry geometry = window_->GetGeometry();
    geometry.zoom = PictureGeometry::kMinZoom;  // nothing to read in a blank picture
    // The same text on the same blank picture again is a repaint.
    const RepaintKey key{0, width, height, Layout::Yuyv, geometry, mode, false, text};
    if (last_key_valid_ && key == last_key_ && window_->Repaint()) return;
    last_key_valid_ = false;
    pending_key_ = key;
    if (!window_->WantsPixels()) {
        PresentWithoutPixels(geometry, 0, text);
        return;
    }
    if (mode == kShowGdi) {
        gdi_width_ = width;
        gdi_height_ = height;
    }
    DrawToWindow(blank_to_window_,
                 PackedPicture(AV_PIX_FMT_YUYV422, picture, width, height, width * kYuyvBytes),
                 width, height, geometry, false, 0, text);
}

bool ImplACVirtualMovie::DrawToWindow(PictureScaler& scaler, const PictureRef& picture,
                                      int source_width, int source_height,
                                      const PictureGeometry& geometry, bool mirror,
                                      int64_t timestamp, const std::string& text) {
    PicturePlacement place = PlacePicture(geometry, source_width, source_height);
    if (place.width < 1 || place.height < 1) return false;
    // The crop was chosen on the picture as shown: a mirrored picture shows
    // the part at the opposite side of the one decoded.
    if (mirror) place.crop_x = std::max(0, source_width - place.crop_x - place.crop_width) & ~1;
    // A working picture smaller than the picture takes the crop scaled down.
    const double sx = double(picture.width) / source_width;
    const double sy = double(picture.height) / source_height;
    const int crop_x = int(place.crop_x * sx) & ~1;
    const int crop_y = int(place.crop_y * sy) & ~1;
    const int crop_w = std::clamp(int(place.crop_width * sx), 1, picture.width - crop_x);
    const int crop_h = std::clamp(int(place.crop_height * sy), 1, picture.height - crop_y);

    // The scaler's fast paths need an even width: an odd one is converted a
    // pixel wider into the row's padding and shown at its own width.
    const int convert_width = (place.width + 1) & ~1;
    VideoImage image;
    image.width = place.width;
    image.height = place.height;
    image.x = place.x;
    image.y = place.y;
    image.client = geometry.client;
    image.stride = AlignUp(convert_width * kBgraBytes, kPitchAlign);
    const size_t bytes = static_cast<size_t>(image.stride) * place.height;
    image.pixels = window_->RecycledPixels(bytes);
    image.pixels.resize(bytes);
    const PictureRef to = PackedPicture(AV_PIX_FMT_BGRA, image.pixels.data(), convert_width,
                                        place.height, image.stride);
    if (!scaler.Scale(CropPicture(picture, crop_x, crop_y, crop_w, crop_h), to)) return false;
    ++conversions_;
    if (mirror) {
        for (int y = 0; y < image.height; ++y)
            MirrorRow(image.pixels.data() + static_cast<size_t>(y) * image.stride, image.width);
    }
    image.timestamp = timestamp;
    image.text = text;
    image.blank = showing_blank_;
    image.source_width = source_width;
    image.source_height = source_height;
    Emit(std::move(image));
    return true;
}

// A window that uses no pixels gets what the image says about the picture.
void ImplACVirtualMovie::PresentWithoutPixels(const PictureGeometry& geometry, int64_t timestamp,
                                              const std::string& text) {
    VideoImage image;
    image.width = geometry.client.width;
    image.height = geometry.client.height;
    image.client = geometry.client;
    image.timestamp = timestamp;
    image.text = text;
    image.blank = showing_blank_;
    Emit(std::move(image));
}

// Hands the image to the window; what was drawn under a repaint key can be
// repainted by the window that keeps it.
void ImplACVirtualMovie::Emit(VideoImage image) {
    last_key_valid_ = pending_key_.has_value();
    if (last_key_valid_) last_key_ = *pending_key_;
    pending_key_.reset();
    window_->Present(std::move(image));
}
