/*
 * Keeps the browser view stretched over a frameless top-level window whose size comes from the
 * panel: through the container once it is embedded, by direct resizing before that.
 */
#include "map/widgets/MapBrowserWindow.h"

#include <QWebEngineView>
#include <QWindow>

MapBrowserWindow::MapBrowserWindow() : QWidget(nullptr, Qt::FramelessWindowHint) {
    setObjectName("MapBrowserWindow");
}

MapBrowserWindow::~MapBrowserWindow() = default;

QWebEngineView* MapBrowserWindow::CreateView() {
    if (view_) return view_;
    view_ = new QWebEngineView(this);
    view_->setGeometry(rect());
    view_->lower();  // under the controls laid over it
    return view_;
}

void MapBrowserWindow::Embed(QWidget* host) {
    if (container_ || !view_) return;
    // Asking for the id makes the native window; without it windowHandle() could still be null and
    // leave the container nothing to wrap.
    winId();
    container_ = QWidget::createWindowContainer(windowHandle(), host);
    container_->setObjectName("MapBrowserContainer");
    container_->setGeometry(host->rect());
    container_->show();
}

void MapBrowserWindow::Place(const QRect& rect) {
    if (container_) {
        container_->setGeometry(rect);
    } else {
        resize(rect.size());
    }
}

void MapBrowserWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (view_) view_->setGeometry(rect());
}
