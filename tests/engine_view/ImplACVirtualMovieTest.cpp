#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/EngineSettings.h"
#include "engine/ImplACVirtualMovie.h"
#include "engine/VideoSink.h"

namespace {

using Layout = ImplACVirtualMovie::Layout;

struct Yuv {
    int y, u, v;
};

// A planar YUV 4:2:0 picture whose samples come from f(x, y); chroma is
// taken at the top-left pixel of each 2 x 2 block.
std::vector<uint8_t> MakePicture(int w, int h, const std::function<Yuv(int, int)>& f) {
    std::vector<uint8_t> p(w * h * 3 / 2);
    uint8_t* u = p.data() + w * h;
    uint8_t* v = u + w * h / 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Yuv s = f(x, y);
            p[y * w + x] = static_cast<uint8_t>(s.y);
            if (x % 2 == 0 && y % 2 == 0) {
                u[(y / 2) * (w / 2) + x / 2] = static_cast<uint8_t>(s.u);
                v[(y / 2) * (w / 2) + x / 2] = static_cast<uint8_t>(s.v);
            }
        }
    return p;
}

// BT.601 studio range: pure red and pure blue.
constexpr Yuv kRed{81, 90, 240};
constexpr Yuv kBlue{41, 240, 110};

struct Bgr {
    int b, g, r;
};
Bgr PixelAt(const VideoImage& image, int x, int y) {
    const uint8_t* p = image.Pixel(x, y);
    return {p[0], p[1], p[2]};
}
bool IsRed(Bgr p) {
    return p.r > 200 && p.g < 60 && p.b < 60;
}
bool IsBlue(Bgr p) {
    return p.b > 200 && p.g < 60 && p.r < 60;
}

// A window that keeps its picture, with a geometry of the test's choosing.
struct CountingKeepingSink : VideoSink {
    PictureGeometry geometry{{64, 48}};
    int presented = 0;
    ClientSize GetClientSize() const override { return geometry.client; }
    PictureGeometry GetGeometry() const override { return geometry; }
    void Present(VideoImage) override { ++presented; }
    bool Repaint() override { return true; }
};

class ViewTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        view.SetShowMode(GetParam());
        ASSERT_EQ(view.SetWindow(&sink), 1);
    }
    int Show(const std::vector<uint8_t>& picture, int w, int h, int64_t ts = 40, int slot = 0) {
        return view.ShowFrame(picture.data(), ts, w, h, slot);
    }
    FixedEngineSettings settings;
    RecordingVideoSink sink{{64, 48}};
    ImplACVirtualMovie view{&settings};
};

INSTANTIATE_TEST_SUITE_P(BothPaths, ViewTest,
                         ::testing::Values(ImplACVirtualMovie::kShowDirect,
                                           ImplACVirtualMovie::kShowGdi));

// Left half red, right half blue; a mirrored slot shows it the other way round.
TEST_P(ViewTest, ColoursAndMirror) {
    const auto picture = MakePicture(64, 48, [](int x, int) { return x < 32 ? kRed : kBlue; });
    for (int slot : {0, 7, 8}) {
        settings.SetMirrored(slot, true);
        ASSERT_EQ(Show(picture, 64, 48, 40 + slot, slot), 1);
        const VideoImage image = sink.LastImage();
        ASSERT_EQ(image.width, 64);
        ASSERT_EQ(image.height, 48);
        const bool mirrored = slot < 8;  // slots 9 to 12 are never mirrored
        EXPECT_EQ(IsRed(PixelAt(image, 4, 20)), !mirrored) << "slot " << slot;
        EXPECT_EQ(IsBlue(PixelAt(image, 60, 20)), !mirrored) << "slot " << slot;
        EXPECT_EQ(IsBlue(PixelAt(image, 4, 20)), mirrored) << "slot " << slot;
    }
}

// A steep luma ramp: the mirrored picture equals the plain one read right to
// left, which only holds when the two luma samples of each pair swap places.
TEST_P(ViewTest, MirrorKeepsPixelOrderWithinPairs) {
    const auto picture = MakePicture(64, 48, [](int x, int) { return Yuv{16 + 3 * x, 128, 128}; });
    Show(picture, 64, 48, 40, 1);
    const VideoImage plain = sink.LastImage();
    settings.SetMirrored(1, true);
    Show(picture, 64, 48, 80, 1);
    const VideoImage mirrored = sink.LastImage();
    for (int x = 2; x < 62; ++x)
        EXPECT_NEAR(PixelAt(mirrored, x, 10).g, PixelAt(plain, 63 - x, 10).g, 2) << "column " << x;
}

TEST_P(ViewTest, ResizeBetweenPicturesFollowsTheWindow) {
    const auto picture = MakePicture(64, 48, [](int, int) { return kRed; });
    Show(picture, 64, 48);
    sink.SetClientSize({100, 70});
    Show(picture, 64, 48);
    EXPECT_EQ(sink.LastImage().width, 100);
    EXPECT_EQ(sink.LastImage().height, 70);
    EXPECT_TRUE(IsRed(PixelAt(sink.LastImage(), 50, 35)));
}

// Where the picture goes and what part of it shows: letterboxed pictures
// centred at an even width, crops of a zoomed picture on even pixels and
// kept inside the picture.
TEST(PicturePlacement, LetterboxAndZoomCrops) {
    struct Case {
        const char* what;
        PictureGeometry geometry;
        int width, height;
        PicturePlacement expected;
    };
    const Case cases[] = {
        {"stretched", {{673, 286}}, 720, 576, {0, 0, 673, 286, 0, 0, 720, 576}},
        {"bars left and right", {{673, 286}, true}, 720, 576, {157, 0, 358, 286, 0, 0, 720, 576}},
        {"bars above and below", {{400, 400}, true}, 1280, 720, {0, 87, 400, 225, 0, 0, 1280, 720}},
        {"zoom 2 at the centre",
         {{400, 300}, true, 2.0},
         320,
         240,
         {0, 0, 400, 300, 80, 60, 160, 120}},
        {"zoom 2 off the edge",
         {{400, 300}, true, 2.0, 0.95, 0.0},
         320,
         240,
         {0, 0, 400, 300, 160, 0, 160, 120}},
        {"zoom beyond the limit",
         {{400, 300}, false, 100.0, 0.5, 0.5},
         320,
         240,
         {0, 0, 400, 300, 140, 104, 40, 30}},
    };
    for (const Case& c : cases) {
        const PicturePlacement p = PlacePicture(c.geometry, c.width, c.height);
        const PicturePlacement& e = c.expected;
        EXPECT_EQ((std::vector<int>{p.x, p.y, p.width, p.height}),
                  (std::vector<int>{e.x, e.y, e.width, e.height}))
            << c.what;
        EXPECT_EQ((std::vector<int>{p.crop_x, p.crop_y, p.crop_width, p.crop_height}),
                  (std::vector<int>{e.crop_x, e.crop_y, e.crop_width, e.crop_height}))
            << c.what;
    }
}

// The window image follows the geometry: a letterboxed picture is placed
// beside its bars, an odd window width is covered to its last column, and a
// zoomed window shows the part asked for, on a mirrored slot the part at
// the side the mirror brings there.
TEST_P(ViewTest, GeometryPlacesAndCropsThePicture) {
    const auto picture = MakePicture(64, 48, [](int x, int) { return x < 32 ? kRed : kBlue; });
    sink.SetClientSize({128, 48});
    sink.SetGeometry({{}, true});
    ASSERT_EQ(Show(picture, 64, 48, 40), 1);
    VideoImage image = sink.LastImage();
    EXPECT_EQ((std::vector<int>{image.x, image.y, image.width, image.height}),
              (std::vector<int>{32, 0, 64, 48}));
    EXPECT_EQ(image.client, (ClientSize{128, 48}));
    EXPECT_TRUE(IsRed(PixelAt(image, 4, 20)));
    EXPECT_TRUE(IsBlue(PixelAt(image, 60, 20)));

    sink.SetClientSize({65, 48});
    sink.SetGeometry({});
    Show(picture, 64, 48, 80);
    image = sink.LastImage();
    EXPECT_EQ(image.width, 65);
    EXPECT_TRUE(IsBlue(PixelAt(image, 64, 20)));

    sink.SetClientSize({64, 48});
    sink.SetGeometry({{}, false, 2.0, 0.25, 0.5});  // the left half, magnified
    for (int slot : {0, 1}) {
        settings.SetMirrored(slot, slot == 1);
        Show(picture, 64, 48, 120 + slot, slot);
        image = sink.LastImage();
        for (int x : {2, 32, 61}) {
            EXPECT_EQ(IsRed(PixelAt(image, x, 24)), slot == 0) << "slot " << slot << " x " << x;
            EXPECT_EQ(IsBlue(PixelAt(image, x, 24)), slot == 1) << "slot " << slot << " x " << x;
        }
    }
}

// A geometry change makes the same picture a new drawing; unchanged, it is
// a repaint and converts nothing.
TEST_P(ViewTest, ConvertsOncePerPictureAndGeometry) {
    const auto picture = MakePicture(64, 48, [](int, int) { return kRed; });
    Show(picture, 64, 48, 40);
    Show(picture, 64, 48, 40);
    EXPECT_EQ(view.Conversions(), 2u);  // the sink keeps nothing: drawn again
    CountingKeepingSink keeping;
    ImplACVirtualMovie kept_view{&settings};
    kept_view.SetShowMode(GetParam());
    ASSERT_EQ(kept_view.SetWindow(&keeping), 1);
    for (int i = 0; i < 3; ++i) kept_view.ShowFrame(picture.data(), 40, 64, 48, 0);
    EXPECT_EQ(kept_view.Conversions(), 1u);
    keeping.geometry.zoom = 2.0;
    kept_view.ShowFrame(picture.data(), 40, 64, 48, 0);
    EXPECT_EQ(kept_view.Conversions(), 2u);
    EXPECT_EQ(keeping.presented, 2);
}

// The filter's blank picture is YUYV and drawn without conversion; a decoded
// picture at 0 ms is converted like any other.
TEST_P(ViewTest, BlankPictureAndPictureAtZero) {
    std::vector<uint8_t> blank(176 * 144 * 2, 0);
    for (size_t i = 0; i < blank.size(); i += 2) {  // black YUYV
        blank[i] = 16;
        blank[i + 1] = 128;
    }
    ASSERT_EQ(view.ShowFrameText(blank.data(), 176, 144, 0, "Closed"), 1);
    VideoImage image = sink.LastImage();
    EXPECT_EQ(image.text, "Closed");
    EXPECT_LT(PixelAt(image, 30, 20).g, 10);
    ASSERT_EQ(view.ShowFrame(blank.data(), 0, 176, 144, 0, Layout::Yuyv), 1);
    EXPECT_LT(PixelAt(sink.LastImage(), 30, 20).g, 10);

    const auto red = MakePicture(64, 48, [](int, int) { return kRed; });
    Show(red, 64, 48, 0);
    EXPECT_TRUE(IsRed(PixelAt(sink.LastImage(), 30, 20)));
    EXPECT_EQ(view.ShowFrame(nullptr, 40, 64, 48, 0), 0);
    EXPECT_EQ(view.ShowFrameText(nullptr, 176, 144, 0, "Closed"), 0);
}

// A window that counts what it is given, with or without a use for pixels
// and with or without keeping its picture for repaints.
class CountingSink : public VideoSink {
  public:
    CountingSink(bool pixels, bool keeps) : pixels_(pixels), keeps_(keeps) {}
    ClientSize GetClientSize() const override { return {64, 48}; }
    void Present(VideoImage image) override { images.push_back(std::move(image)); }
    bool WantsPixels() const override { return pixels_; }
    bool Repaint() override {
        ++repaints;
        return keeps_;
    }
    std::vector<VideoImage> images;
    int repaints = 0;

  private:
    const bool pixels_;
    const bool keeps_;
};

// An unchanged picture is repainted by the window that keeps it, or given
// again to one that does not; a window without a use for pixels gets the
// picture's timestamp and texts but nothing converted.
TEST(ViewSinks, RepaintsAndWindowsWithoutPixels) {
    struct Case {
        bool pixels, keeps;
        size_t presents;  // for pictures 40, 40 again, 80 and the closed blank
    };
    const auto red = MakePicture(64, 48, [](int, int) { return kRed; });
    const std::vector<uint8_t> blank(176 * 144 * 2, 128);
    for (const Case& c :
         {Case{true, true, 3}, Case{true, false, 4}, Case{false, true, 3}, Case{false, false, 4}}) {
        const std::string what = std::string(c.pixels ? "pixels" : "no pixels") +
                                 (c.keeps ? ", keeps" : ", does not keep");
        for (int mode : {ImplACVirtualMovie::kShowDirect, ImplACVirtualMovie::kShowGdi}) {
            CountingSink sink(c.pixels, c.keeps);
            ImplACVirtualMovie view;
            view.SetShowMode(mode);
            ASSERT_EQ(view.SetWindow(&sink), 1);
            for (int64_t ts : {40, 40, 80}) view.ShowFrame(red.data(), ts, 64, 48, 0);
            ASSERT_EQ(view.ShowFrameText(blank.data(), 176, 144, 0, "Closed"), 1);
            EXPECT_EQ(sink.repaints, 1) << what;
            ASSERT_EQ(sink.images.size(), c.presents) << what;
            const VideoImage& last_picture = sink.images[c.presents - 2];
            EXPECT_EQ(last_picture.timestamp, 80) << what;
            EXPECT_EQ(sink.images.back().text, "Closed") << what;
            EXPECT_TRUE(sink.images.back().blank) << what;
            for (const VideoImage& image : sink.images) {
                EXPECT_EQ(image.width, 64) << what;
                EXPECT_EQ(image.pixels.empty(), !c.pixels) << what;
            }
            if (c.pixels) {
                EXPECT_TRUE(IsRed(PixelAt(last_picture, 30, 20))) << what;
            }
        }
    }
}

TEST(ViewSizes, SourceAndWorkingSizes) {
    struct Case {
        int mode, width, height, client_width;
        int source_width, source_height;  // YUY2 path
        int gdi_width, gdi_height;        // RGB path
    };
    const Case cases[] = {
        {ImplACVirtualMovie::kShowDirect, 1920, 1080, 641, 642, 270, 0, 0},
        {ImplACVirtualMovie::kShowDirect, 1280, 720, 480, 480, 270, 0, 0},
        {ImplACVirtualMovie::kShowDirect, 1278, 720, 480, 1278, 720, 0, 0},
        {ImplACVirtualMovie::kShowDirect, 720, 576, 480, 720, 576, 0, 0},
        {ImplACVirtualMovie::kShowGdi, 720, 576, 480, 0, 0, 180, 144},
        {ImplACVirtualMovie::kShowGdi, 704, 576, 480, 0, 0, 704, 576},
        {ImplACVirtualMovie::kShowGdi, 720, 480, 480, 0, 0, 720, 480},
        {ImplACVirtualMovie::kShowGdi, 1920, 1080, 480, 0, 0, 480, 270},
    };
    for (const Case& c : cases) {
        RecordingVideoSink sink({c.client_width, 270});
        ImplACVirtualMovie view;
        view.SetShowMode(c.mode);
        ASSERT_EQ(view.SetWindow(&sink), 1);
        const std::vector<uint8_t> picture(c.width * c.height * 3 / 2, 100);
        ASSERT_EQ(view.ShowFrame(picture.data(), 40, c.width, c.height, 0), 1);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        if (c.mode == ImplACVirtualMovie::kShowDirect) {
            EXPECT_EQ(view.SourceWidth(), c.source_width) << what;
            EXPECT_EQ(view.SourceHeight(), c.source_height) << what;
            EXPECT_EQ(view.GetPixelFormat(), ImplACVirtualMovie::kFormatYuy2);
        } else {
            EXPECT_EQ(view.GdiWidth(), c.gdi_width) << what;
            EXPECT_EQ(view.GdiHeight(), c.gdi_height) << what;
        }
        EXPECT_EQ(sink.LastImage().width, c.client_width) << what;
        EXPECT_EQ(sink.LastImage().height, 270) << what;
    }
}

TEST(ViewSizes, UnknownShowModeDrawsNothing) {
    RecordingVideoSink sink;
    ImplACVirtualMovie view;
    view.SetShowMode(2);
    ASSERT_EQ(view.SetWindow(&sink), 1);
    const std::vector<uint8_t> picture(64 * 48 * 3 / 2, 100);
    EXPECT_EQ(view.ShowFrame(picture.data(), 40, 64, 48, 0), 1);
    EXPECT_EQ(sink.Count(), 0u);
}

TEST(ViewSizes, NoWindowNoInit) {
    ImplACVirtualMovie view;
    EXPECT_EQ(view.SetWindow(nullptr), 0);
    EXPECT_FALSE(view.IsInitialised());
}

}  // namespace
