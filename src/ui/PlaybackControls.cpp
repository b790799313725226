/*
 * Creates the main window's buttons, sliders and speed label from tables and shows the playback
 * state on them. The constructor builds the widgets first and sets their initial state last,
 * because the Show methods use the buttons and sliders without checking for null. User input
 * leaves as Pressed and SliderMoved with a control id. State comes back through the Show methods,
 * and those for speed and volume block the slider's signals so that an update from the program is
 * not reported as a move by the user.
 */
#include "ui/PlaybackControls.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "app/Language.h"
#include "app/widgets/DialogTexts.h"
#include "ui/MainWindowKeys.h"
#include "ui/Skin.h"

namespace {

// One button to create. The caption also becomes the accessible name, so a button that shows just
// its picture still has one; the icon is a name for skin::Icon.
struct ButtonSpec {
    int id;
    const char* caption;
    const char* icon;
    bool text;  // shows its caption beside the picture
};

constexpr ButtonSpec kButtons[] = {
    {ctl::kStop, "O", "stop", false},
    {ctl::kPlay, ">", "play", false},
    {ctl::kReverse, "<", "reverse", false},
    {ctl::kStep, "|>", "step", false},
    {ctl::kSecondPlay, "S>", "secondplay", false},
    {ctl::kFullScreen, "F", "fullscreen", false},
    {ctl::kSingle, "1", "single", false},
    {ctl::kFour, "4", "four", false},
    {ctl::kEight, "8", "eight", false},
    {ctl::kNine, "9", "nine", false},
    {ctl::kTwelve, "12", "twelve", false},
    {ctl::kLast, "Last", "last", false},
    {ctl::kNext, "Next", "next", false},
    {ctl::kSnapshot, "snap", "snapshot", false},
    {ctl::kMute, "S", "sound", false},
    {ctl::kSetting, "set", "setting", false},
    {ctl::kOpenFile, "OpenFile", "open", true},
    {ctl::kMap, "Map", "map", true},
    {ctl::kVideo, "Video", "video", true},
    {ctl::kLanguage, "Language", "language", true},
    {ctl::kHelp, "Help", "help", true},
    {ctl::kFold, "<->", "fold", false},
    {ctl::kWiden, "<", "widen", false},
    {ctl::kNarrow, ">", "narrow", false},
    {ctl::kClose, "X", "close", false},
    {ctl::kMaximise, "O", "maximise", false},
    {ctl::kMinimise, "-", "minimise", false},
};

struct TooltipSpec {
    int id;
    const char* key;
};

// An id listed here must also be in kButtons, the speed slider excepted, because ApplyTooltips
// uses the button it looks up without a null check.
constexpr TooltipSpec kTooltips[] = {
    {ctl::kClose, "IDS_TIPS_CLOSE"},
    {ctl::kSpeed, "IDS_TIPS_VIDEOSPEED"},
    {ctl::kMute, "IDS_TIPS_SOUNDBUTTON"},
    {ctl::kStop, "IDS_TIPS_BUTTONSTOP"},
    {ctl::kReverse, "IDS_TIPS_BUTTONPUSH"},
    {ctl::kPlay, "IDS_TIPS_BUTTONPLAY"},
    {ctl::kStep, "IDS_TIPS_BUTTONSTEP"},
    {ctl::kSecondPlay, "IDS_TIPS_BUTTONSSECOND"},
    {ctl::kSingle, "IDS_TIPS_BUTTONSINGLEWIN"},
    {ctl::kFour, "IDS_TIPS_BUTTONFOURWIN"},
    {ctl::kEight, "IDS_TIPS_BUTTONEIGHTWIN"},
    {ctl::kNine, "IDS_TIPS_BUTTONNINEWIN"},
    {ctl::kTwelve, "IDS_TIPS_BUTTONTWELVEWIN"},
    {ctl::kFullScreen, "IDS_TIPS_BUTTONFULLSCREEN"},
    {ctl::kSnapshot, "IDS_TIPS_BUTTONSNAPSHOT"},
    {ctl::kSetting, "IDS_TIPS_BUTTONSETTING"},
    {ctl::kOpenFile, "IDS_TIPS_BUTTONOPENFOLDER"},
    {ctl::kLast, "IDS_TIPS_BUTTONLASTPAGE"},
    {ctl::kNext, "IDS_TIPS_BUTTONNEXTPAGE"},
};

// Pictures of the forward and reverse buttons by play mode.
struct PlayPictures {
    int forward;
    int reverse;
};
// Indexed directly by play mode, so the rows must stay in mode order. The button of the running
// direction turns into Pause: mode 3 gives kPlay for forward and kPause for reverse.
constexpr PlayPictures kPlayPictures[] = {
    {picture::kPlay, picture::kReverse},   // stopped
    {picture::kPause, picture::kReverse},  // playing forward
    {picture::kPlay, picture::kReverse},   // paused forward
    {picture::kPlay, picture::kPause},     // playing reverse
    {picture::kPlay, picture::kReverse},   // paused reverse
};

constexpr char kPictureProperty[] = "picture";

}  // namespace

// Being a free function, this reaches the global SpeedLabel and not the class member of that name,
// which returns the label widget.
QString SpeedText(int position) {
    return SpeedLabel(position);
}

PlaybackControls::PlaybackControls(QWidget* window) : QObject(window), window_(window) {
    for (const auto& spec : kButtons) AddButton(spec.id, spec.caption, spec.icon, spec.text);
    speed_ = AddSlider(ctl::kSpeed, Qt::Horizontal, kSpeedPositions - 1);
    // The default page step of 10 would cross the whole speed range in one click beside the
    // handle.
    speed_->setPageStep(1);
    speed_->setTickPosition(QSlider::TicksBelow);
    speed_label_ = new QLabel(window_);
    speed_label_->setObjectName("SpeedLabel");
    // A label does not fill its own background by default; without this the palette colour set
    // below would not show.
    speed_label_->setAutoFillBackground(true);
    QPalette palette = speed_label_->palette();
    palette.setColor(QPalette::Window, skin::kSpeedLabelBackground);
    speed_label_->setPalette(palette);
    volume_ = AddSlider(ctl::kVolume, Qt::Vertical, kVolumePositions - 1);
    ShowSpeed(kNormalSpeedPosition);
    ShowPlayMode(0);
    ShowMute(false);
}

QPushButton* PlaybackControls::AddButton(int id, const QString& caption, const QString& icon,
                                         bool text) {
    auto* button = new QPushButton(text ? caption : QString(), window_);
    SetControlId(button, id);
    button->setObjectName(QString("Button%1").arg(id));
    button->setAccessibleName(caption);
    button->setIcon(skin::Icon(icon));
    button->setIconSize(QSize(skin::kIconSize, skin::kIconSize));
    // A click leaves the keyboard focus where it was, so a later Space or arrow key does not end
    // up at this button.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    button->setAutoDefault(false);  // Enter never presses a button
    QObject::connect(button, &QPushButton::clicked, this, [this, id] { emit Pressed(id); });
    buttons_[id] = button;
    return button;
}

QSlider* PlaybackControls::AddSlider(int id, Qt::Orientation orientation, int maximum) {
    auto* slider = new QSlider(orientation, window_);
    SetControlId(slider, id);
    slider->setObjectName(QString("Slider%1").arg(id));
    slider->setRange(0, maximum);
    slider->setFocusPolicy(Qt::NoFocus);
    QObject::connect(slider, &QSlider::valueChanged, this,
                     [this, id](int position) { emit SliderMoved(id, position); });
    // valueChanged is silent when the value stays the same, so the release reports the position
    // once more. Being queued, the lambda runs from the event loop after the release was handled
    // and reads the value at that moment.
    QObject::connect(
        slider, &QSlider::sliderReleased, this,
        [this, id, slider] { emit SliderMoved(id, slider->value()); }, Qt::QueuedConnection);
    return slider;
}

// Gives null for an id without a button, which includes the two slider ids.
QPushButton* PlaybackControls::Button(int id) const {
    auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

// A number that skin::Picture does not know is cached as an empty icon and leaves the button
// without a picture; the property records the number all the same.
void PlaybackControls::SetPicture(QPushButton* button, int number) {
    auto picture = pictures_.find(number);
    if (picture == pictures_.end())
        picture = pictures_.emplace(number, skin::Picture(number)).first;
    button->setIcon(picture->second);
    button->setProperty(kPictureProperty, number);
}

// Buttons that just have the icon from AddButton carry no number and give -1. The constructor
// numbers the play, reverse and mute buttons.
int PlaybackControls::PictureOf(const QPushButton* button) {
    const QVariant value = button->property(kPictureProperty);
    return value.isValid() ? value.toInt() : -1;
}

void PlaybackControls::ShowPlayMode(int play_mode) {
    // A mode outside the table is shown as stopped: 5 becomes 0, giving the plain play and reverse
    // pictures.
    if (play_mode < 0 || play_mode >= int(std::size(kPlayPictures))) play_mode = 0;
    SetPicture(Button(ctl::kPlay), kPlayPictures[play_mode].forward);
    SetPicture(Button(ctl::kReverse), kPlayPictures[play_mode].reverse);
}

void PlaybackControls::ShowMute(bool muted) {
    SetPicture(Button(ctl::kMute), muted ? picture::kMuted : picture::kSound);
}

// Dragging the slider just emits SliderMoved; the label changes when this method is called with
// the new position.
void PlaybackControls::ShowSpeed(int position) {
    if (position < 0 || position >= kSpeedPositions) return;
    const QSignalBlocker block(speed_);
    speed_->setValue(position);
    speed_label_->setText(SpeedText(position));
}

// Needs no range check, since the slider clamps the value: 200 ends up as 127.
void PlaybackControls::ShowVolume(int position) {
    const QSignalBlocker block(volume_);
    volume_->setValue(position);
}

void PlaybackControls::ApplyTooltips(const Language& language) {
    for (const auto& tip : kTooltips) {
        // The speed slider is not in buttons_, so it has to be picked by its id before the lookup.
        QWidget* control = tip.id == ctl::kSpeed ? static_cast<QWidget*>(speed_) : Button(tip.id);
        control->setToolTip(TooltipWithKeys(language.GetText(tip.key), tip.id));
    }
}
