/*
 * Translates key presses into actions, and controls into the key texts for their tooltips. Both
 * directions read kBindings, so a changed binding shows up in the tooltips without further edits.
 * KeyActionOf finds the action for a key event, and WidgetTakesKey tells whether the focused
 * widget should keep that key for itself. Nothing here carries out an action or holds state.
 */
#include "ui/MainWindowKeys.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "ui/PlaybackControls.h"

namespace {

struct Binding {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;  // besides Keypad, which never counts
    KeyAction action;
    // Null for a second binding of a key already listed, so that KeyTextOf doesn't name it twice.
    const char* text;  // as the user reads it
};

// Shift matters only where the table says so; '+' is typed with Shift on
// many layouts, so it matches with or without.
constexpr Binding kBindings[] = {
    {Qt::Key_Space, Qt::NoModifier, KeyAction::kPlay, "Space"},
    {Qt::Key_Left, Qt::NoModifier, KeyAction::kStepBack, "Left"},
    {Qt::Key_Right, Qt::NoModifier, KeyAction::kStepForward, "Right"},
    {Qt::Key_Left, Qt::ShiftModifier, KeyAction::kSeekBack, "Shift+Left"},
    {Qt::Key_Right, Qt::ShiftModifier, KeyAction::kSeekForward, "Shift+Right"},
    {Qt::Key_Up, Qt::NoModifier, KeyAction::kFaster, "Up"},
    {Qt::Key_Plus, Qt::NoModifier, KeyAction::kFaster, "+"},
    {Qt::Key_Plus, Qt::ShiftModifier, KeyAction::kFaster, nullptr},
    {Qt::Key_Down, Qt::NoModifier, KeyAction::kSlower, "Down"},
    {Qt::Key_Minus, Qt::NoModifier, KeyAction::kSlower, "-"},
    {Qt::Key_R, Qt::NoModifier, KeyAction::kReverse, "R"},
    {Qt::Key_F, Qt::NoModifier, KeyAction::kFullScreen, "F"},
    {Qt::Key_Escape, Qt::NoModifier, KeyAction::kLeaveFullScreen, "Escape"},
    {Qt::Key_M, Qt::NoModifier, KeyAction::kMute, "M"},
    {Qt::Key_S, Qt::NoModifier, KeyAction::kSnapshot, "S"},
    {Qt::Key_O, Qt::ControlModifier, KeyAction::kOpenFolder, "Ctrl+O"},
    {Qt::Key_1, Qt::NoModifier, KeyAction::kSingle, "1"},
    {Qt::Key_4, Qt::NoModifier, KeyAction::kFour, "4"},
    {Qt::Key_8, Qt::NoModifier, KeyAction::kEight, "8"},
    {Qt::Key_9, Qt::NoModifier, KeyAction::kNine, "9"},
    {Qt::Key_0, Qt::NoModifier, KeyAction::kTwelve, "0"},
};

struct ControlKey {
    int control_id;
    KeyAction action;
};
// One action per control. The speed slider stands for two, so it is listed with kFaster and
// TooltipWithKeys adds the keys of kSlower.
constexpr ControlKey kControlKeys[] = {
    {ctl::kPlay, KeyAction::kPlay},
    {ctl::kReverse, KeyAction::kReverse},
    {ctl::kStep, KeyAction::kStepForward},
    {ctl::kSpeed, KeyAction::kFaster},
    {ctl::kFullScreen, KeyAction::kFullScreen},
    {ctl::kMute, KeyAction::kMute},
    {ctl::kSnapshot, KeyAction::kSnapshot},
    {ctl::kOpenFile, KeyAction::kOpenFolder},
    {ctl::kSingle, KeyAction::kSingle},
    {ctl::kFour, KeyAction::kFour},
    {ctl::kEight, KeyAction::kEight},
    {ctl::kNine, KeyAction::kNine},
    {ctl::kTwelve, KeyAction::kTwelve},
};

}  // namespace

std::optional<KeyAction> KeyActionOf(const QKeyEvent& event) {
    // The rest must match exactly, so Ctrl+S is not S. Dropping the keypad flag lets a 4 typed on
    // the keypad work like the one in the top row.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    for (const Binding& b : kBindings)
        if (event.key() == b.key && modifiers == b.modifiers) return b.action;
    return std::nullopt;
}

bool WidgetTakesKey(const QWidget* focus, KeyAction action) {
    if (!focus) return false;
    // Tested before the kind of widget, so Escape and Ctrl+O work even while text is being typed.
    if (action == KeyAction::kLeaveFullScreen || action == KeyAction::kOpenFolder) return false;
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
        qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus))
        return true;
    // A combo box without a text field takes no typing, so it falls through and the shortcuts win.
    if (const auto* combo = qobject_cast<const QComboBox*>(focus); combo && combo->isEditable())
        return true;
    // Lists keep Up and Down to move their selection. The test is by action, so + and - stay with
    // the list as well, while Space and the letters remain shortcuts.
    if (qobject_cast<const QAbstractItemView*>(focus))
        return action == KeyAction::kFaster || action == KeyAction::kSlower;
    return false;
}

// Joins the texts in table order: kFaster gives "Up / +" and kSlower gives "Down / -". An action
// without a binding gives an empty string.
QString KeyTextOf(KeyAction action) {
    QStringList texts;
    for (const Binding& b : kBindings)
        if (b.action == action && b.text) texts << QString::fromLatin1(b.text);
    return texts.join(" / ");
}

std::optional<KeyAction> KeyActionOfControl(int control_id) {
    for (const ControlKey& c : kControlKeys)
        if (c.control_id == control_id) return c.action;
    return std::nullopt;
}

QString TooltipWithKeys(const QString& tooltip, int control_id) {
    const auto action = KeyActionOfControl(control_id);
    // Controls missing from kControlKeys keep their tooltip unchanged. For the speed slider,
    // "Speed" would become "Speed (Up / + / Down / -)".
    if (!action) return tooltip;
    QString keys = KeyTextOf(*action);
    if (control_id == ctl::kSpeed) keys += " / " + KeyTextOf(KeyAction::kSlower);
    return tooltip + " (" + keys + ")";
}
