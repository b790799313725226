#include "engine/ImplACVirtualMovie.h"

#include <algorithm>
#include <cstring>

#include "engine/EngineSettings.h"
#include "engine/VideoSink.h"

namespace {
constexpr int kPitchAlign = 64;  // row alignment the scaler works fastest with
constexpr int kYuyvBytes = 2;    // bytes per pixel of YUYV 4:2:2
constexpr int kBgrBytes = 3;
constexpr int kBgraBytes = 4;

int AlignUp(int value, int align) {
    return (value + align - 1) / align * align;
}

// One YUYV row written right to left: the 4-byte pixel pairs in reverse
// order, and within each pair the two luma samples swapped (unless the
// caller asks to keep them).
void MirrorYuyvRow(const uint8_t* from, uint8_t* to, int width, bool swap_luma) {
    const int groups = width * kYuyvBytes / 4;
    for (int g = 0; g < groups; ++g) {
        const uint8_t* s = from + (groups - 1 - g) * 4;
        uint8_t* d = to + g * 4;
        d[0] = swap_luma ? s[2] : s[0];
        d[1] = s[1];
        d[2] = swap_luma ? s[0] : s[2];
        d[3] = s[3];
    }
}
}  // namespace

PictureRef ImplACVirtualMovie::Surface::Ref() const {
    return PackedPicture(format, bytes.data(), width, height, pitch);
}

void ImplACVirtualMovie::Surface::Create(AVPixelFormat f, int w, int h, int bytes_per_pixel) {
    format = f;
    width = w;
    height = h;
    pitch = AlignUp((w + 1) / 2 * 2 * bytes_per_pixel, kPitchAlign);
    bytes.assign(static_cast<size_t>(pitch) * h, 0);
}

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
    direct_buffer_ = Converted{};
    gdi_buffer_ = Converted{};
    if (!SetSourceSize(kInitialWidth, kInitialHeight) ||
        !SetDestSize(kInitialWidth, kInitialHeight)) {
        Close();
        return 0;
    }
    return 1;
}

void ImplACVirtualMovie::Close() {
    last_key_valid_ = false;
    ReleaseSource();
    ReleaseDest();
    direct_buffer_ = Converted{};
    gdi_buffer_ = Converted{};
    mirror_buffer_.clear();
    bgr_buffer_.clear();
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
// in the display's format (32-bit RGB), so that the blit scales and converts
// in one step as display hardware does.
bool ImplACVirtualMovie::CreateSurface(Surface& surface, int width, int height,
                                       bool display_format) {
    surface.Release();
    if (width < 1 || height < 1) return false;
    if (display_format) {
        surface.Create(AV_PIX_FMT_BGRA, width, height, kBgraBytes);
    } else if (surface_mode_ == kSurfaceYuy2) {
        surface.Create(AV_PIX_FMT_YUYV422, width, height, kYuyvBytes);
        pixel_format_ = kFormatYuy2;
    } else {
        surface.Create(AV_PIX_FMT_BGRA, width, height, kBgraBytes);
        pixel_format_ = kFormatRgb32;
    }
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

void ImplACVirtualMovie::Repaint() {
    pending_key_.reset();
    int cw = 0, ch = 0;
    if (!initialised_ || !ClientArea(&cw, &ch)) return;
    if (!source_has_picture_) {
        // Converted straight into the destination: it is presented as it
        // stands while the window keeps its size.
        if (dest_.Exists() && dest_.width == cw && dest_.height == ch)
            Present(dest_, direct_buffer_.timestamp, {});
        return;
    }
    if (!SetDestSize(cw, ch) || !source_.Exists()) return;
    if (!blit_.Scale(source_.Ref(), dest_.Ref())) return;
    Present(dest_, direct_buffer_.timestamp, {});
}

void ImplACVirtualMovie::DrawText(const std::string& text) {
    pending_key_.reset();
    if (initialised_ && dest_.Exists()) Present(dest_, direct_buffer_.timestamp, text, true);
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
    const ClientSize client = window_->GetClientSize();
    const RepaintKey key{timestamp,    width,         height, layout,
                         client.width, client.height, mode,   IsMirrored(slot)};
    // A repaint: a window that still holds the picture shows it again;
    // any other is given it drawn anew.
    if (last_key_valid_ && key == last_key_ && window_->Repaint()) return;
    last_key_valid_ = false;
    pending_key_ = key;
    if (!window_->WantsPixels()) {
        PresentWithoutPixels(client, timestamp, {});
    } else if (mode == kShowDirect) {
        DrawFrameDirect(picture, timestamp, width, height, slot, layout);
    } else if (show_mode_ == kShowGdi) {
        DrawFrameGdi(picture, timestamp, width, height, slot, layout);
    }
}

// Converts a YUV 4:2:0 picture to YUYV at the given size into the cache,
// unless the cache already holds this picture (a repaint). A YUYV picture is
// used as it is.
ImplACVirtualMovie::YuyvRows ImplACVirtualMovie::ConvertToYuyv(Converted& cache,
                                                               const uint8_t* picture,
                                                               int64_t timestamp, int width,
                                                               int height, int to_width,
                                                               int to_height, Layout layout) {
    if (layout == Layout::Yuyv) {
        cache.valid = false;
        return {picture, width * kYuyvBytes};
    }
    const int pitch = AlignUp(to_width * kYuyvBytes, kPitchAlign);
    if (cache.valid && cache.timestamp == timestamp && cache.width == to_width &&
        cache.height == to_height)
        return {cache.bytes.data(), pitch};
    cache.bytes.resize(static_cast<size_t>(pitch) * to_height);
    const PictureRef to =
        PackedPicture(AV_PIX_FMT_YUYV422, cache.bytes.data(), to_width, to_height, pitch);
    cache.valid = to_yuyv_.Scale(Yuv420Picture(picture, width, height), to);
    if (!cache.valid) return {};
    cache.timestamp = timestamp;
    cache.width = to_width;
    cache.height = to_height;
    return {cache.bytes.data(), pitch};
}

void ImplACVirtualMovie::DrawFrameDirect(const uint8_t* picture, int64_t timestamp, int width,
                                         int height, int slot, Layout layout) {
    int cw = 0, ch = 0;
    if (!ClientArea(&cw, &ch)) return;
    int sw = width, sh = height;
    if (layout == Layout::Yuv420 && width >= kSoftScaleWidth && height >= kSoftScaleHeight) {
        sw = (cw + 1) / 2 * 2;
        sh = ch;
    }
    if (!SetSourceSize(sw, sh) || !SetDestSize(cw, ch)) return;
    const bool mirror = IsMirrored(slot);
    if (layout == Layout::Yuv420 && !mirror) {
        // Nothing to do on the source surface: one conversion, with the
        // same bicubic scaling, straight into the destination.
        direct_buffer_.valid = false;
        source_has_picture_ = false;
        if (!straight_to_dest_.Scale(Yuv420Picture(picture, width, height), dest_.Ref())) return;
        Present(dest_, timestamp, {});
        return;
    }
    const YuyvRows yuyv =
        ConvertToYuyv(direct_buffer_, picture, timestamp, width, height, sw, sh, layout);
    if (!yuyv.data) return;
    source_has_picture_ = true;
    if (!CopyToSource(yuyv, mirror, true)) return;
    if (!blit_.Scale(source_.Ref(), dest_.Ref())) return;
    Present(dest_, timestamp, {});
}

// Writes a YUYV picture of the source size into the source surface; on an
// RGB surface the rows are converted to its format.
bool ImplACVirtualMovie::CopyToSource(YuyvRows yuyv, bool mirror, bool swap_luma) {
    const int row_bytes = source_.width * kYuyvBytes;
    if (source_.format == AV_PIX_FMT_YUYV422) {
        for (int y = 0; y < source_.height; ++y) {
            const uint8_t* from = yuyv.data + static_cast<size_t>(y) * yuyv.pitch;
            uint8_t* to = source_.bytes.data() + static_cast<size_t>(y) * source_.pitch;
            if (mirror) {
                MirrorYuyvRow(from, to, source_.width, swap_luma);
            } else {
                std::memcpy(to, from, row_bytes);
            }
        }
        return true;
    }
    if (mirror) {
        mirror_buffer_.resize(static_cast<size_t>(row_bytes) * source_.height);
        for (int y = 0; y < source_.height; ++y)
            MirrorYuyvRow(yuyv.data + static_cast<size_t>(y) * yuyv.pitch,
                          mirror_buffer_.data() + y * row_bytes, source_.width, swap_luma);
        yuyv = {mirror_buffer_.data(), row_bytes};
    }
    return source_to_rgb_.Scale(
        PackedPicture(AV_PIX_FMT_YUYV422, yuyv.data, source_.width, source_.height, yuyv.pitch),
        source_.Ref());
}

void ImplACVirtualMovie::DrawFrameGdi(const uint8_t* picture, int64_t timestamp, int width,
                                      int height, int slot, Layout layout) {
    int ww = width, wh = height;
    if (layout == Layout::Yuv420 && width > kQuarterAboveWidth && height > kQuarterAboveHeight) {
        ww = width / 4;
        wh = height / 4;
    }
    gdi_width_ = ww;
    gdi_height_ = wh;
    const bool mirror = IsMirrored(slot);
    if (layout == Layout::Yuv420 && !mirror && ww % 2 == 0 && wh % 2 == 0) {
        // Without a mirror the working picture stays YUV 4:2:0, which the
        // stretch onto the window converts to the window's format in the
        // same step (scaling 24-bit BGR would go through YUV again).
        gdi_buffer_.valid = false;
        working_.resize(static_cast<size_t>(ww) * wh * 3 / 2);
        const PictureRef working = Yuv420Picture(working_.data(), ww, wh);
        if (to_working_.Scale(Yuv420Picture(picture, width, height), working))
            StretchToWindow(stretch_working_, working, timestamp, {});
        return;
    }
    YuyvRows yuyv = ConvertToYuyv(gdi_buffer_, picture, timestamp, width, height, ww, wh, layout);
    if (!yuyv.data) return;
    if (mirror) {
        const int row_bytes = ww * kYuyvBytes;
        mirror_buffer_.resize(static_cast<size_t>(row_bytes) * wh);
        for (int y = 0; y < wh; ++y)
            MirrorYuyvRow(yuyv.data + static_cast<size_t>(y) * yuyv.pitch,
                          mirror_buffer_.data() + y * row_bytes, ww, true);
        yuyv = {mirror_buffer_.data(), row_bytes};
    }
    StretchYuyvToWindow(yuyv, ww, wh, timestamp, {});
}

// The 24-bit BGR working picture of the GDI path.
PictureRef ImplACVirtualMovie::BgrBuffer(int width, int height) {
    const int bgr_pitch = AlignUp(width * kBgrBytes, kPitchAlign);
    bgr_buffer_.resize(static_cast<size_t>(bgr_pitch) * height);
    return PackedPicture(AV_PIX_FMT_BGR24, bgr_buffer_.data(), width, height, bgr_pitch);
}

// YUYV -> 24-bit BGR at the same size, then stretched onto the whole client
// area as the window image (as is a YUV working picture, by its own scaler).
bool ImplACVirtualMovie::StretchYuyvToWindow(YuyvRows yuyv, int width, int height,
                                             int64_t timestamp, const std::string& text) {
    const PictureRef bgr = BgrBuffer(width, height);
    if (!to_bgr_.Scale(PackedPicture(AV_PIX_FMT_YUYV422, yuyv.data, width, height, yuyv.pitch),
                       bgr))
        return false;
    return StretchToWindow(stretch_, bgr, timestamp, text);
}

bool ImplACVirtualMovie::StretchToWindow(PictureScaler& scaler, const PictureRef& picture,
                                         int64_t timestamp, const std::string& text) {
    int cw = 0, ch = 0;
    if (!ClientArea(&cw, &ch)) return false;
    VideoImage image;
    image.width = cw;
    image.height = ch;
    image.stride = AlignUp(cw * kBgraBytes, kPitchAlign);
    image.pixels.resize(static_cast<size_t>(image.stride) * ch);
    if (!scaler.Scale(picture,
                      PackedPicture(AV_PIX_FMT_BGRA, image.pixels.data(), cw, ch, image.stride)))
        return false;
    image.timestamp = timestamp;
    image.text = text;
    image.blank = showing_blank_;
    Emit(std::move(image));
    return true;
}

void ImplACVirtualMovie::DrawFrameText(const uint8_t* picture, int width, int height, int slot,
                                       const std::string& text) {
    if ((show_mode_ == kShowGdi || show_mode_ == kShowDirect) && !window_->WantsPixels()) {
        PresentWithoutPixels(window_->GetClientSize(), 0, text);
        return;
    }
    if (show_mode_ == kShowGdi) {
        StretchYuyvToWindow({picture, width * kYuyvBytes}, width, height, 0, text);
        return;
    }
    if (show_mode_ != kShowDirect) return;
    direct_buffer_.valid = false;
    if (!CopyToSource({picture, width * kYuyvBytes}, IsMirrored(slot), false)) return;
    if (!blit_.Scale(source_.Ref(), dest_.Ref())) return;
    Present(dest_, 0, text);
}

// The screen blit: the surface converted to the window image's format.
void ImplACVirtualMovie::Present(const Surface& surface, int64_t timestamp, const std::string& text,
                                 bool top_left) {
    VideoImage image;
    image.width = surface.width;
    image.height = surface.height;
    image.stride = AlignUp(surface.width * kBgraBytes, kPitchAlign);
    image.pixels.resize(static_cast<size_t>(image.stride) * surface.height);
    if (surface.format == AV_PIX_FMT_BGRA) {
        for (int y = 0; y < surface.height; ++y)
            std::memcpy(image.pixels.data() + static_cast<size_t>(y) * image.stride,
                        surface.bytes.data() + static_cast<size_t>(y) * surface.pitch,
                        static_cast<size_t>(surface.width) * kBgraBytes);
    } else {
        const PictureRef to = PackedPicture(AV_PIX_FMT_BGRA, image.pixels.data(), image.width,
                                            image.height, image.stride);
        if (!present_.Scale(surface.Ref(), to)) return;
    }
    image.timestamp = timestamp;
    image.text = text;
    image.blank = showing_blank_;
    image.text_place = top_left ? VideoImage::TextPlace::TopLeft : VideoImage::TextPlace::Centre;
    Emit(std::move(image));
}

// A window that uses no pixels gets what the image says about the picture.
void ImplACVirtualMovie::PresentWithoutPixels(ClientSize client, int64_t timestamp,
                                              const std::string& text) {
    VideoImage image;
    image.width = client.width;
    image.height = client.height;
    image.timestamp = timestamp;
    image.text = text;
    image.blank = showing_blank_;
    Emit(std::move(image));
}

// Hands the image to the window; a picture drawn without text can be
// repainted by the window that keeps it.
void ImplACVirtualMovie::Emit(VideoImage image) {
    last_key_valid_ = image.text.empty() && pending_key_.has_value();
    if (last_key_valid_) last_key_ = *pending_key_;
    pending_key_.reset();
    window_->Present(std::move(image));
}
