/*
 * Tests the video layout on two levels. The first tests call the plain geometry functions, which
 * turn a window count and an area into a style and a list of cells. The others drive a real layout
 * dialog, built by the fixture on a fake host and a bare main window, through its methods or
 * through Qt mouse and key events, and then read geometry, shown channels, signals and stored
 * settings. Channels count from 0, and a channel is not the same as its position: dragging
 * exchanges positions while each window keeps its channel.
 */
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "UiTestSupport.h"
#include "app/AppContext.h"
#include "fixtures/TestSupport.h"
#include "ui/GCEVideoDialog.h"
#include "ui/GCEVideoLayoutDialog.h"
#include "ui/VideoLayoutGeometry.h"

using testsupport::TempDir;

namespace {

struct CellCase {
    int count;
    int width, height;
    int position;
    QRect expected;
};

TEST(LayoutCells, CellsByCountAndPosition) {
    // With 8 windows in 400 x 300 the unit is 100 x 75 and the large window takes 3 x 3 units, 300
    // x 225. The other seven run down the right column and along the bottom, ending at the bottom
    // left with position 7. With 13 the large window takes 2 x 2 of a 4 x 4 grid (16 - 4 + 1 =
    // 13), with 17 it takes 3 x 3 of 5 x 5 (25 - 9 + 1 = 17). For 4 in 401 x 301 the inner edge is
    // at 200, 150, so the last cell gets the odd pixel: 201 x 151.
    const CellCase cases[] = {
        {8, 400, 300, 0, QRect(0, 0, 300, 225)},     // large window: 3 x 3 of 4 x 4 cells
        {8, 400, 300, 3, QRect(300, 150, 100, 75)},  // right column, third row
        {8, 400, 300, 4, QRect(300, 225, 100, 75)},  // bottom-right corner
        {8, 400, 300, 7, QRect(0, 225, 100, 300 - 225)},
        {12, 600, 600, 0, QRect(0, 0, 500, 500)},  // five sixths of each side
        {12, 600, 600, 11, QRect(0, 500, 100, 100)},
        {6, 300, 300, 5, QRect(0, 200, 100, 100)},
        {4, 401, 301, 3, QRect(200, 150, 201, 151)},  // edge cells reach the far edges
        {9, 300, 300, 4, QRect(100, 100, 100, 100)},
        {1, 333, 222, 0, QRect(0, 0, 333, 222)},
        {13, 400, 400, 0, QRect(0, 0, 200, 200)},
        {13, 400, 400, 1, QRect(200, 0, 100, 100)},
        {17, 500, 500, 0, QRect(0, 0, 300, 300)},
        {17, 500, 500, 16, QRect(400, 400, 100, 100)},
    };
    for (const auto& c : cases) {
        // StyleForCount may rewrite the count it is pointed at, so it works on a copy and the case
        // keeps the number asked for.
        int count = c.count;
        const LayoutStyle style = StyleForCount(&count);
        const auto cells = LayoutCells(style, count, c.width, c.height);
        // Stops here on a wrong size, because the next line indexes the cells by position.
        ASSERT_EQ(int(cells.size()), count) << c.count;
        EXPECT_EQ(cells[c.position], c.expected) << c.count << " position " << c.position;
    }
}

// A count with no layout of its own, such as 7 or 0, falls back to the uniform grid of 4, and the
// caller's count is changed to 4 with it.
TEST(LayoutCells, StyleByCount) {
    const struct {
        int count;
        LayoutStyle style;
        int used;
    } cases[] = {{1, LayoutStyle::kUniform, 1},       {4, LayoutStyle::kUniform, 4},
                 {9, LayoutStyle::kUniform, 9},       {36, LayoutStyle::kUniform, 36},
                 {6, LayoutStyle::kBorder, 6},        {12, LayoutStyle::kBorder, 12},
                 {13, LayoutStyle::kLargeInGrid, 13}, {17, LayoutStyle::kLargeInGrid, 17},
                 {7, LayoutStyle::kUniform, 4},       {0, LayoutStyle::kUniform, 4}};
    for (const auto& c : cases) {
        int count = c.count;
        EXPECT_EQ(StyleForCount(&count), c.style) << c.count;
        EXPECT_EQ(count, c.used) << c.count;
    }
}

// Answers the layout's questions from plain fields that a test sets or reads directly. The channel
// index is not checked, so it must stay within 0 to 11 whatever number the channels field reports.
class FakeHost : public VideoLayoutHost {
  public:
    bool ChannelClosed(int channel) const override { return closed[channel]; }
    void SetChannelClosed(int channel, bool value) override { closed[channel] = value; }
    bool ChannelHasRow(int channel) const override { return has_row[channel]; }
    int ChannelCount() const override { return channels; }
    int channels = 12;
    bool closed[12] = {};
    bool has_row[12] = {};
};

// Member order matters: the application object exists before the widgets, and the settings context
// and host are declared before main_window. Destruction runs in reverse, so the main window
// deletes its child layout while the host and context that the layout was given are still alive.
struct Layout : ::testing::Test {
    AppGuard app;
    TempDir dir;
    AppContext ctx{Q(dir.path())};
    FakeHost host;
    QWidget main_window;
    GCEVideoLayoutDialog* layout = nullptr;

    void SetUp() override {
        // Stored before the dialog is built, because the dialog takes its audio channel from the
        // settings at creation.
        ctx.GetSettings().Set(setting::kAudioChannel, 3);
        layout = new GCEVideoLayoutDialog(ctx, &host, &main_window);
        main_window.resize(600, 500);
        // The expected rectangles in the tests below derive from this 400 x 300 size: halves are
        // 200 x 150, quarters 100 x 75.
        layout->setGeometry(10, 20, 400, 300);
        main_window.show();
    }
    QRect Geometry(int channel) const { return layout->Window(channel)->geometry(); }
    bool Shown(int channel) const { return layout->Window(channel)->IsShown(); }
    // Lists channels in ascending order, wherever their windows are placed, so it tells which
    // windows are shown but not their arrangement.
    std::vector<int> ShownChannels() const {
        std::vector<int> shown;
        for (int i = 0; i < 12; ++i)
            if (Shown(i)) shown.push_back(i);
        return shown;
    }
};

// The channel count is the host's when it names 1 to 12 windows, else 12.
TEST_F(Layout, TakesTheHostsChannelCountAndTheStoredAudioChannelAtCreation) {
    EXPECT_EQ(layout->AudioChannel(), 3);
    EXPECT_EQ(layout->ChannelCount(), 12);
    // The limits from both sides: 1 is accepted, while 0, 13 and -1 each give 12. Every pass
    // builds a fresh dialog, since the count is taken at creation.
    for (const auto& [told, taken] : {std::pair{4, 4}, {1, 1}, {0, 12}, {13, 12}, {-1, 12}}) {
        host.channels = told;
        GCEVideoLayoutDialog other(ctx, &host, &main_window);
        EXPECT_EQ(other.ChannelCount(), taken) << told;
    }
}

TEST_F(Layout, EightWindowLayoutPlacesWindowsAndHidesTheRest) {
    layout->SetLayoutByCount(8);
    EXPECT_EQ(Geometry(0), QRect(0, 0, 300, 225));
    EXPECT_EQ(Geometry(7), QRect(0, 225, 100, 75));
    EXPECT_EQ(ShownChannels(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(layout->Window(8)->isVisible());
}

TEST_F(Layout, GroupsOfFourFollowLastAndNext) {
    layout->SetLayoutByCount(4);
    EXPECT_EQ(ShownChannels(), (std::vector<int>{0, 1, 2, 3}));
    // Moves the selection to the first channel of the next group, 0 to 4, and the shown windows
    // follow it. Window 4 then stands in the first cell, so a cell belongs to a place within the
    // group and not to a fixed channel.
    layout->NextButton();
    EXPECT_EQ(layout->SelectedChannel(), 4);
    EXPECT_EQ(ShownChannels(), (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(Geometry(4), QRect(0, 0, 200, 150));
    layout->LastButton();
    EXPECT_EQ(layout->SelectedChannel(), 0);
    EXPECT_EQ(ShownChannels(), (std::vector<int>{0, 1, 2, 3}));
    // Choosing the layout again shows the group of the selected window.
    layout->SelectWindow(6);
    layout->SetLayoutByCount(4);
    // Channel 6 belongs to the second group, 4 to 7, so that whole group is shown and not one
    // starting at 6.
    EXPECT_EQ(ShownChannels(), (std::vector<int>{4, 5, 6, 7}));
}

TEST_F(Layout, LastAndNextDoNothingInANineGrid) {
    layout->SetLayoutByCount(9);
    layout->SelectWindow(2);
    const QRect before = Geometry(2);
    layout->NextButton();
    layout->LastButton();
    EXPECT_EQ(layout->SelectedChannel(), 2);
    // -1 means that no window is shown alone.
    EXPECT_EQ(layout->Single(), -1);
    EXPECT_EQ(Geometry(2), before);
    EXPECT_EQ(ShownChannels().size(), 9u);
}

TEST_F(Layout, SingleModeCyclesAndWraps) {
    layout->SetLayoutByCount(9);
    // 11 is the last of the 12 channels, so one step forward has to wrap to 0 and one step back
    // from there has to return to 11.
    layout->SelectWindow(11);
    layout->SingleButton();  // grid: the selected window alone
    EXPECT_EQ(ShownChannels(), std::vector<int>{11});
    EXPECT_EQ(Geometry(11), QRect(0, 0, 400, 300));
    layout->SingleButton();  // single: the next one, 11 wraps to 0
    EXPECT_EQ(ShownChannels(), std::vector<int>{0});
    layout->LastButton();
    EXPECT_EQ(ShownChannels(), std::vector<int>{11});
    layout->SetLayoutByCount(4);  // a layout button leaves single mode
    EXPECT_EQ(layout->Single(), -1);
}

// A double click shows that window alone over the whole screen; another
// (or Escape) brings back the grid in the main window.
TEST_F(Layout, DoubleClickShowsTheWindowFullScreenAndRestores) {
    layout->SetLayoutByCount(9);
    const QRect grid = Geometry(4);
    // Both ways back are tried from the same grid, so the second pass also shows that the first
    // one left the layout able to enter full screen again.
    for (bool escape : {false, true}) {
        QTest::mouseDClick(layout->Window(4), Qt::LeftButton);
        EXPECT_TRUE(layout->IsFullScreen());
        EXPECT_EQ(ShownChannels(), std::vector<int>{4});
        // Compared with the layout's own rectangle, because the size of the screen is not known to
        // the test.
        EXPECT_EQ(Geometry(4), layout->rect());
        if (escape)
            QTest::keyClick(layout->Window(4), Qt::Key_Escape);
        else
            QTest::mouseDClick(layout->Window(4), Qt::LeftButton);
        EXPECT_FALSE(layout->IsFullScreen());
        EXPECT_EQ(ShownChannels().size(), 9u);
        EXPECT_EQ(Geometry(4), grid);
    }
}

TEST_F(Layout, DragSwapsWindowsAndDefaultScreenRestores) {
    layout->SetLayoutByCount(8);
    GCEVideoDialog* three = layout->Window(3);
    const QRect zero_cell = Geometry(0);
    const QRect three_cell = Geometry(3);
    QTest::mousePress(three, Qt::LeftButton, {}, QPoint(10, 10));
    // Built by hand to carry the state of a drag: a move changes no button, hence NoButton, while
    // the left button is held, hence LeftButton in the button set. The pointer has gone 10 pixels
    // each way from the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), three->mapToGlobal(QPointF(20, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(three, &move);
    EXPECT_EQ(three->DragState(), GCEVideoDialog::Drag::kMoved);
    // Released over window 0.
    const QPoint over_zero = three->mapFromGlobal(layout->mapToGlobal(QPoint(50, 50)));
    // The release position is given in the dragged window's own coordinates and may lie outside
    // it: layout point (50, 50), seen from cell 3 at (300, 150), is (-250, -100).
    QTest::mouseRelease(three, Qt::LeftButton, {}, over_zero);
    // The two windows exchange positions, and so cells; the dragged one becomes the selected one.
    EXPECT_EQ(layout->PositionOf(3), 0);
    EXPECT_EQ(layout->PositionOf(0), 3);
    EXPECT_EQ(Geometry(3), zero_cell);
    EXPECT_EQ(Geometry(0), three_cell);
    EXPECT_EQ(layout->SelectedChannel(), 3);

    // Puts every window back at the position of its own number, which undoes the exchange.
    layout->DefaultScreen();
    EXPECT_EQ(Geometry(0), zero_cell);
    EXPECT_EQ(Geometry(3), three_cell);
}

TEST_F(Layout, FullScreenDetachesAndEscapeRestores) {
    layout->SetLayoutByCount(9);
    layout->SetFullScreen(true);
    EXPECT_TRUE(layout->isWindow());
    EXPECT_EQ(layout->windowTitle(), "Lumenfield");
    EXPECT_FALSE(main_window.isVisible());
    QTest::keyClick(layout->Window(0), Qt::Key_Escape);
    EXPECT_FALSE(layout->IsFullScreen());
    EXPECT_EQ(layout->parentWidget(), &main_window);
    // The place inside the main window has to survive the time as a separate top-level window.
    EXPECT_EQ(layout->geometry(), QRect(10, 20, 400, 300));
    EXPECT_TRUE(main_window.isVisible());
    // The middle cell of 3 x 3 in 400 x 300: 400 / 3 gives 133, so column 1 starts at 133 and is
    // 133 wide, and the last column takes the remaining 134.
    EXPECT_EQ(Geometry(4), QRect(133, 100, 133, 100));
}

TEST_F(Layout, SpaceAsksTheMainWindowToPlay) {
    QSignalSpy play(layout, &GCEVideoLayoutDialog::PlayRequested);
    // The key goes to a single video window, yet the signal is expected from the layout that holds
    // it, and exactly once.
    QTest::keyClick(layout->Window(2), Qt::Key_Space);
    EXPECT_EQ(play.count(), 1);
}

// Gives the first item with exactly this text, or null when there is none; the text therefore has
// to be in the menu's current language.
QAction* Item(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

TEST_F(Layout, ContextMenuItemsFollowTheirRules) {
    // Two opposite channels: 5 is closed and has no row, 2 is open and has one. Close and Open
    // follow the closed flag, Property follows the row.
    host.closed[5] = true;
    host.has_row[2] = true;
    // Built without a parent, so the test owns the menu and frees it.
    std::unique_ptr<QMenu> menu(layout->BuildContextMenu(2, nullptr));
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts.join(","),
              "Exit Fullscreen,Default Screen,-,Mute,Audio 1,Audio 2,Audio 3,Audio 4,Audio 5,"
              "Audio 6,Audio 7,Audio 8,-,Close,Open,Property,-,Stretch to Window,Reset Zoom,-,"
              "Snapshot All Windows");
    EXPECT_FALSE(Item(menu.get(), "Exit Fullscreen")->isEnabled());
    EXPECT_TRUE(Item(menu.get(), "Close")->isEnabled());
    EXPECT_FALSE(Item(menu.get(), "Open")->isEnabled());
    EXPECT_TRUE(Item(menu.get(), "Property")->isEnabled());
    // Labels count from 1 and channels from 0, so the stored 3 checks "Audio 4".
    EXPECT_TRUE(Item(menu.get(), "Audio 4")->isChecked());             // the stored channel 3
    EXPECT_FALSE(Item(menu.get(), "Stretch to Window")->isChecked());  // aspect kept by default
    EXPECT_FALSE(Item(menu.get(), "Reset Zoom")->isEnabled());         // nothing zoomed

    Item(menu.get(), "Close")->trigger();
    // The menu item acts through the host: the fake's flag changes, not just something inside the
    // dialog.
    EXPECT_TRUE(host.closed[2]);
    QSignalSpy property(layout, &GCEVideoLayoutDialog::PropertyRequested);
    Item(menu.get(), "Property")->trigger();
    ASSERT_EQ(property.count(), 1);
    // The signal's first argument is the channel whose menu was opened.
    EXPECT_EQ(property[0][0].toInt(), 2);

    std::unique_ptr<QMenu> closed(layout->BuildContextMenu(5, nullptr));
    EXPECT_FALSE(Item(closed.get(), "Close")->isEnabled());
    EXPECT_TRUE(Item(closed.get(), "Open")->isEnabled());
    EXPECT_FALSE(Item(closed.get(), "Property")->isEnabled());
}

TEST_F(Layout, MenuLanguageAndAudioChoiceIsStored) {
    ctx.SetLanguage("x.ini", "German");
    std::unique_ptr<QMenu> menu(layout->BuildContextMenu(0, nullptr));
    ASSERT_NE(Item(menu.get(), "Stumm"), nullptr);
    // For Chinese this menu keeps its English texts, so "Mute" and "Audio 6" are looked up by
    // those words.
    ctx.SetLanguage("x.ini", "Chinese");
    menu.reset(layout->BuildContextMenu(0, nullptr));
    ASSERT_NE(Item(menu.get(), "Mute"), nullptr);
    QSignalSpy audio(layout, &GCEVideoLayoutDialog::AudioChannelChosen);
    Item(menu.get(), "Mute")->trigger();
    ASSERT_EQ(audio.count(), 1);
    // Mute is sent through the same signal as a channel choice, as -10, which no channel number
    // can equal.
    EXPECT_EQ(audio.back()[0].toInt(), -10);
    menu.reset(layout->BuildContextMenu(0, nullptr));
    Item(menu.get(), "Audio 6")->trigger();
    EXPECT_EQ(audio.back()[0].toInt(), 5);
    // Deleted by hand so that the setting is read after the layout is gone; the choice has to
    // outlive it. The pointer is cleared because it no longer refers to a window.
    delete layout;
    layout = nullptr;
    EXPECT_EQ(ctx.GetSettings().Get(setting::kAudioChannel), 5);
}

TEST_F(Layout, WindowsPaintTheLatestPictureFromAnyThread) {
    layout->SetLayoutByCount(4);
    GCEVideoDialog* window = layout->Window(1);
    // Lets pending resize events run first, so that the client size read next is that of a cell:
    // 400 / 2 by 300 / 2.
    QApplication::processEvents();
    const ClientSize size = window->GetClientSize();
    EXPECT_EQ(size.width, 200);
    EXPECT_EQ(size.height, 150);
    std::thread presenter([&] {
        for (uint8_t shade : {40, 200}) {
            VideoImage image;
            image.width = size.width;
            image.height = size.height;
            image.stride = size.width * 4;
            // Four bytes per pixel, all set to the shade, so each colour channel reads back as
            // that same value. For 200 x 150 this is 800 * 150 = 120000 bytes.
            image.pixels.assign(size_t(image.stride) * image.height, shade);
            window->Present(std::move(image));
        }
    });
    // Both pictures have been handed over before this thread handles events again, so only the
    // second, shade 200, may be seen.
    presenter.join();
    QApplication::processEvents();
    const QImage shown = window->grab().toImage();
    EXPECT_EQ(qRed(shown.pixel(100, 75)), 200);
    const QImage latest = window->LatestPicture();
    EXPECT_EQ(qGreen(latest.pixel(10, 10)), 200);
}

// A window gives a replaced picture's pixels back for the next one, but not
// those of a larger size it had before: a window once shown full screen
// would otherwise hold that much memory for ever. A resize lets it go too.
TEST_F(Layout, WindowsRecycleOnlyPixelsOfTheSizeAskedFor) {
    GCEVideoDialog* window = layout->Window(0);
    auto present = [&](int width, int height) {
        VideoImage image;
        image.width = width;
        image.height = height;
        image.stride = width * 4;
        image.pixels.assign(size_t(image.stride) * height, 90);
        window->Present(std::move(image));
    };
    // In bytes, 5760000 for the full-screen picture and 360000 for the cell. No events are handled
    // between the calls below, so each picture is replaced before it is painted.
    const size_t full = size_t(1600) * 4 * 900, cell = size_t(400) * 4 * 225;
    present(1600, 900);
    present(1600, 900);  // replaces the first before a paint: its pixels are the spare
    EXPECT_EQ(window->RecycledPixels(cell).capacity(), 0u) << "a full-screen buffer for a cell";
    // The request for the smaller size above has already dropped the unsuitable spare, so asking
    // for the large size now finds nothing either.
    EXPECT_EQ(window->RecycledPixels(full).capacity(), 0u) << "the one let go was kept";
    present(1600, 900);
    // The last present replaced another large picture and so left a new spare; this request fits
    // it and takes it away.
    EXPECT_GE(window->RecycledPixels(full).capacity(), full);
    present(400, 225);  // the full-screen picture it replaces is the spare
    EXPECT_EQ(window->RecycledPixels(cell).capacity(), 0u);
    present(400, 225);
    EXPECT_GE(window->RecycledPixels(cell).capacity(), cell);
    // The request before took the spare, so one more replacement is needed to have something for
    // the resize to drop.
    present(400, 225);
    window->resize(window->width() + 20, window->height());
    EXPECT_EQ(window->RecycledPixels(cell).capacity(), 0u) << "kept over a resize";
}

TEST_F(Layout, IdlePictureShowsUntilVideoArrives) {
    QImage idle(40, 30, QImage::Format_RGB32);
    idle.fill(QColor(0, 255, 0));
    const QString path = Q(dir / "does.jpg");
    ASSERT_TRUE(idle.save(path, "JPG"));
    layout->SetLayoutByCount(1);
    layout->SetIdlePicture(path);
    const QImage shown = layout->Window(0)->grab().toImage();
    // JPEG is lossy, so the green is checked against limits instead of exact values. The point is
    // the centre of the single 400 x 300 window, and the 40 x 30 picture has the same proportions.
    EXPECT_GT(qGreen(shown.pixel(200, 150)), 200);
    EXPECT_LT(qRed(shown.pixel(200, 150)), 60);
}

}  // namespace
