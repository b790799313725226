#pragma once

// What the map panel's tests share: running script in the real page, GPS
// records as the readers hand them on, and a program folder with the map
// pages of the build.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/AppContext.h"
#include "fixture/DriveRecords.h"
#include "fixtures/TestSupport.h"
#include "map/widgets/CMapDlg.h"

namespace maptest {

constexpr int kPageTimeoutMs = 30000;

inline void Spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs script in the page and returns its result (JSON text for objects).
inline QVariant Eval(QWebEngineView* view, const QString& script) {
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < kPageTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result;
}

// Waits until the script's result is true.
inline bool WaitTrue(QWebEngineView* view, const QString& script, int timeout_ms = kPageTimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout_ms) {
        if (Eval(view, script).toBool()) return true;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

inline QJsonObject EvalJson(QWebEngineView* view, const QString& expression) {
    return QJsonDocument::fromJson(
               Eval(view, "JSON.stringify(" + expression + ")").toString().toUtf8())
        .object();
}

// A record's bytes as the readers hand them on.
struct Record {
    std::string bytes;
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }
    int size() const { return static_cast<int>(bytes.size()); }
};

inline Record Gps(double lat, double lon, const std::string& car, int time) {
    fixture::GpsSample g;
    g.lat = lat;
    g.lon = lon;
    g.course = 95;
    g.time = time;
    g.carInfo = car;
    return {fixture::GpsRecord(g)};
}

// Point i of a short drive: about 11 m apart, heading north.
inline double DriveLat(int i) {
    return 22.5 + i * 1e-4;
}
constexpr double kDriveLon = 113.9;

// A program folder with the map pages of the build and a settings file.
class MapPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory_symlink(testsupport::BuildDir() / "images",
                                                  dir_ / "images");
    }
    // extra_settings: more "Key=value" lines of section Lumenfield.
    void Configure(int play_back, const std::string& cookie = "", int map_type = kMapOsm,
                   const std::string& extra_settings = "") {
        Create(play_back, cookie, map_type, extra_settings);
        ASSERT_TRUE(
            WaitTrue(panel_->View(), "typeof MapPage !== 'undefined' && MapPage.state.ready"))
            << "the map page did not load";
    }
    void Create(int play_back, const std::string& cookie, int map_type,
                const std::string& extra_settings = "") {
        testsupport::WriteFile(dir_ / "setting.ini",
                               "[Lumenfield]\nMapType=" + std::to_string(map_type) +
                                   "\nMapOffset=0\nMapPlayBack=" + std::to_string(play_back) +
                                   "\n" + extra_settings);
        if (!cookie.empty())
            testsupport::WriteFile(dir_ / "temp.ini", "[GPS]\ncookie=" + cookie + "\n");
        context_ = std::make_unique<AppContext>(QString::fromStdString(dir_.path().string()));
        context_->SetMapType(map_type);
        context_->SetLanguage("", "English");
        panel_ = std::make_unique<CMapDlg>(*context_);
        panel_->resize(800, 600);
        panel_->show();
    }
    // The page alone: the panel's threads stopped and their calls delivered.
    void ConfigurePageOnly() {
        Configure(0);
        panel_->Feeder().Stop();
        Spin(300);
    }
    // Closes the panel as the program does at exit.
    void Close() {
        panel_.reset();
        context_.reset();
    }
    QWebEngineView* View() { return panel_->View(); }
    void TearDown() override { Close(); }

    testsupport::TempDir dir_;
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<CMapDlg> panel_;
};

}  // namespace maptest
