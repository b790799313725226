#pragma once

#include <QString>

// How the embedded browser draws: through OpenGL where OpenGL runs on a
// GPU, or in software where it would not (no GPU, a virtual or remote
// display). A software OpenGL redraws the whole page through an emulated
// GPU at every frame the page moves, several times the cost of the
// browser's own software drawing.
enum class BrowserRendering { kOpenGl, kSoftware };

// True for the renderer names of OpenGL implementations that run on the CPU.
bool IsSoftwareRenderer(const QString& renderer);

// The display's OpenGL renderer name; "" when no OpenGL context can be made.
QString OpenGlRenderer();

// Chooses how the browser draws, once per process; call before the first
// browser exists (later calls return the first choice). The software path
// unless OpenGL runs on a GPU; a Qt Quick backend named in the environment
// (QT_QUICK_BACKEND) is left to decide.
BrowserRendering PrepareBrowserRendering();
