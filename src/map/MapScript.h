#pragma once

#include <QJsonArray>

// The script functions of a map page that the map panel calls, in the order
// the panel looks them up when the page is ready.
enum class MapFunction : int {
    kClearAllTrackLine = 0,  // (car label)
    kDrawTrackLine,          // (car label, latitude, longitude)
    kMoveCar,                // (car label, latitude, longitude, course, time text, language)
    kFlyTo,                  // (latitude, longitude)
    kCreateGpsBackLine,      // (car label, points text)
    kSetPlayBackIndex,       // (point index, move-map flag)
    kOnlyClearLine,          // (car label)
    kCount
};

inline constexpr const char* kMapFunctionNames[] = {
    "clearAllTrackLine", "DrawTrackLine",    "MoveCar",       "flyto",
    "CreateGpsBackLine", "SetPlayBackIndex", "OnlyClearLine",
};
static_assert(std::size(kMapFunctionNames) == static_cast<size_t>(MapFunction::kCount));

// Calls one script function of the page with its arguments, which reach the
// page as data (JSON values), never as script text. Callable from any thread;
// a function the page lacks is not called.
class MapScript {
  public:
    virtual ~MapScript() = default;
    virtual void Call(MapFunction function, const QJsonArray& args) = 0;
};
