#pragma once

#include <functional>

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

// The object the map page calls through the web channel as "host". It
// publishes the methods below; each hands the call to the panel. (The
// channel also lists QObject's inherited deleteLater, but refuses it for
// registered objects.)
class MapPageHost : public QObject {
    Q_OBJECT
  public:
    struct Handlers {
        std::function<QString()> state_init;
        std::function<void(const QString&)> state_save;
        std::function<void(int16_t)> is_offset;
        std::function<void()> map_ok;
        std::function<void(double, double)> line_clicked;
        std::function<void()> load_other_map;
        std::function<QJsonObject()> page_settings;
    };

    explicit MapPageHost(Handlers handlers, QObject* parent = nullptr);

    // The page's saved view ("cookie" of section "GPS" in "temp.ini").
    Q_INVOKABLE QString mapstateinit();
    Q_INVOKABLE void mapstatesave(const QVariant& state);
    // 1 when the page shows a map drawn in an offset datum.
    Q_INVOKABLE void isOffset(int flag);
    // The page is ready for the script calls.
    Q_INVOKABLE void GoogleMapOK();
    // A click on the route at this position.
    Q_INVOKABLE void ClickLineCallBack(double latitude, double longitude);
    // The page's map service is unavailable: show the built-in page.
    Q_INVOKABLE void loadanothermap();
    // The page's tile sources, its texts in the interface language and any
    // notice to show: {tiles, texts, notice}.
    Q_INVOKABLE QJsonObject pageSettings();

  private:
    const Handlers handlers_;
};
