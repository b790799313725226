#pragma once

#include <QWidget>

class QWebEngineView;

// The embedded browser's own window. The browser draws through OpenGL
// (software GL where there is no GPU), and a window that holds it is
// composed through OpenGL as a whole, on every repaint of any widget in it.
// This window is a top level of its own holding only the browser and the
// controls laid over it; a window container embeds it into the panel as a
// native child window, so the window that holds the videos stays a plain
// raster window whose repaints never recompose the page.
//
// Created hidden and without the browser: CreateView makes the browser,
// Embed puts the window into the panel, each once. GUI thread only.
class MapBrowserWindow : public QWidget {
    Q_OBJECT
  public:
    MapBrowserWindow();
    // Before the container that embeds it, which would otherwise delete
    // this window's native window under it.
    ~MapBrowserWindow() override;

    // Makes the browser; later calls return the same view.
    QWebEngineView* CreateView();
    // Embeds this window into `host`, covering it. Call once the view has
    // started its first load: the browser's drawing surface exists then, so
    // the native window made here is an OpenGL window from the start (a
    // window that changes kind later is made anew, which a container does
    // not follow).
    void Embed(QWidget* host);
    QWebEngineView* View() const { return view_; }
    // The native child window in the host (null before CreateView).
    QWidget* Container() const { return container_; }
    // Covers the host's rectangle `rect` (host coordinates).
    void Place(const QRect& rect);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWebEngineView* view_ = nullptr;
    QWidget* container_ = nullptr;  // owned by the host
};
