#pragma once

#include <array>
#include <atomic>

#include <QObject>
#include <QPointer>

#include "map/MapScript.h"

class QWebEnginePage;

// Calls the page's script functions for the panel's worker threads: each call
// is queued to the GUI thread and run there with runJavaScript, its arguments
// passed as a JSON array. Functions the page lacks (found by LookUp when the
// page is ready) are not called.
class MapScriptBridge : public QObject, public MapScript {
    Q_OBJECT
  public:
    explicit MapScriptBridge(QWebEnginePage* page, QObject* parent = nullptr);

    void Call(MapFunction function, const QJsonArray& args) override;
    // Finds which functions the page defines, then runs ready (GUI thread).
    void LookUp(std::function<void()> ready);
    // A new page is loading: no calls until the next LookUp.
    void Forget();

  private:
    void RunOnPage(MapFunction function, const QJsonArray& args);

    QPointer<QWebEnginePage> page_;
    std::array<std::atomic<bool>, size_t(MapFunction::kCount)> present_{};
};
