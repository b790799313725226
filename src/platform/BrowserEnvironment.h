#pragma once

#include <QByteArray>

// Command-line flags for the embedded browser (Chromium): background
// networking, updates and reporting off, so a machine without network does
// not stall; the sandbox off only when running as root, where Chromium does
// not start with it. Appended to the flags already given.
QByteArray BrowserFlags(bool running_as_root, const QByteArray& existing_flags);

// Puts the flags into QTWEBENGINE_CHROMIUM_FLAGS. Must run before the
// QApplication is created.
void PrepareBrowserEnvironment();
