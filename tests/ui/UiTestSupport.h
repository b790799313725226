#pragma once

#include <filesystem>

#include <QApplication>
#include <QString>

// The application object every widget test needs; lives to the end of the process.
inline void EnsureApp() {
    static int argc = 1;
    static char arg0[] = "test_ui";
    static char* argv[] = {arg0, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// First member of a fixture that owns widgets: the application exists before them.
struct AppGuard {
    AppGuard() { EnsureApp(); }
};

inline QString Q(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}
