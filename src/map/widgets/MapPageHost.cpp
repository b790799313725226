/*
 * Forwards each call from the page's JavaScript to the function set for it at construction; all of
 * them except page_settings are called unchecked, so they must be set.
 */
#include "map/widgets/MapPageHost.h"

MapPageHost::MapPageHost(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)) {}

QString MapPageHost::mapstateinit() {
    return handlers_.state_init();
}

void MapPageHost::mapstatesave(const QVariant& state) {
    handlers_.state_save(state.toString());
}

void MapPageHost::isOffset(int flag) {
    // Only the low 16 bits of the page's number get through: 65537 arrives as 1.
    handlers_.is_offset(static_cast<int16_t>(flag));
}

void MapPageHost::GoogleMapOK() {
    handlers_.map_ok();
}

void MapPageHost::ClickLineCallBack(double latitude, double longitude) {
    handlers_.line_clicked(latitude, longitude);
}

void MapPageHost::loadanothermap() {
    handlers_.load_other_map();
}

QJsonObject MapPageHost::pageSettings() {
    return handlers_.page_settings ? handlers_.page_settings() : QJsonObject();
}
