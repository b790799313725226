#include "ui/GCEVideoDialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/GCEVideoLayoutDialog.h"
#include "ui/Skin.h"

namespace {

QImage ToQImage(const VideoImage& image) {
    // Bytes blue, green, red, 255 are Format_RGB32 on a little-endian machine.
    return QImage(image.pixels.data(), image.width, image.height, image.stride,
                  QImage::Format_RGB32);
}

}  // namespace

GCEVideoDialog::GCEVideoDialog(GCEVideoLayoutDialog* layout, int channel, QWidget* parent)
    : QWidget(parent), layout_(layout), channel_(channel) {
    setObjectName(QString("Channel %1").arg(channel + 1));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

GCEVideoDialog::~GCEVideoDialog() = default;

void GCEVideoDialog::SetSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void GCEVideoDialog::SetIdlePicture(const QString& path) {
    idle_ = QImage(path);
    update();
}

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

void GCEVideoDialog::Present(VideoImage image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < size_t(image.stride) * size_t(image.height))
        return;
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(image);
        has_pending_ = true;
        holds_picture_ = true;
    }
    // One queued repaint at a time; the paint takes whatever is latest.
    if (!repaint_queued_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                repaint_queued_ = false;
                update();
            },
            Qt::QueuedConnection);
    }
}

QImage GCEVideoDialog::LatestPicture() const {
    std::lock_guard lock(mutex_);
    if (has_pending_) return ToQImage(pending_).copy();
    return has_current_ ? ToQImage(current_).copy() : QImage();
}

void GCEVideoDialog::TakePending() {
    std::lock_guard lock(mutex_);
    if (!has_pending_) return;
    // A picture re-presented with the same timestamp is not a new one.
    if (!pending_.blank && (!has_current_ || pending_.timestamp != current_.timestamp))
        ++shown_pictures_;
    current_ = std::move(pending_);
    pending_ = VideoImage{};
    has_pending_ = false;
    has_current_ = true;
}

void GCEVideoDialog::paintEvent(QPaintEvent*) {
    TakePending();
    QPainter painter(this);
    if (has_current_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), ToQImage(current_));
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
    client_width_ = width();
    client_height_ = height();
}

void GCEVideoDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    layout_->SelectWindow(channel_);
    drag_ = Drag::kPressed;
    grabMouse();
}

void GCEVideoDialog::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::kNone || !(event->buttons() & Qt::LeftButton)) return;
    if (drag_ == Drag::kPressed) {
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
    drag_ = Drag::kNone;
    releaseMouse();
    unsetCursor();
    if (moved) layout_->DropOn(channel_, event->globalPosition().toPoint());
}

void GCEVideoDialog::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) layout_->ToggleSingle(channel_);
}

void GCEVideoDialog::keyPressEvent(QKeyEvent* event) {
    if (!layout_->HandleKey(event->key())) QWidget::keyPressEvent(event);
}
