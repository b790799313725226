#pragma once

#include <atomic>
#include <mutex>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "engine/VideoSink.h"

class GCEVideoLayoutDialog;

// One channel's video window. The presentation thread hands it finished
// pictures (Present, any thread), converted for this window's size and
// geometry; the window keeps the latest and paints it on the GUI thread as
// it is, so a repaint of an unchanged picture converts nothing. Each new
// picture repaints only the part of the window it covers. Without a
// picture it shows the idle picture.
//
// Picture geometry: the picture keeps its aspect ratio (letterboxed) unless
// the layout sets stretching; the mouse wheel zooms around the pointer, a
// drag pans a zoomed picture, Ctrl+double-click resets the zoom. Otherwise
// mouse and keys go to the layout: click selects, drag swaps, double click
// toggles single mode, right click opens the context menu.
class GCEVideoDialog : public QWidget, public VideoSink {
    Q_OBJECT
  public:
    enum class Drag { kNone = 0, kPressed = 1, kMoved = 2, kPanning = 3 };
    // Each wheel step zooms by this factor.
    static constexpr double kZoomStep = 1.25;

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

    // Picture geometry (GUI thread). Each change draws the picture again.
    void SetKeepAspect(bool keep);
    bool KeepAspect() const { return keep_aspect_.load(); }
    // Zooms by `factor` keeping the picture point under `at` (window
    // coordinates) where it is.
    void ZoomAt(const QPoint& at, double factor);
    // Moves a zoomed picture by `delta` window pixels.
    void Pan(const QPoint& delta);
    void ResetZoom();
    double Zoom() const;
    // The window rectangle the current picture fills.
    QRect PictureRect() const;

    // VideoSink, any thread.
    ClientSize GetClientSize() const override;
    PictureGeometry GetGeometry() const override;
    void Present(VideoImage image) override;
    std::vector<uint8_t> RecycledPixels(size_t bytes) override;
    // The window keeps the picture it was given, so a repaint needs nothing
    // unless the picture was cleared since.
    bool Repaint() override { return holds_picture_.load(); }
    // A picture was handed over since the last ClearPicture.
    bool HasPicture() const { return holds_picture_.load(); }
    // A decoded picture is on screen (GUI thread), not the blank one.
    bool ShowsVideo() const { return has_current_ && !current_.blank; }

    // The latest picture handed over (GUI thread), null when none.
    QImage LatestPicture() const;
    // Pictures painted since creation.
    int PaintedCount() const { return painted_; }
    // Decoded pictures of distinct timestamps that reached the screen since creation.
    int ShownCount() const { return shown_pictures_; }
    // Images handed over since creation (each one a conversion).
    int ReceivedCount() const { return received_.load(); }
    // Images handed over again for the picture of the image before, at the
    // same place: a conversion a repaint did not need.
    int RepeatedCount() const {
        std::lock_guard lock(mutex_);
        return repeated_;
    }
    // Timestamp (ms) of the decoded picture on screen, 0 when none.
    int64_t ShownTimestamp() const {
        return has_current_ && !current_.blank ? current_.timestamp : 0;
    }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void TakePending();
    // The spare pixels, taken out of the hand-off under its lock (whatever
    // the caller drops is freed outside it).
    std::vector<uint8_t> TakeSpare();
    void OnPresented();
    void PaintText(QPainter& painter, const VideoImage& image);
    void GeometryChanged();

    GCEVideoLayoutDialog* layout_;
    const int channel_;
    bool selected_ = false;
    bool shown_ = false;
    Drag drag_ = Drag::kNone;
    QPoint drag_from_;  // last pointer position of a pan
    QImage idle_;
    int painted_ = 0;
    int shown_pictures_ = 0;  // GUI thread

    // The hand-off from the presentation thread.
    mutable std::mutex mutex_;  // guards the hand-off and its counts below
    VideoImage pending_;
    bool has_pending_ = false;
    std::vector<uint8_t> spare_;  // pixels of an image no longer shown, for the next one
    struct {
        int64_t timestamp = -1;
        ClientSize client;
        QRect place;
    } last_presented_;  // what the latest image was
    int repeated_ = 0;
    std::atomic<bool> repaint_queued_{false};  // set by Present, cleared by the GUI thread
    std::atomic<bool> holds_picture_{false};   // set by Present, cleared by ClearPicture
    std::atomic<int> received_{0};             // counted by Present
    std::atomic<int> client_width_{320};       // written by the GUI thread
    std::atomic<int> client_height_{240};

    // Written by the GUI thread, read by the presentation thread.
    std::atomic<bool> keep_aspect_{true};
    mutable std::mutex zoom_mutex_;  // guards zoom_, centre_x_, centre_y_
    double zoom_ = PictureGeometry::kMinZoom;
    double centre_x_ = 0.5;
    double centre_y_ = 0.5;

    // GUI thread only: the picture being shown.
    VideoImage current_;
    bool has_current_ = false;
};
