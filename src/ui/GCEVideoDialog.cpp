/*
 * Shows one channel's pictures in a child window. Present puts a picture into the single pending
 * slot under mutex_ and queues OnPresented, which marks the area to repaint; paintEvent then makes
 * the pending picture the current one and draws it. Pixel buffers that are done with wait in a
 * spare slot for RecycledPixels. Size, aspect setting, zoom and centre are kept for GetGeometry,
 * and a change to them ends in RequestRedraw. Mouse and wheel drive the zoom and pass selecting,
 * swapping and full screen to the layout.
 */
#include "ui/GCEVideoDialog.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWheelEvent>

#include "ui/GCEVideoLayoutDialog.h"
#include "ui/Skin.h"

namespace {

constexpr double kWheelStep = 120.0;  // angle delta of one wheel notch

// The QImage borrows the vector's memory without copying it, so it must not outlive the VideoImage
// or a change to its pixels.
QImage ToQImage(const VideoImage& image) {
    // Bytes blue, green, red, 255 are Format_RGB32 on a little-endian machine.
    return QImage(image.pixels.data(), image.width, image.height, image.stride,
                  QImage::Format_RGB32);
}

bool HasPixels(const VideoImage& image) {
    return !image.pixels.empty();
}

QRect PlaceOf(const VideoImage& image) {
    return QRect(image.x, image.y, image.width, image.height);
}

}  // namespace

GCEVideoDialog::GCEVideoDialog(GCEVideoLayoutDialog* layout, int channel, QWidget* parent)
    : QWidget(parent), layout_(layout), channel_(channel) {
    setObjectName(QString("Channel %1").arg(channel + 1));
    // Qt no longer clears the window before a paint, so paintEvent has to fill every pixel itself:
    // picture plus bars, or the idle background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

GCEVideoDialog::~GCEVideoDialog() = default;

void GCEVideoDialog::SetSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

// A picture file beside the program replaces the built-in one.
void GCEVideoDialog::SetIdlePicture(const QString& path) {
    idle_ = QImage(path);
    if (idle_.isNull()) {
        QSvgRenderer built_in(QStringLiteral(":/varrow/icons/idle.svg"));
        idle_ = QImage(built_in.defaultSize(), QImage::Format_RGB32);
        idle_.fill(skin::kVideoBackground);
        QPainter painter(&idle_);
        built_in.render(&painter);
    }
    update();
}

// Drops both the waiting and the shown picture, so the next paint falls back to the idle picture.
// An OnPresented already queued finds nothing pending and returns.
void GCEVideoDialog::ClearPicture() {
    {
        std::lock_guard lock(mutex_);
        holds_picture_ = false;
        has_pending_ = false;
        pending_ = VideoImage{};
    }
    has_current_ = false;
    current_ = VideoImage{};
    update();
}

ClientSize GCEVideoDialog::GetClientSize() const {
    return {client_width_.load(), client_height_.load()};
}

PictureGeometry GCEVideoDialog::GetGeometry() const {
    PictureGeometry g;
    g.client = GetClientSize();
    g.keep_aspect = keep_aspect_.load();
    // Zoom and centre are read under one lock, so a caller does not get a new zoom paired with an
    // old centre.
    std::lock_guard lock(zoom_mutex_);
    g.zoom = zoom_;
    g.centre_x = centre_x_;
    g.centre_y = centre_y_;
    return g;
}

void GCEVideoDialog::Present(VideoImage image) {
    const bool text_only = !HasPixels(image) && !image.text.empty();
    // ToQImage takes the sizes as they are, so a picture whose buffer is too short is refused
    // here: 640 x 480 with a stride of 2560 needs 1,228,800 bytes. An image with text and no
    // pixels passes, as a caption.
    if (!text_only && (image.width <= 0 || image.height <= 0 ||
                       image.pixels.size() < size_t(image.stride) * size_t(image.height)))
        return;
    if (image.client.width <= 0 || image.client.height <= 0) image.client = GetClientSize();
    {
        std::lock_guard lock(mutex_);
        if (!image.blank && image.timestamp == last_presented_.timestamp &&
            image.client == last_presented_.client && PlaceOf(image) == last_presented_.place &&
            image.text.empty())
            ++repeated_;
        last_presented_ = {image.timestamp, image.client, PlaceOf(image)};
        // A picture replaced before it was painted gives its pixels back.
        if (has_pending_ && spare_.empty()) spare_ = std::move(pending_.pixels);
        pending_ = std::move(image);
        has_pending_ = true;
        holds_picture_ = true;
    }
    ++received_;
    // One queued repaint at a time; the paint takes whatever is latest.
    if (!repaint_queued_.exchange(true)) {
        // Queued, so OnPresented runs in the widget's own thread whichever thread called Present;
        // Qt drops the call if the widget is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { OnPresented(); }, Qt::QueuedConnection);
    }
}

std::vector<uint8_t> GCEVideoDialog::TakeSpare() {
    std::lock_guard lock(mutex_);
    // The buffer is moved out and an empty vector left behind; where the result is ignored, the
    // memory is freed after the lock is released.
    return std::exchange(spare_, {});
}

std::vector<uint8_t> GCEVideoDialog::RecycledPixels(size_t bytes) {
    std::vector<uint8_t> spare = TakeSpare();
    // A buffer from a larger size (full screen, a layout of fewer windows)
    // is let go, so that a window holds memory for the size it has now.
    if (spare.capacity() > bytes + bytes / 2) return {};
    return spare;
}

// Only the part of the window the new picture covers is painted again when
// it goes where the one shown is; anything else repaints the whole window.
void GCEVideoDialog::OnPresented() {
    // Cleared before the pending slot is looked at, so a Present from here on queues its own call;
    // cleared at the end, a picture arriving in between could miss its repaint.
    repaint_queued_ = false;
    QRect dirty = rect();
    {
        std::lock_guard lock(mutex_);
        if (!has_pending_) return;
        // Text is laid out over the whole window and a picture made for another client size is
        // drawn scaled, so in those cases its place is not the area that changes.
        if (has_current_ && HasPixels(current_) && HasPixels(pending_) && current_.text.empty() &&
            pending_.text.empty() && pending_.client == current_.client &&
            PlaceOf(pending_) == PlaceOf(current_) && pending_.client == GetClientSize())
            dirty = PlaceOf(pending_);
    }
    update(dirty);
}

QImage GCEVideoDialog::LatestPicture() const {
    std::lock_guard lock(mutex_);
    // The pending picture is newer than the painted one and goes first. The copy owns its pixels,
    // so it stays valid when the buffer is reused.
    if (has_pending_ && HasPixels(pending_)) return ToQImage(pending_).copy();
    return has_current_ && HasPixels(current_) ? ToQImage(current_).copy() : QImage();
}

void GCEVideoDialog::TakePending() {
    std::lock_guard lock(mutex_);
    if (!has_pending_) return;
    has_pending_ = false;
    // With no picture held, a text without pixels goes on below and becomes the current image
    // itself.
    if (!HasPixels(pending_) && has_current_) {
        // Text over the picture already held.
        current_.text = std::move(pending_.text);
        current_.text_place = pending_.text_place;
        pending_ = VideoImage{};
        return;
    }
    // A picture re-presented with the same timestamp is not a new one.
    if (!pending_.blank && (!has_current_ || pending_.timestamp != current_.timestamp))
        ++shown_pictures_;
    if (spare_.empty()) spare_ = std::move(current_.pixels);
    current_ = std::move(pending_);
    pending_ = VideoImage{};
    has_current_ = true;
}

void GCEVideoDialog::paintEvent(QPaintEvent*) {
    TakePending();
    QPainter painter(this);
    if (has_current_) {
        QRect target = PlaceOf(current_);
        const ClientSize client = GetClientSize();
        if (HasPixels(current_)) {
            const QImage image = ToQImage(current_);
            if (current_.client == client) {
                painter.drawImage(target.topLeft(), image);  // as converted: no scaling
            } else {
                // Made for the size before a resize, until the picture drawn
                // for the new size (which the resize asked for) arrives.
                const double sx = double(client.width) / current_.client.width;
                const double sy = double(client.height) / current_.client.height;
                // A place at x = 100, 600 wide, made for a client width of 800, goes to x = 150,
                // 900 wide, in a window of 1200.
                target = QRect(int(target.x() * sx), int(target.y() * sy),
                               int(std::ceil(target.width() * sx)),
                               int(std::ceil(target.height() * sy)));
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(target, image);
            }
        } else {
            // An empty target leaves the whole window to the black fill below, under the text.
            target = QRect();
        }
        // The bars beside a picture that keeps its aspect ratio.
        for (const QRect& bar : QRegion(rect()).subtracted(target))
            painter.fillRect(bar, Qt::black);
        PaintText(painter, current_);
        ++painted_;
    } else {
        painter.fillRect(rect(), skin::kVideoBackground);
        if (!idle_.isNull()) {
            const QSize size = idle_.size().scaled(this->size(), Qt::KeepAspectRatio);
            QRect target(QPoint(0, 0), size);
            target.moveCenter(rect().center());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, idle_);
        }
    }
    const QColor frame = selected_ ? skin::kSelectedFrame : skin::kVideoFrame;
    painter.setPen(QPen(frame, selected_ ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void GCEVideoDialog::PaintText(QPainter& painter, const VideoImage& image) {
    if (image.text.empty()) return;
    QFont font("Arial");
    font.setBold(true);
    font.setPixelSize(2 * QFontMetrics(this->font()).height());
    painter.setFont(font);
    painter.setPen(Qt::white);
    const int flags = image.text_place == VideoImage::TextPlace::Centre
                          ? Qt::AlignCenter
                          : Qt::AlignLeft | Qt::AlignTop;
    painter.drawText(rect(), flags, QString::fromStdString(image.text));
}

void GCEVideoDialog::resizeEvent(QResizeEvent*) {
    if (width() <= 0 || height() <= 0) return;
    // The new size is stored before GeometryChanged, so a picture made for that request can read
    // it from GetGeometry. A resize to nothing leaves the last size standing.
    client_width_ = width();
    client_height_ = height();
    TakeSpare();  // made for the size before; freed here
    GeometryChanged();
}

void GCEVideoDialog::hideEvent(QHideEvent*) {
    TakeSpare();  // a hidden window is given no pictures; freed here
}

// ---------------------------------------------------------------------------
// Picture geometry.

void GCEVideoDialog::GeometryChanged() {
    RequestRedraw();
}

void GCEVideoDialog::SetKeepAspect(bool keep) {
    if (keep_aspect_.exchange(keep) == keep) return;
    GeometryChanged();
}

double GCEVideoDialog::Zoom() const {
    std::lock_guard lock(zoom_mutex_);
    return zoom_;
}

QRect GCEVideoDialog::PictureRect() const {
    if (!has_current_ || current_.source_width <= 0) return rect();
    const PicturePlacement place =
        PlacePicture(GetGeometry(), current_.source_width, current_.source_height);
    return QRect(place.x, place.y, place.width, place.height);
}

// Changes the zoom so that the picture point under the pointer stays there. With a source 1000
// wide shown whole and the pointer a quarter across, fx is 0.25 and px 250. At zoom 2 the part
// shown is 500 wide and its centre (250 - 125 + 250) / 1000 = 0.375, which shows 125 to 625, and a
// quarter across that is again 250.
void GCEVideoDialog::ZoomAt(const QPoint& at, double factor) {
    if (!has_current_ || current_.source_width <= 0 || current_.blank) return;
    const int sw = current_.source_width, sh = current_.source_height;
    const PictureGeometry g = GetGeometry();
    const PicturePlacement place = PlacePicture(g, sw, sh);
    if (place.width <= 0 || place.height <= 0) return;
    // The picture point under the pointer, and where in the part shown it lies.
    const double fx = std::clamp(double(at.x() - place.x) / place.width, 0.0, 1.0);
    const double fy = std::clamp(double(at.y() - place.y) / place.height, 0.0, 1.0);
    const double px = place.crop_x + fx * place.crop_width;
    const double py = place.crop_y + fy * place.crop_height;
    const double zoom = ClampZoom(g.zoom * factor);
    const double width = sw / zoom, height = sh / zoom;
    {
        std::lock_guard lock(zoom_mutex_);
        if (zoom == zoom_) return;
        zoom_ = zoom;
        centre_x_ = ClampCentre((px - fx * width + width / 2) / sw, zoom);
        centre_y_ = ClampCentre((py - fy * height + height / 2) / sh, zoom);
    }
    GeometryChanged();
}

void GCEVideoDialog::Pan(const QPoint& delta) {
    if (!has_current_ || current_.source_width <= 0) return;
    const PictureGeometry g = GetGeometry();
    if (g.zoom <= PictureGeometry::kMinZoom) return;
    const PicturePlacement place = PlacePicture(g, current_.source_width, current_.source_height);
    if (place.width <= 0 || place.height <= 0) return;
    {
        // Dragging right lowers the centre, bringing in what lies to the left: 100 pixels, with
        // 500 of 1000 source pixels shown across 1000 window pixels, take off 100 * 500 / 1000 /
        // 1000 = 0.05.
        std::lock_guard lock(zoom_mutex_);
        // Window pixels to fractions of the picture: the picture follows the pointer.
        centre_x_ = ClampCentre(
            centre_x_ - double(delta.x()) * place.crop_width / place.width / current_.source_width,
            zoom_);
        centre_y_ = ClampCentre(centre_y_ - double(delta.y()) * place.crop_height / place.height /
                                                current_.source_height,
                                zoom_);
    }
    GeometryChanged();
}

void GCEVideoDialog::ResetZoom() {
    {
        std::lock_guard lock(zoom_mutex_);
        if (zoom_ == PictureGeometry::kMinZoom) return;
        zoom_ = PictureGeometry::kMinZoom;
        centre_x_ = centre_y_ = 0.5;
    }
    GeometryChanged();
}

// ---------------------------------------------------------------------------
// Input.

void GCEVideoDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    layout_->SelectWindow(channel_);
    // A zoomed picture is moved by dragging; otherwise a drag swaps windows.
    drag_ = Zoom() > PictureGeometry::kMinZoom ? Drag::kPanning : Drag::kPressed;
    drag_from_ = event->position().toPoint();
    if (drag_ == Drag::kPanning) setCursor(Qt::ClosedHandCursor);
    // The grab keeps the moves and the release coming here once the pointer is over another
    // channel's window.
    grabMouse();
}

void GCEVideoDialog::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::kNone || !(event->buttons() & Qt::LeftButton)) return;
    if (drag_ == Drag::kPanning) {
        const QPoint at = event->position().toPoint();
        Pan(at - drag_from_);
        drag_from_ = at;
        return;
    }
    if (drag_ == Drag::kPressed) {
        // Only a drag that reached kMoved ends in DropOn; a plain click merely selects.
        drag_ = Drag::kMoved;
        setCursor(Qt::ClosedHandCursor);
    }
}

void GCEVideoDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        layout_->ShowContextMenu(channel_, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const bool moved = drag_ == Drag::kMoved;
    // State, grab and cursor are put back before DropOn, so the layout works with the drag
    // finished.
    drag_ = Drag::kNone;
    releaseMouse();
    unsetCursor();
    if (moved) layout_->DropOn(channel_, event->globalPosition().toPoint());
}

void GCEVideoDialog::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this in place of the second press, so no drag starts and the release that follows
    // drops nothing.
    if (event->button() != Qt::LeftButton) return;
    if (event->modifiers() & Qt::ControlModifier) {
        ResetZoom();
    } else {
        layout_->ToggleFullScreenWindow(channel_);
    }
}

void GCEVideoDialog::wheelEvent(QWheelEvent* event) {
    // A fine wheel sending 60 gives half a step, and two of those multiply up to one whole notch;
    // a negative delta divides the zoom.
    const double steps = event->angleDelta().y() / kWheelStep;
    if (steps == 0 || !has_current_) {
        event->ignore();
        return;
    }
    ZoomAt(event->position().toPoint(), std::pow(kZoomStep, steps));
    event->accept();
}

void GCEVideoDialog::keyPressEvent(QKeyEvent* event) {
    if (!layout_->HandleKey(event->key())) QWidget::keyPressEvent(event);
}
