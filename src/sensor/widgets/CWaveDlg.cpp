/*
 * Shows the sensor graph or the calendar above a position slider, and turns the user's seeks and
 * cuts into signals for the main window. Cut points, the slider position and the hold after a seek
 * live in state_, which reports back through the callbacks that emit the seek, pause and export
 * signals. UpdateControls() copies state_ into the slider, its marks and the time text. Records
 * enter through records_ and end up in the graph, while the recording's start arrives through an
 * atomic that the GUI side reads when it needs it.
 */
#include "sensor/widgets/CWaveDlg.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "app/AppContext.h"
#include "app/widgets/DialogTexts.h"
#include "catalogue/RecordingName.h"
#include "catalogue/widgets/CDVRCalendarCtrl.h"
#include "platform/MessageTarget.h"
#include "platform/WindowMessages.h"
#include "sensor/SensorTexts.h"
#include "sensor/widgets/COScopeCtrl.h"
#include "sensor/widgets/CSaveVideoFileDlg.h"

namespace {

constexpr int kSeekHoldMs = 1000;    // slider ignores playback after the user moved it
constexpr int kExportHoldMs = 3000;  // and after an export request
constexpr char kNeedMoreCutPointsKey[] = "IDS_TIPS_NeedMoreCutPiot";

// Changes a single style hint, so that QSlider takes the left button as "set the position here".
// Other hints go to the proxied style.
class ClickToPointStyle : public QProxyStyle {
  public:
    // Passes the style's name and not its pointer. QProxyStyle takes ownership of a style object
    // given to it, and the slider's style is normally the one shared by the whole application.
    explicit ClickToPointStyle(QStyle* base) : QProxyStyle(base->name()) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

// The position slider with the cut points drawn as marks under its groove.
// A left click puts the handle at the clicked point (and a drag goes on
// from there) instead of paging towards it.
class CutMarkSlider : public QSlider {
  public:
    CutMarkSlider() : QSlider(Qt::Horizontal) {
        auto* click_style = new ClickToPointStyle(style());
        // setStyle() does not take ownership, so the slider is made the parent and deletes the
        // style with itself.
        click_style->setParent(this);
        setStyle(click_style);
    }
    // Both seconds are stored whatever the count is, and paintEvent() draws the first count of
    // them. The count must not exceed 2, the size of marks_.
    void SetMarks(int count, int first, int second) {
        count_ = count;
        marks_[0] = first;
        marks_[1] = second;
        update();
    }

    // Called as a mouse button goes down, before the slider acts on it.
    std::function<void()> on_press;

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Runs before the base handler, since that handler can already trigger the seek for the
        // clicked point and record it in last_seek_. A reset afterwards would wipe that record.
        if (on_press) on_press();
        QSlider::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        QSlider::paintEvent(event);
        // An empty range, as when no recording runs, has no scale to place a mark on.
        if (count_ == 0 || maximum() <= minimum()) return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        QPainter painter(this);
        painter.setPen(QPen(QColor(230, 160, 30), 2));
        for (int i = 0; i < count_; ++i) {
            // Scales the second to the groove's width, then shifts it by the groove's left edge.
            // In a range of 0 to 100 with a groove 200 wide starting at 4, a mark at 25 is drawn
            // at x = 50 + 4 = 54.
            int x =
                QStyle::sliderPositionFromValue(minimum(), maximum(), marks_[i], groove.width()) +
                groove.left();
            painter.drawLine(x, 0, x, height());
        }
    }

  private:
    int count_ = 0;
    int marks_[2] = {0, 0};
};

// Splits the seconds with gmtime_r, so the name does not depend on the computer's time zone.
// Second 0 gives the date and time fields of 1970-01-01 00:00:00.
std::string ClipNameStart(int64_t start_seconds, const std::array<int, 4>& flags) {
    const time_t t = static_cast<time_t>(start_seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    const std::array<unsigned, 4> digits{unsigned(flags[0]), unsigned(flags[1]), unsigned(flags[2]),
                                         unsigned(flags[3])};
    // The clip name of channel 1 without its two channel digits.
    const std::string name = FormatRecordingName(parts, digits, 1);
    return name.substr(0, name.size() - 2);
}

// The callbacks are stored while scope_ is still null and read it when they are invoked. No record
// may therefore arrive before the body has created the graph.
CWaveDlg::CWaveDlg(AppContext& app, WaveHost* host, QWidget* parent)
    : QWidget(parent),
      app_(app),
      host_(host),
      state_({[this](int second) { emit SeekRequested(second); }, [this] { emit PauseRequested(); },
              [this](int start, int end) { emit ExportRequested(start, end); }}),
      records_({[this](int64_t t, const WaveRecordThread::Values& v) {
                    scope_->AddSample(t, v.x, v.y, v.z, v.temperature, v.speed);
                },
                [this] { scope_->Clear(); }}) {
    setObjectName(QString("IDD%1").arg(kDialogId));
    const Settings& settings = app_.GetSettings();
    scope_ = new COScopeCtrl;
    connect(scope_, &COScopeCtrl::NextSizeRequested, this, [this] { emit SizeStepRequested(0); });
    // The stored units go in before the change handler is installed, so the handler that writes
    // the settings deals with changes made after loading.
    scope_->SetUnits(settings.Get(setting::kWaveSpeed), settings.Get(setting::kWaveTemperature));
    scope_->SetUnitsChangedHandler([this](int speed, int temperature) {
        app_.GetSettings().Set(setting::kWaveSpeed, speed);
        app_.GetSettings().Set(setting::kWaveTemperature, temperature);
    });
    calendar_ = new CDVRCalendarCtrl;
    views_ = new QStackedWidget;
    // The order fixes the page indexes: ShowGraph() selects page 0 and ShowCalendar() page 1.
    views_->addWidget(scope_);
    views_->addWidget(calendar_);

    // This order is shared by the connections below, the captions in RefreshTexts() and the
    // layout, which puts buttons 0 and 1 beside the view and 2 to 4 beside the slider. A change
    // here must be made in those places too.
    static const int kIds[5] = {kGSensorButton, kCalendarButton, kSetCutButton, kDelCutButton,
                                kCutVideoButton};
    for (int i = 0; i < 5; ++i) {
        buttons_[i] = new QPushButton;
        SetControlId(buttons_[i], kIds[i]);
    }
    connect(buttons_[0], &QPushButton::clicked, this, &CWaveDlg::ShowGraph);
    connect(buttons_[1], &QPushButton::clicked, this, &CWaveDlg::ShowCalendar);
    connect(buttons_[2], &QPushButton::clicked, this, &CWaveDlg::SetCutPoint);
    connect(buttons_[3], &QPushButton::clicked, this, &CWaveDlg::DeleteCutPoint);
    connect(buttons_[4], &QPushButton::clicked, this, &CWaveDlg::CutVideo);

    slider_ = new CutMarkSlider;
    SetControlId(slider_, kPositionSlider);
    slider_->setRange(0, 0);
    connect(slider_, &QSlider::sliderReleased, this, &CWaveDlg::SliderReleased);
    // The slider's range starts at 0, so -1 matches no position. SliderReleased() then compares
    // with a seek made during this same press and not with an older one.
    slider_->on_press = [this] { last_seek_ = -1; };
    // A click, a page step, the wheel or a key seeks at once; a drag seeks
    // where it is released.
    connect(slider_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // QSlider triggers the jump of a click before it marks the handle as pressed, so the click
        // passes this test. Moves of a drag come with the handle down and wait for sliderReleased.
        if (action != QAbstractSlider::SliderNoAction && !slider_->isSliderDown())
            SeekTo(slider_->sliderPosition());
    });
    time_text_ = new QLabel;
    // Reserves room for a full time text, so the slider beside it does not change its width as the
    // text grows.
    time_text_->setMinimumWidth(fontMetrics().horizontalAdvance("00:00:00 (00:00:00 / 00:00:00)") +
                                8);

    seeking_timer_ = new QTimer(this);
    seeking_timer_->setSingleShot(true);
    connect(seeking_timer_, &QTimer::timeout, this, [this] { state_.SeekingDone(); });

    auto* view_buttons = new QVBoxLayout;
    view_buttons->addWidget(buttons_[0]);
    view_buttons->addWidget(buttons_[1]);
    view_buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(view_buttons);
    top->addWidget(views_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(slider_, 1);
    bottom->addWidget(time_text_);
    for (int i = 2; i < 5; ++i) bottom->addWidget(buttons_[i]);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    // The handler takes the day from recording_start_ and ignores the message's parameters, so
    // SetRecordingStart() has to be called before the message is posted.
    target_ = std::make_unique<QtMessageTarget>(
        this, [this](uint32_t msg, WParam, LParam) -> MessageResult {
            if (msg == winmsg::kRecordingStart)
                calendar_->ShowRecordingDay(recording_start_.load());
            return 0;
        });
    // Both calls use the buttons, the graph, the slider and the label, so they come after those
    // have been created.
    RefreshTexts();
    UpdateControls();
}

// Defined here because the header only forward-declares QtMessageTarget, and unique_ptr needs the
// complete type to delete it.
CWaveDlg::~CWaveDlg() {}

MessageTarget* CWaveDlg::Target() const {
    return target_.get();
}

void CWaveDlg::SetRecordingStart(int64_t seconds) {
    // Touches nothing but the atomic, as the readers call this from their own threads. state_
    // receives the value at the next SetPosition().
    recording_start_.store(seconds);
}

void CWaveDlg::RefreshTexts() {
    static const char* const kCaptions[5] = {"G-sensor", "Calendar", "SetCutPoit", "DelCutPoit",
                                             "CutVideo"};
    // The built-in captions go in first, so a text that ApplyDialogTexts() sets afterwards takes
    // their place.
    for (int i = 0; i < 5; ++i) buttons_[i]->setText(kCaptions[i]);
    ApplyDialogTexts(this, kDialogId, app_.GetLanguage());
    const QString language = app_.LanguageName();
    // The provider holds a copy of the language name, so this method has to run again after a
    // language change for the tooltips to follow.
    scope_->SetTooltipProvider(
        [language](ScopeModel::LegendItem item) { return ScopeTooltipText(item, language); });
}

void CWaveDlg::StartRun(int duration_s) {
    WavePanelState::Notice notice = state_.StartRun(duration_s);
    if (notice != WavePanelState::Notice::kNone) Notify(notice);
    UpdateControls();
}

void CWaveDlg::SetPosition(int64_t position_value, int duration_s) {
    // The calendar's marker stands where the slider does: in reverse play
    // the clock counts the second back from the end.
    int64_t second = position_value / 2;
    // The lowest bit marks reverse play and the rest is the second. With a duration of 300, the
    // value 241 gives second 120 and the marker stands at 300 - 120 = 180. A second beyond the
    // duration is cut to it, which puts the marker at 0.
    if (position_value & 1)
        second = std::max<int64_t>(0, duration_s - std::min<int64_t>(duration_s, second));
    calendar_->SetCursorTime(second);
    state_.SetRecordingStart(recording_start_.load());
    state_.SetPosition(position_value, duration_s);
    UpdateControls();
}

void CWaveDlg::EndRun() {
    state_.EndRun();
    UpdateControls();
}

void CWaveDlg::ShowGraph() {
    view_ = 0;
    views_->setCurrentIndex(0);
}

void CWaveDlg::ShowCalendar() {
    emit SizeStepRequested(1);
    view_ = 1;
    views_->setCurrentIndex(1);
}

void CWaveDlg::SetCutPoint() {
    // Without a host the play direction counts as forward.
    Notify(state_.SetCutPoint(host_ && host_->ReversePlay()));
    UpdateControls();
}

void CWaveDlg::DeleteCutPoint() {
    state_.DeleteCutPoint();
    UpdateControls();
}

void CWaveDlg::CutVideo() {
    WavePanelState::Notice notice = state_.CanCutVideo(host_ && host_->ReversePlay());
    if (notice != WavePanelState::Notice::kNone) {
        Notify(notice);
        return;
    }
    const Settings& settings = app_.GetSettings();
    std::array<int, 4> flags = host_ ? host_->RecordingFlags() : std::array<int, 4>{};
    // The clips are named after the moment they begin: a first cut point at second 90 of a
    // recording started at 12:00:00 gives a name for 12:01:30.
    std::string name_start = ClipNameStart(recording_start_.load() + state_.CutSecond(0), flags);
    SaveResult result;
    // Cancelling returns before the host, the cut state or the settings have been touched.
    if (!RunSaveDialog(SaveDialogFolder(), name_start, settings.Get(setting::kWaveSaveParam),
                       &result))
        return;
    if (host_) {
        // The paths and the evidence choice reach the host before CutRequested(), because the
        // export signal carries just the start and end seconds and its receiver relies on what the
        // host already holds.
        host_->SetExportPaths(result.paths);
        host_->SetExportEvidence(SaveChoice::Decode(result.save_param).sidecars);
    }
    state_.CutRequested();
    StartSeekingTimer(kExportHoldMs);
    // Stored after confirmation, so the next save dialog starts in this folder with the same boxes
    // ticked.
    settings.Set(setting::kSaveName, result.folder);
    settings.Set(setting::kWaveSaveParam, result.save_param);
    UpdateControls();
}

// Where the save dialog starts: the folder of the last clip; before the
// first clip the record path, else the user's videos folder.
QString CWaveDlg::SaveDialogFolder() const {
    const Settings& settings = app_.GetSettings();
    for (const QString& folder :
         {settings.Get(setting::kSaveName), settings.Get(setting::kRecPath)}) {
        // A stored folder may have been removed since, so it counts only while it still exists as
        // a directory.
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    }
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // mkpath() also succeeds when the folder is already there. The home folder serves when there
    // is no videos folder or it cannot be created.
    if (videos.isEmpty() || !QDir().mkpath(videos)) videos = QDir::homePath();
    return videos;
}

bool CWaveDlg::RunSaveDialog(const QString& folder, const std::string& name_start, int save_param,
                             SaveResult* result) {
    // A runner set with SetSaveDialogRunner() replaces the dialog and must fill the result itself
    // when it returns true.
    if (run_save_dialog_) return run_save_dialog_(folder, name_start, save_param, result);
    CSaveVideoFileDlg dialog(app_.GetShell(), folder, name_start, ".avi", save_param, this,
                             &app_.GetLanguage());
    if (dialog.exec() != QDialog::Accepted) return false;
    std::vector<QString> paths = dialog.FilePaths();
    size_t next = 0;
    // The paths come packed, one per ticked channel, while the result has a slot for every
    // channel. With channels 2 and 5 ticked, the first path goes to slot 1 and the second to slot
    // 4. The other slots stay empty, which tells the host not to export them.
    for (int channel : dialog.Choice().ChosenChannels())
        if (next < paths.size()) result->paths[channel - 1] = paths[next++].toStdString();
    result->folder = dialog.Folder();
    result->save_param = dialog.SaveParam();
    return true;
}

void CWaveDlg::Notify(WavePanelState::Notice notice) {
    if (notice == WavePanelState::Notice::kNone) return;
    app_.GetShell().MessageBox(SensorNoticeText(notice, app_.LanguageName(),
                                                app_.GetLanguage().GetText(kNeedMoreCutPointsKey)));
}

// A press at second 40 that seeks at once leaves last_seek_ at 40, so a release at 40 does nothing
// more. Dragged on to 55, the release seeks to 55.
void CWaveDlg::SliderReleased() {
    // A click that was not dragged on was sought when it was pressed.
    if (slider_->value() == last_seek_) return;
    SeekTo(slider_->value());
}

void CWaveDlg::SeekTo(int second) {
    // Without a running recording there is nothing to seek in, and last_seek_ and the hold timer
    // stay untouched.
    if (state_.Idle()) return;
    last_seek_ = second;
    state_.SliderMoved(second);
    StartSeekingTimer(kSeekHoldMs);
}

void CWaveDlg::StartSeekingTimer(int ms) {
    // Starting a running timer restarts it, so a quick series of seeks ends in one SeekingDone()
    // after the last of them.
    seeking_timer_->start(ms);
}

void CWaveDlg::UpdateControls() {
    // The range is set before the value, because QSlider clamps a value to its current range. When
    // idle, the range 0 to 0 brings the handle back to the start and suppresses the cut marks.
    slider_->setRange(0, state_.Idle() ? 0 : state_.SliderMaximum());
    // A handle the user is holding is left alone, or playback would pull it away during a drag.
    // setValue() does not emit actionTriggered or sliderReleased, so following the playback causes
    // no seek.
    if (!slider_->isSliderDown()) slider_->setValue(state_.SliderPosition());
    slider_->SetMarks(state_.CutCount(), state_.CutSecond(0), state_.CutSecond(1));
    time_text_->setText(QString::fromStdString(state_.TimeText()));
}
