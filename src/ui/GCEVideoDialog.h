#pragma once

#include <atomic>
#include <mutex>

#include <QImage>
#include <QWidget>

#include "engine/VideoSink.h"

class GCEVideoLayoutDialog;

// One channel's video window. The presentation thread hands it finished
// pictures (Present, any thread); the window keeps the latest and paints it
// on the GUI thread. Without a picture it shows the idle picture. Mouse and
// keys go to the layout: click selects, drag swaps, double click toggles
// single mode, right click opens the context menu.
class GCEVideoDialog : public QWidget, public VideoSink {
    Q_OBJECT
  public:
    enum class Drag { kNone = 0, kPressed = 1, kMoved = 2 };

    GCEVideoDialog(GCEVideoLayoutDialog* layout, int channel, QWidget* parent);
    ~GCEVideoDialog() override;

    int Channel() const { return channel_; }
    bool IsSelected() const { return selected_; }
    void SetSelected(bool selected);
    bool IsShown() const { return shown_; }
    void SetShown(bool shown) { shown_ = shown; }
    void SetIdlePicture(const QString& path);
    // Back to the idle picture until the next Present.
    void ClearPicture();
    Drag DragState() const { return drag_; }

    // VideoSink, any thread.
    ClientSize GetClientSize() const override;
    void Present(VideoImage image) override;
    // The window keeps the picture it was given, so a repaint needs nothing
    // unless the picture was cleared since.
    bool Repaint() override { return holds_picture_.load(); }

    // The latest picture handed over (GUI thread), null when none.
    QImage LatestPicture() const;
    // Pictures painted since creation.
    int PaintedCount() const { return painted_; }
    // Decoded pictures of distinct timestamps that reached the screen since creation.
    int ShownCount() const { return shown_pictures_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void TakePending();
    void PaintText(QPainter& painter, const VideoImage& image);

    GCEVideoLayoutDialog* layout_;
    const int channel_;
    bool selected_ = false;
    bool shown_ = false;
    Drag drag_ = Drag::kNone;
    QImage idle_;
    int painted_ = 0;
    int shown_pictures_ = 0;  // GUI thread

    // The hand-off from the presentation thread.
    mutable std::mutex mutex_;  // guards pending_ and has_pending_
    VideoImage pending_;
    bool has_pending_ = false;
    std::atomic<bool> repaint_queued_{false};  // set by Present, cleared by the GUI thread
    std::atomic<bool> holds_picture_{false};   // set by Present, cleared by ClearPicture
    std::atomic<int> client_width_{320};       // written by the GUI thread
    std::atomic<int> client_height_{240};

    // GUI thread only: the picture being shown.
    VideoImage current_;
    bool has_current_ = false;
};
