#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "app/AppContext.h"
#include "app/widgets/DialogTexts.h"
#include "app/widgets/LanguageMenu.h"
#include "catalogue/widgets/CSearchFileCopy.h"
#include "fixture/ChannelFileSets.h"
#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"
#include "platform/HeapTuning.h"
#include "platform/RecordingShell.h"
#include "playback/PlayerCore.h"
#include "sensor/widgets/CWaveDlg.h"
#include "ui/COrvexDlg.h"
#include "ui/GCEVideoDialog.h"
#include "ui/GCEVideoLayoutDialog.h"
#include "ui/PlaybackControls.h"

// The real main window under the test display, used at random for
// VARROW_SOAK_SECONDS (25 by default; the long run: 600) on recordings of 4,
// 8 and 12 channels in each container: clicks anywhere, keys, drags on the
// position bar, layouts, languages, the map and the calendar, cuts and
// backups. It fails on an event-loop stall over 500 ms (not counting the
// time the thread waits for a processor on a loaded machine), a window that
// does not repaint within 2 s of being asked, and (runs of more than two minutes)
// memory at rest at the end more than 10 % above that after the first minute
// (see MemoryAtRestKb). A crash or a sanitizer report ends the program.
// VARROW_SOAK_SEED sets the sequence.
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::QPath;

constexpr qint64 kStallMs = 500;
constexpr qint64 kRepaintMs = 2000;
constexpr int kTickMs = 10;  // the stall meter's timer

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

long RssKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The memory the program holds with nothing playing: the play stopped, and
// sampled once its threads have ended and the freed memory was given back
// (the player trims a while after a stop), so that what happens to be
// playing (4 or 12 channels' queues and pictures) does not swing the
// figure. Under AddressSanitizer the heap in use by the sanitizer's count:
// its resident size also holds the quarantine of freed blocks and the
// free lists of its allocator, which grow with the mix of block sizes
// freed, not with what the program holds. Else the resident size.
long MemoryAtRestKb(COrvexDlg& dlg) {
    dlg.Command(ctl::kStop);
    QTest::qWait(int(FreedMemoryTrimmer::kDefaultDelay.count()) + 500);
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return RssKb();
#endif
}

// Recordings of 4, 8 and 12 channels in each container, each in a folder of
// its own below one root, a minute apart; made once per fixture cache.
fs::path MakeRecordings() {
    const fs::path root = testsupport::FixtureCacheDir() / "window_soak";
    const fs::path done = root / "made";
    if (fs::exists(done)) return root / "disk";
    fs::remove_all(root);
    int minute = 0;
    for (RecordingContainer family :
         {RecordingContainer::Kvr, RecordingContainer::Flv, RecordingContainer::Avi}) {
        for (int channels : {4, 8, 12}) {
            fixture::RecordingSpec spec;
            spec.channels = channels;
            spec.seconds = 8;
            spec.video = {176, 144, 25, 25};
            spec.start.minute = 10 + minute++;
            const fs::path folder =
                root / "disk" /
                ("set" + std::to_string(IndexOf(family)) + "_" + std::to_string(channels));
            fixture::WrittenRecording written;
            std::string error;
            const bool ok = family == RecordingContainer::Kvr
                                ? fixture::WriteKvrRecording(folder, spec, &written, &error)
                            : family == RecordingContainer::Flv
                                ? fixture::WriteFlvRecording(folder, spec, &written, &error)
                                : fixture::WriteAviRecording(folder, spec, &written, &error);
            if (!ok) throw std::runtime_error(error);
        }
    }
    testsupport::WriteFile(done, "");
    return root / "disk";
}

// Time this thread has waited for a processor so far (the kernel's run-queue
// wait), in ms; 0 where the kernel does not count it.
qint64 RunQueueWaitMs() {
    unsigned long long run = 0, wait = 0;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        if (std::fscanf(f, "%llu %llu", &run, &wait) != 2) wait = 0;
        std::fclose(f);
    }
    return qint64(wait / 1000000);
}

// Measures how long the GUI thread's event loop goes without running a
// 10 ms timer, and which action was running when it did. Time the thread
// spent waiting for a processor (other programs' load) is not the window's
// doing and is left out; the whole gap is reported beside it.
class StallMeter : public QObject {
  public:
    StallMeter() {
        timer_.setInterval(kTickMs);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        since_.start();
        waited_ = RunQueueWaitMs();
        timer_.start();
    }
    void SetAction(const std::string& action) { action_ = action; }
    qint64 Longest() const { return longest_; }
    qint64 LongestGap() const { return longest_gap_; }
    const std::vector<std::string>& Stalls() const { return stalls_; }

  private:
    void Tick() {
        const qint64 gap = since_.restart();
        const qint64 waited = RunQueueWaitMs();
        const qint64 own = gap - (waited - waited_);
        waited_ = waited;
        longest_gap_ = std::max(longest_gap_, gap);
        longest_ = std::max(longest_, own);
        if (own > kStallMs)
            stalls_.push_back(std::to_string(own) + " ms (" + std::to_string(gap) +
                              " ms with the wait for a processor) during '" + action_ + "'");
    }
    QTimer timer_;
    QElapsedTimer since_;
    qint64 waited_ = 0;
    qint64 longest_ = 0;
    qint64 longest_gap_ = 0;
    std::string action_;
    std::vector<std::string> stalls_;
};

// Asks the main window and every shown video window for a repaint every
// 250 ms and notes each that has not painted 2 s after being asked.
class RepaintProbe : public QObject {
  public:
    explicit RepaintProbe(COrvexDlg* dlg) : dlg_(dlg) {
        Watch(dlg);
        for (int k = 0; k < GCEVideoLayoutDialog::kWindows; ++k) Watch(dlg->Layout()->Window(k));
        connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
        timer_.start(250);
    }
    void SetAction(const std::string& action) { action_ = action; }
    const std::vector<std::string>& Late() const { return late_; }
    qint64 Longest() const { return longest_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto it = asked_.find(static_cast<QWidget*>(watched));
            if (it != asked_.end() && it->second.isValid()) {
                longest_ = std::max(longest_, it->second.elapsed());
                it->second.invalidate();
            }
        }
        return false;
    }

  private:
    void Watch(QWidget* w) {
        w->installEventFilter(this);
        asked_[w].invalidate();
    }
    void Check() {
        for (auto& [widget, asked] : asked_) {
            const bool shown = widget->isVisible() && !widget->window()->isMinimized() &&
                               !widget->visibleRegion().isEmpty();
            if (!shown) {
                asked.invalidate();
                continue;
            }
            if (!asked.isValid()) {
                asked.start();
                widget->update();
            } else if (asked.elapsed() > kRepaintMs) {
                late_.push_back(widget->metaObject()->className() + std::string(" ") +
                                widget->objectName().toStdString() + " during '" + action_ + "'");
                asked.invalidate();
            }
        }
    }
    COrvexDlg* dlg_;
    QTimer timer_;
    std::map<QWidget*, QElapsedTimer> asked_;
    std::string action_;
    std::vector<std::string> late_;
    qint64 longest_ = 0;
};

// Answers what a user answers: a menu that pops up gets one of its items, a
// dialog other than a running backup is closed after a moment, and a backup
// dialog is closed with its button once the copy has ended.
class DialogAnswerer : public QObject {
  public:
    explicit DialogAnswerer(std::mt19937* random) : random_(random) {
        connect(&timer_, &QTimer::timeout, this, [this] { Answer(); });
        timer_.start(200);
    }
    int Answered() const { return answered_; }
    const std::vector<std::string>& Unfinished() const { return unfinished_; }

  private:
    void Answer() {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            std::vector<QAction*> items;
            for (QAction* a : menu->actions())
                if (a->isEnabled() && !a->isSeparator() && !a->menu()) items.push_back(a);
            if (items.empty() || (*random_)() % 4 == 0) {
                menu->close();
            } else {
                QAction* chosen = items[(*random_)() % items.size()];
                menu->close();
                chosen->trigger();
            }
            ++answered_;
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog || qobject_cast<COrvexDlg*>(dialog)) {
            since_.invalidate();
            return;
        }
        if (!since_.isValid()) since_.start();
        if (since_.elapsed() < 400) return;
        // A backup's dialog shows its close button (labelled in the chosen
        // language) once the copy is over; any other dialog is closed.
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (ControlId(b) == CSearchFileCopy::kOkButton && b->isVisible() && b->isEnabled()) {
                b->click();
                ++answered_;
                since_.invalidate();
                return;
            }
        }
        if (since_.elapsed() > kBackupMs && dialog->inherits("CSearchFileCopy")) {
            std::string texts;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->isVisible()) texts += " '" + label->text().toStdString() + "'";
            unfinished_.push_back("a backup has not ended after 30 s:" + texts);
        }
        if (since_.elapsed() > kBackupMs || !dialog->inherits("CSearchFileCopy")) {
            dialog->done(QDialog::Rejected);
            ++answered_;
            since_.invalidate();
        }
    }
    std::mt19937* random_;
    QTimer timer_;
    static constexpr qint64 kBackupMs = 30000;  // a few recordings of a few MB
    QElapsedTimer since_;
    int answered_ = 0;
    std::vector<std::string> unfinished_;
};

class WindowSoak {
  public:
    WindowSoak(uint32_t seed, const fs::path& disk, const fs::path& work)
        : random_(seed), disk_(disk), work_(work), ctx_(QPath(work / "program")) {
        ctx_.SetShell(&shell_);
        ctx_.GetLanguage().LoadLanguage();
        dlg_ = std::make_unique<COrvexDlg>(ctx_, QString());
        dlg_->show();
        dlg_->Wave()->SetSaveDialogRunner(
            [this](const QString&, const std::string& start, int, CWaveDlg::SaveResult* result) {
                const fs::path out = work_ / "clips";
                fs::create_directories(out);
                for (int k = 0; k < 12; k += 1 + int(random_() % 5))
                    result->paths[k] = (out / (start + std::to_string(k) + ".avi")).string();
                result->folder = QPath(out);
                result->save_param = 1;
                return true;
            });
        for (int id : {ctl::kLanguage, ctl::kSetting, ctl::kClose, ctl::kMinimise, ctl::kMaximise,
                       ctl::kHelp, ctl::kBackup, ctl::kOpenFile})
            avoided_.insert(dlg_->Controls()->Button(id));
    }
    ~WindowSoak() {
        if (dlg_ && !dlg_->ClosedDown()) dlg_->Command(ctl::kClose);
    }

    COrvexDlg& Dlg() { return *dlg_; }
    RecordingShell& Shell() { return shell_; }

    // One random action; `begin` is told its name before it runs.
    std::string Step(const std::function<void(const std::string&)>& begin) {
        static const std::vector<std::pair<int, std::string>> kWeights = {
            {6, "click"},  {3, "play row"},  {3, "key"},        {3, "drag position"},
            {3, "layout"}, {2, "transport"}, {1, "language"},   {2, "side panel"},
            {1, "cut"},    {1, "backup"},    {1, "right click"}};
        int total = 0;
        for (const auto& w : kWeights) total += w.first;
        int pick = int(random_() % total);
        std::string name;
        for (const auto& w : kWeights) {
            if ((pick -= w.first) < 0) {
                name = w.second;
                break;
            }
        }
        begin(name);
        Run(name);
        return name;
    }
    void Run(const std::string& name) {
        if (name == "click") Click(Qt::LeftButton);
        if (name == "right click") Click(Qt::RightButton);
        if (name == "play row") PlayRow();
        if (name == "key") Key();
        if (name == "drag position") DragPosition();
        if (name == "layout")
            Press(Pick({ctl::kSingle, ctl::kFour, ctl::kEight, ctl::kNine, ctl::kTwelve, ctl::kLast,
                        ctl::kNext, ctl::kFullScreen, ctl::kFold, ctl::kWiden, ctl::kNarrow}));
        if (name == "transport") Transport();
        if (name == "language") Language();
        if (name == "side panel") SidePanel();
        if (name == "cut") Cut();
        if (name == "backup") Backup();
        // Full screen is left by Escape, as a user would, before long.
        if (dlg_->Layout()->IsFullScreen() && random_() % 3 == 0)
            QTest::keyClick(dlg_->Layout(), Qt::Key_Escape);
    }

  private:
    int Pick(std::initializer_list<int> ids) { return *(ids.begin() + random_() % ids.size()); }

    void Press(int id) {
        QPushButton* b = dlg_->Controls()->Button(id);
        if (b && b->isVisible() && b->isEnabled()) QTest::mouseClick(b, Qt::LeftButton);
    }

    // A click at a random place of the main window (or of the full-screen
    // layout), leaving out the buttons that end, hide or leave the window.
    void Click(Qt::MouseButton button) {
        QWidget* top =
            dlg_->Layout()->IsFullScreen() ? static_cast<QWidget*>(dlg_->Layout()) : dlg_.get();
        const QPoint at(int(random_() % std::max(1, top->width())),
                        int(random_() % std::max(1, top->height())));
        QWidget* target = top->childAt(at);
        if (!target) target = top;
        for (QWidget* w = target; w; w = w->parentWidget())
            if (avoided_.count(w)) return;
        const QPoint local = target->mapFrom(top, at);
        if (random_() % 5 == 0)
            QTest::mouseDClick(target, button, {}, local);
        else
            QTest::mouseClick(target, button, {}, local);
    }

    void PlayRow() {
        QTableView* list = dlg_->List();
        const int rows = list->model() ? list->model()->rowCount() : 0;
        if (!rows) {
            // A search with the criteria the clicks left (a record type
            // unticked, another day) found nothing: the folder is opened
            // again, as a user would, so that playing goes on.
            dlg_->OpenFolderPath(QPath(disk_));
            return;
        }
        if (!list->isVisible()) {
            dlg_->Command(ctl::kOpenFile);  // back to the list
            return;
        }
        const QModelIndex index = list->model()->index(int(random_() % rows), 0);
        list->scrollTo(index);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }

    void Key() {
        static const Qt::Key kKeys[] = {
            Qt::Key_Space, Qt::Key_Space,  Qt::Key_Left,   Qt::Key_Right, Qt::Key_Up,
            Qt::Key_Down,  Qt::Key_Escape, Qt::Key_Return, Qt::Key_Tab,   Qt::Key_PageDown,
            Qt::Key_Home,  Qt::Key_End,    Qt::Key_A,      Qt::Key_5,     Qt::Key_F5};
        QWidget* target = QApplication::focusWidget();
        if (!target || avoided_.count(target)) target = dlg_.get();
        QTest::keyClick(target, kKeys[random_() % std::size(kKeys)]);
    }

    // Presses the position bar somewhere, drags it in a few steps, lets go.
    void DragPosition() {
        const auto sliders = dlg_->Wave()->findChildren<QSlider*>();
        if (sliders.isEmpty()) return;
        QSlider* slider = sliders.front();
        if (!slider->isVisible() || slider->width() < 4) return;
        const int y = slider->height() / 2;
        int x = int(random_() % slider->width());
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, y));
        for (int i = 0, n = 1 + int(random_() % 6); i < n; ++i) {
            x = std::clamp(x + int(random_() % 81) - 40, 0, slider->width() - 1);
            QMouseEvent move(QEvent::MouseMove, QPointF(x, y), slider->mapToGlobal(QPointF(x, y)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
            QTest::qWait(int(random_() % 60));
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, y));
    }

    void Transport() {
        const int id =
            Pick({ctl::kPlay, ctl::kPlay, ctl::kReverse, ctl::kStop, ctl::kStep, ctl::kSecondPlay,
                  ctl::kSnapshot, ctl::kMute, ctl::kSpeed, ctl::kVolume});
        if (id == ctl::kSpeed || id == ctl::kVolume) {
            for (QSlider* s : dlg_->Controls()->findChildren<QSlider*>()) {
                if (random_() % 2)
                    s->setValue(s->minimum() + int(random_() % (s->maximum() - s->minimum() + 1)));
            }
            return;
        }
        Press(id);
    }

    void Language() {
        auto* menu = dlg_->findChild<LanguageMenu*>();
        if (!menu) return;
        const auto actions = menu->actions();
        if (actions.isEmpty()) return;
        actions[int(random_() % actions.size())]->trigger();
    }

    void SidePanel() {
        switch (random_() % 4) {
            case 0:
                Press(ctl::kMap);
                break;
            case 1:
                dlg_->Command(ctl::kOpenFile);
                break;  // the list again
            case 2:
                dlg_->Wave()->ShowCalendar();
                break;
            default:
                dlg_->Wave()->ShowGraph();
                break;
        }
    }

    // Marks a cut point now; every second time cuts the marked span.
    void Cut() {
        dlg_->Wave()->SetCutPoint();
        if (++cuts_ % 2 == 0) dlg_->Wave()->CutVideo();
        if (random_() % 4 == 0) dlg_->Wave()->DeleteCutPoint();
    }

    // Selects a few rows and backs them up into one of three folders; the
    // answerer closes the dialog once the copy is over.
    void Backup() {
        QTableView* list = dlg_->List();
        const int rows = list->model() ? list->model()->rowCount() : 0;
        if (!rows) return;
        list->clearSelection();
        for (int i = 0, n = 1 + int(random_() % 2); i < n; ++i)
            list->selectionModel()->select(list->model()->index(int(random_() % rows), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The folder dialog gives folders that exist; the same three again
        // and again hold what earlier backups copied.
        const fs::path folder = work_ / "backup" / std::to_string(++backups_ % 3);
        fs::create_directories(folder);
        shell_.QueuePath(QPath(folder));
        dlg_->Command(ctl::kBackup);
    }

    std::mt19937 random_;
    fs::path disk_;
    fs::path work_;
    RecordingShell shell_;
    AppContext ctx_;
    std::unique_ptr<COrvexDlg> dlg_;
    std::set<QWidget*> avoided_;
    int cuts_ = 0;
    int backups_ = 0;
};

// The program folder of a test: the build's language files and pictures.
fs::path ProgramFolder(const fs::path& work) {
    const fs::path program = work / "program";
    fs::create_directories(program);
    for (const char* folder : {"Language", "images"}) {
        const fs::path from = testsupport::BuildDir() / folder;
        if (fs::exists(from)) fs::copy(from, program / folder, fs::copy_options::recursive);
    }
    return program;
}

TEST(WindowSoak, RandomUseOfTheMainWindow) {
    if (!std::getenv("VARROW_XVFB_DISPLAY")) GTEST_SKIP() << "no test display";
    const int seconds = EnvInt("VARROW_SOAK_SECONDS", 25);
    const fs::path disk = MakeRecordings();
    testsupport::TempDir work;
    ProgramFolder(work.path());

    std::mt19937 answers(7);
    DialogAnswerer answerer(&answers);
    WindowSoak soak(static_cast<uint32_t>(EnvInt("VARROW_SOAK_SEED", 21)), disk, work.path());
    COrvexDlg& dlg = soak.Dlg();
    QTest::qWait(100);  // shown
    // The first map of the process starts the embedded browser, which holds
    // the window for a while on a loaded machine; that start is measured on
    // its own and printed, and the soak begins with the browser running.
    qint64 first_map_ms = 0;
    {
        StallMeter first_map;
        dlg.Command(ctl::kMap);
        QTest::qWait(3000);
        first_map_ms = first_map.Longest();
        dlg.Command(ctl::kOpenFile);
    }
    StallMeter stalls;
    RepaintProbe repaints(&dlg);
    stalls.SetAction("open the folder");
    dlg.OpenFolderPath(QPath(disk));
    const auto listed = Clock::now() + std::chrono::seconds(60);
    QTest::qWait(200);
    while ((dlg.Catalogue().IsScanning() || dlg.Catalogue().Model().Count() == 0) &&
           Clock::now() < listed)
        QTest::qWait(20);
    ASSERT_GE(dlg.Catalogue().Model().Count(), 9) << "the folder's recordings are not listed";

    std::mt19937 pauses(3);
    std::map<std::string, int> done;
    std::map<std::string, qint64> slowest;  // the longest each action took, in ms
    const auto began = Clock::now();
    const auto end = began + std::chrono::seconds(seconds);
    long rest_after_minute = 0;
    std::string rss_samples, rest_samples;  // every minute, in MiB
    auto next_sample = began + std::chrono::minutes(1);
    int steps = 0;
    while (Clock::now() < end) {
        QElapsedTimer took;
        took.start();
        const std::string name = soak.Step([&](const std::string& action) {
            stalls.SetAction(action);
            repaints.SetAction(action);
        });
        slowest[name] = std::max(slowest[name], took.elapsed());
        ++done[name];
        ++steps;
        QTest::qWait(20 + int(pauses() % 180));
        if (Clock::now() > next_sample) {
            rss_samples += " " + std::to_string(RssKb() / 1024);
            const long rest = MemoryAtRestKb(dlg);
            if (!rest_after_minute) rest_after_minute = rest;
            rest_samples += " " + std::to_string(rest / 1024);
            next_sample += std::chrono::minutes(1);
        }
        ASSERT_LT(stalls.Stalls().size() + repaints.Late().size(), 20u) << "too many faults";
    }
    int shown = 0;
    for (int k = 0; k < GCEVideoLayoutDialog::kWindows; ++k)
        shown += dlg.Layout()->Window(k)->ShownCount();
    EXPECT_GT(shown, 0) << "no picture was shown";
    const long rest_end = seconds > 120 ? MemoryAtRestKb(dlg) : 0;
    const std::vector<std::string> stalled = stalls.Stalls();
    // The close button stops every thread before the window goes, bounded
    // as the headless player's shutdown is.
    QElapsedTimer closing;
    closing.start();
    dlg.Command(ctl::kClose);
    const qint64 close_ms = closing.elapsed();
    EXPECT_LE(close_ms, 2000) << "the close button held the window";
    QTest::qWait(200);

    for (const std::string& s : stalled) ADD_FAILURE() << "event loop stalled " << s;
    for (const std::string& s : repaints.Late()) ADD_FAILURE() << "no repaint in 2 s: " << s;
    for (const std::string& s : answerer.Unfinished()) ADD_FAILURE() << s;
    std::string counts;
    for (const auto& [name, n] : done)
        counts +=
            " " + name + " " + std::to_string(n) + " (" + std::to_string(slowest[name]) + " ms)";
    std::printf(
        "the first map held the window %lld ms, the close %lld ms; %d actions in %d s "
        "(each: count, longest): %s; %d menus and dialogs answered, %d pictures shown; the "
        "longest event-loop gap %lld ms (%lld ms with the waits for a processor), the slowest "
        "repaint %lld ms; memory at rest after a minute %ld KiB, at the end %ld KiB (each "
        "minute, MiB:%s); resident while in use each minute, MiB:%s\n",
        static_cast<long long>(first_map_ms), static_cast<long long>(close_ms), steps, seconds,
        counts.c_str() + 1, answerer.Answered(), shown, static_cast<long long>(stalls.Longest()),
        static_cast<long long>(stalls.LongestGap()), static_cast<long long>(repaints.Longest()),
        rest_after_minute, rest_end, rest_samples.c_str(), rss_samples.c_str());
    if (seconds > 120 && rest_after_minute) {
        EXPECT_LE(rest_end, rest_after_minute * 11 / 10) << "memory grew by more than 10 %";
    }
}

}  // namespace
