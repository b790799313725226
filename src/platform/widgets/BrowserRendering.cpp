/*
 * Decides once per process whether the browser draws through OpenGL or in software. A backend
 * named in the environment settles it; otherwise a short-lived offscreen context supplies the
 * driver's renderer name, which is compared with known CPU rasterisers. The offscreen surface
 * needs the GUI application object to exist already.
 */
#include "platform/widgets/BrowserRendering.h"

#include <optional>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

// OpenGL drivers that rasterise on the CPU.
const char* const kSoftwareRenderers[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                          "gdi generic"};

}  // namespace

// Looks for a listed name anywhere in the text, so "LLVMpipe (256 bits)" matches "llvmpipe". An
// empty name gives false, which is why the caller tests for that itself.
bool IsSoftwareRenderer(const QString& renderer) {
    for (const char* name : kSoftwareRenderers)
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

QString OpenGlRenderer() {
    QOpenGLContext context;
    if (!context.create()) return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // Copied while the context is still current, because the string belongs to the OpenGL
    // implementation.
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
}

BrowserRendering PrepareBrowserRendering() {
    static std::optional<BrowserRendering> chosen;
    if (chosen) return *chosen;
    const QByteArray backend = qgetenv("QT_QUICK_BACKEND");
    if (!backend.isEmpty()) {
        chosen = backend == "software" ? BrowserRendering::kSoftware : BrowserRendering::kOpenGl;
        return *chosen;
    }
    const QString renderer = OpenGlRenderer();
    chosen = renderer.isEmpty() || IsSoftwareRenderer(renderer) ? BrowserRendering::kSoftware
                                                                : BrowserRendering::kOpenGl;
    // Qt Quick accepts this setting only before its first window is created.
    if (*chosen == BrowserRendering::kSoftware)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return *chosen;
}
