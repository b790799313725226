#pragma once

#include <map>

#include <QIcon>
#include <QObject>
#include <QString>

#include "playback/Player.h"

class Language;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;

// Control ids of the main window.
namespace ctl {
inline constexpr int kList = 1001;
inline constexpr int kStop = 1002;
inline constexpr int kPlay = 1003;
inline constexpr int kReverse = 1004;
inline constexpr int kFullScreen = 1005;
inline constexpr int kSingle = 1006;
inline constexpr int kEight = 1007;
inline constexpr int kSnapshot = 1008;
inline constexpr int kSecondPlay = 1009;
inline constexpr int kClose = 1010;
inline constexpr int kMaximise = 1011;
inline constexpr int kMinimise = 1012;
inline constexpr int kSetting = 1013;
inline constexpr int kSpeed = 1014;
inline constexpr int kVolume = 1015;
inline constexpr int kMute = 1017;
inline constexpr int kOpenFile = 1018;
inline constexpr int kStep = 1019;
inline constexpr int kLanguage = 1020;
inline constexpr int kHelp = 1021;
inline constexpr int kMap = 1022;
inline constexpr int kFold = 1061;
inline constexpr int kVideo = 1062;
inline constexpr int kWiden = 1063;
inline constexpr int kNarrow = 1064;
inline constexpr int kNine = 1141;
inline constexpr int kTwelve = 1142;
inline constexpr int kFour = 1149;
inline constexpr int kLast = 1150;
inline constexpr int kNext = 1151;
inline constexpr int kSearch = 1031;
inline constexpr int kBackup = 1032;
inline constexpr int kProperty = 32781;
}  // namespace ctl

// Pictures of the play buttons and the mute button.
namespace picture {
inline constexpr int kPlay = 132;  // 132, 133, 134: normal, hover, pressed
inline constexpr int kPause = 135;
inline constexpr int kReverse = 244;
inline constexpr int kSound = 189;
inline constexpr int kMuted = 190;
}  // namespace picture

// The buttons and sliders of the main window, created as its children. Each
// button carries its control id, which a press signals to the window. A
// slider signals its position while it moves and once more, queued, when it
// is released. The window places them (Buttons, SpeedSlider, ...).
class PlaybackControls : public QObject {
    Q_OBJECT
  public:
    static constexpr int kSpeedPositions = ::kSpeedPositions;
    static constexpr int kNormalSpeedPosition = 4;
    static constexpr int kVolumePositions = 128;  // 0 .. 65535 / 512

    explicit PlaybackControls(QWidget* window);

    QPushButton* Button(int id) const;
    const std::map<int, QPushButton*>& Buttons() const { return buttons_; }
    QSlider* SpeedSlider() const { return speed_; }
    QLabel* SpeedLabel() const { return speed_label_; }
    QSlider* VolumeSlider() const { return volume_; }

    // The play buttons' pictures for a play mode (0 stopped .. 4 paused reverse).
    void ShowPlayMode(int play_mode);
    void ShowMute(bool muted);
    // Moves the speed slider without sending and shows the position's label;
    // positions outside 0 to 8 are ignored.
    void ShowSpeed(int position);
    void ShowVolume(int position);
    // Tooltips from the language (again after every language change).
    void ApplyTooltips(const Language& language);
    // The picture number a button shows, -1 when it has none.
    static int PictureOf(const QPushButton* button);

  signals:
    // The button with this control id was pressed.
    void Pressed(int id);
    // The speed (ctl::kSpeed) or volume (ctl::kVolume) slider stands at `position`.
    void SliderMoved(int id, int position);

  private:
    QPushButton* AddButton(int id, const QString& caption, const QString& icon, bool text);
    void SetPicture(QPushButton* button, int number);
    QSlider* AddSlider(int id, Qt::Orientation orientation, int maximum);

    QWidget* window_;
    std::map<int, QPushButton*> buttons_;
    // Button pictures by number, each drawn from its SVG once: a new icon
    // at every change of state would also leave its pixmaps in the
    // style's cache until they age out.
    std::map<int, QIcon> pictures_;
    QSlider* speed_ = nullptr;
    QLabel* speed_label_ = nullptr;
    QSlider* volume_ = nullptr;
};

// "1/16" to "x16" for speed positions 0 to 8; "" for any other.
QString SpeedText(int position);
