#pragma once

#include <array>
#include <vector>

#include <QRect>
#include <QWidget>

#include "ui/VideoLayoutGeometry.h"

class AppContext;
class GCEVideoDialog;
class QMenu;
class VideoSink;

// What the video layout asks of the main window about each channel.
class VideoLayoutHost {
  public:
    virtual ~VideoLayoutHost() = default;
    virtual bool ChannelClosed(int channel) const = 0;
    virtual void SetChannelClosed(int channel, bool closed) = 0;
    // The channel's file has a row in the list for the current recording.
    virtual bool ChannelHasRow(int channel) const = 0;
    // Saves the next picture of each of these channels.
    virtual void TakeSnapshots(const std::vector<int>& channels) { (void)channels; }
    // The number of channels, which is also the number of video windows.
    virtual int ChannelCount() const = 0;
};

// The video layout (dialog 130): twelve video windows placed on a grid of
// 1 to 36 cells, one window alone (single mode), or the whole layout full
// screen. The order of positions changes by dragging one window onto another.
class GCEVideoLayoutDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 130;
    static constexpr int kWindows = 12;
    static constexpr int kMuteChannel = -10;
    static constexpr int kAudioItems = 8;
    static constexpr char kFullScreenTitle[] = "Lumenfield";

    // Takes the channel count from `host` (12 when it names none of 1 to
    // 12) and the stored audio channel from the settings.
    GCEVideoLayoutDialog(AppContext& context, VideoLayoutHost* host, QWidget* parent);
    ~GCEVideoLayoutDialog() override;  // stores the audio channel

    void SetLayout(LayoutStyle style, int count);
    // The style by the count (any unknown count is 4), leaving single mode,
    // showing the group of four that holds the selected window.
    void SetLayoutByCount(int count);
    void SelectWindow(int channel);
    void ShowSingle(int channel);
    void ToggleSingle(int channel);
    void SetFullScreen(bool on);
    // A double click: the window alone over the whole screen; again (or
    // leaving full screen any other way), the layout as it was.
    void ToggleFullScreenWindow(int channel);
    void SetAudioChannel(int channel);
    void DefaultScreen();
    void SetIdlePicture(const QString& path);
    void ClearPictures();
    // Pictures keep their aspect ratio (letterboxed) or are stretched over
    // their windows; stored as "KeepAspectRatio".
    void SetKeepAspect(bool keep);
    bool KeepAspect() const;

    // The main window's layout buttons.
    void SingleButton();
    void LastButton();
    void NextButton();

    // The selected window's channel; 0 when none is selected.
    int SelectedChannel() const;
    int AudioChannel() const { return audio_channel_; }
    LayoutStyle Style() const { return style_; }
    int Count() const { return count_; }
    int Single() const { return single_; }
    bool IsFullScreen() const { return full_screen_; }
    int ChannelCount() const { return channel_count_; }
    GCEVideoDialog* Window(int channel) const { return windows_[channel]; }
    GCEVideoDialog* WindowAt(int position) const { return order_[position]; }
    int PositionOf(int channel) const;
    VideoSink* Sink(int channel) const;

    // Called by the video windows.
    void DropOn(int channel, const QPoint& global);
    void SwapPositions(int channel_a, int channel_b);
    void ShowContextMenu(int channel, const QPoint& global);
    // Builds the context menu of a window for the current language.
    QMenu* BuildContextMenu(int channel, QWidget* parent);
    // The channels of the windows the layout shows with a decoded picture, in
    // position order.
    std::vector<int> ShownChannels() const;
    // Escape leaves full screen, Space asks to play; true when handled.
    bool HandleKey(int key);

  signals:
    // To the main window, on its thread.
    void WindowSelected(int channel);
    // The audio channel chosen in a window's menu (-10: mute).
    void AudioChannelChosen(int channel);
    // A window's Property: the properties of the file its channel plays.
    void PropertyRequested(int channel);
    // Space in a video window: the play-forward command.
    void PlayRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Relayout();
    int GroupStart() const;

    AppContext& context_;
    VideoLayoutHost* host_;
    QWidget* home_;                                    // the main window the layout lives in
    std::array<GCEVideoDialog*, kWindows> windows_{};  // by channel (the default order)
    std::array<GCEVideoDialog*, kWindows> order_{};    // by position
    LayoutStyle style_ = LayoutStyle::kBorder;
    int count_ = 8;
    int single_ = -1;
    bool full_screen_ = false;
    int single_before_full_ = -1;  // single mode to restore when full screen ends
    bool restore_single_ = false;  // full screen came from a double click
    QRect saved_rect_;
    int audio_channel_ = 0;
    int channel_count_ = kWindows;
};
