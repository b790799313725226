#pragma once

#include <optional>

#include <QString>

class QKeyEvent;
class QWidget;

// What a key of the main window does. One table serves the window's key
// handler, the buttons' tooltips and the help.
enum class KeyAction {
    kPlay,
    kStepBack,
    kStepForward,
    kSeekBack,
    kSeekForward,
    kFaster,
    kSlower,
    kReverse,
    kFullScreen,
    kLeaveFullScreen,
    kMute,
    kSnapshot,
    kOpenFolder,
    kSingle,
    kFour,
    kEight,
    kNine,
    kTwelve,
};

// How far Shift with an arrow jumps.
inline constexpr int kKeySeekMs = 10000;

// The action of a key press; none for keys the window leaves alone.
std::optional<KeyAction> KeyActionOf(const QKeyEvent& event);

// Whether the widget with the focus needs the key itself: text fields take
// every key but Escape and the Ctrl ones, lists keep Up and Down to move
// between rows.
bool WidgetTakesKey(const QWidget* focus, KeyAction action);

// The keys of an action as the user reads them ("Space", "Shift+Left"...),
// several joined by " / ".
QString KeyTextOf(KeyAction action);

// The action a button of the main window has a key for (by control id).
std::optional<KeyAction> KeyActionOfControl(int control_id);

// A tooltip with the keys of its control appended: "play/Pause (Space)".
QString TooltipWithKeys(const QString& tooltip, int control_id);
