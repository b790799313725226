/*
 * Keeps the video windows in two arrays, windows_ by channel, which stays as the constructor
 * filled it, and order_ by position, which drags reorder. The layout state is style_, count_,
 * single_ and order_; the methods that change it end in Relayout, which alone places, shows and
 * hides the windows. single_ holds a position in order_, not a channel, and -1 means the grid is
 * shown. Selection lives in the windows themselves, and the visible group of four follows from it.
 * Menu choices and keys come back through the same public methods or go out as signals and host
 * calls.
 */
#include "ui/GCEVideoLayoutDialog.h"

#include <QKeyEvent>
#include <QMenu>
#include <QScreen>

#include "app/AppContext.h"
#include "ui/GCEVideoDialog.h"

namespace {

// The context menu's texts: Exit Fullscreen, Default Screen, Mute, Audio,
// Close, Open, Property, then the picture's geometry: Stretch to Window and
// Reset Zoom.
struct MenuTexts {
    const char* exit_full_screen;
    const char* default_screen;
    const char* mute;
    const char* audio;
    const char* close;
    const char* open;
    const char* property;
    const char* stretch;
    const char* reset_zoom;
    const char* snapshot_all;
};

// The initializers are matched to the MenuTexts fields by position, so a new entry must go at the
// same place in the struct and in all four tables. BuildContextMenu decodes the bytes as UTF-8,
// which the accented texts below rely on.
constexpr MenuTexts kEnglishMenu{"Exit Fullscreen",
                                 "Default Screen",
                                 "Mute",
                                 "Audio",
                                 "Close",
                                 "Open",
                                 "Property",
                                 "Stretch to Window",
                                 "Reset Zoom",
                                 "Snapshot All Windows"};
constexpr MenuTexts kFrenchMenu{"Quitter le plein écran",
                                "Écran par défaut",
                                "Muet",
                                "Audio",
                                "Fermer",
                                "Ouvrir",
                                "Propriétés",
                                "Étirer à la fenêtre",
                                "Annuler le zoom",
                                "Capturer toutes les fenêtres"};
constexpr MenuTexts kGermanMenu{"Vollbild beenden",
                                "Standardansicht",
                                "Stumm",
                                "Audio",
                                "Schließen",
                                "Öffnen",
                                "Eigenschaften",
                                "Auf Fenster strecken",
                                "Zoom zurücksetzen",
                                "Schnappschuss aller Fenster"};
constexpr MenuTexts kDutchMenu{"Volledig scherm sluiten",
                               "Standaardscherm",
                               "Dempen",
                               "Audio",
                               "Sluiten",
                               "Openen",
                               "Eigenschappen",
                               "Uitrekken tot venster",
                               "Zoom herstellen",
                               "Momentopname van alle vensters"};

// French, German and Dutch have menus of their own; every other language
// shows the English one.
const MenuTexts& MenuFor(const QString& language) {
    if (language == "French") return kFrenchMenu;
    if (language == "German") return kGermanMenu;
    if (language == "Dutch") return kDutchMenu;
    return kEnglishMenu;
}

}  // namespace

// All kWindows windows are created whatever count the host reports; channel_count_ is only kept
// for ChannelCount(). The windows are children of the layout, so Qt deletes them with it. order_
// must be filled before Relayout, which dereferences each entry.
GCEVideoLayoutDialog::GCEVideoLayoutDialog(AppContext& context, VideoLayoutHost* host,
                                           QWidget* parent)
    : QWidget(parent), context_(context), host_(host), home_(parent) {
    setObjectName("VideoLayout");
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    audio_channel_ = context_.GetSettings().Get(setting::kAudioChannel);
    const int channels = host_ ? host_->ChannelCount() : kWindows;
    channel_count_ = channels > 0 && channels <= kWindows ? channels : kWindows;
    const bool keep_aspect = context_.GetSettings().Get(setting::kKeepAspectRatio) != 0;
    for (int i = 0; i < kWindows; ++i) {
        windows_[i] = new GCEVideoDialog(this, i, this);
        windows_[i]->SetKeepAspect(keep_aspect);
        order_[i] = windows_[i];
    }
    // The stored audio channel is read by the main window once it is built
    // (AudioChannel()); later choices are signalled.
    Relayout();
}

// SetAudioChannel only changes the member and signals, so this is where the choice reaches the
// settings. The context is held by reference and must outlive the layout.
GCEVideoLayoutDialog::~GCEVideoLayoutDialog() {
    context_.GetSettings().Set(setting::kAudioChannel, audio_channel_);
}

void GCEVideoLayoutDialog::SetLayout(LayoutStyle style, int count) {
    style_ = style;
    count_ = count;
    single_ = -1;
    Relayout();
}

void GCEVideoLayoutDialog::SetLayoutByCount(int count) {
    // StyleForCount takes the count by pointer and may replace it, so it has to run in a statement
    // of its own before count is passed on.
    const LayoutStyle style = StyleForCount(&count);
    SetLayout(style, count);
}

int GCEVideoLayoutDialog::PositionOf(int channel) const {
    for (int k = 0; k < kWindows; ++k) {
        if (order_[k]->Channel() == channel) return k;
    }
    // order_ holds the same windows as windows_, so channels 0 to 11 are found above; another
    // number ends up at position 0.
    return 0;
}

// The channel indexes the array directly and must be 0 to 11. Dragging windows about doesn't
// change which sink a channel gets.
VideoSink* GCEVideoLayoutDialog::Sink(int channel) const {
    return windows_[channel];
}

int GCEVideoLayoutDialog::SelectedChannel() const {
    for (auto* window : windows_) {
        if (window->IsSelected()) return window->Channel();
    }
    return 0;
}

// One pass sets the chosen window and clears the others, so at most one stays selected. The signal
// goes out even when the window was selected already. Nothing is placed anew here, so callers that
// change the visible group call Relayout themselves.
void GCEVideoLayoutDialog::SelectWindow(int channel) {
    if (channel < 0 || channel >= kWindows) return;
    for (auto* window : windows_) window->SetSelected(window->Channel() == channel);
    emit WindowSelected(channel);
}

void GCEVideoLayoutDialog::ShowSingle(int channel) {
    if (channel < 0 || channel >= kWindows) return;
    // The position is stored, not the channel: if channel 5 was dragged to position 2, single_
    // becomes 2 and Relayout shows order_[2].
    single_ = PositionOf(channel);
    Relayout();
}

// The channel counts only on the way into single mode; on the way out the grid returns whichever
// window asked.
void GCEVideoLayoutDialog::ToggleSingle(int channel) {
    if (single_ < 0) {
        ShowSingle(channel);
    } else {
        single_ = -1;
        Relayout();
    }
}

void GCEVideoLayoutDialog::DefaultScreen() {
    // Works as a reset because windows_ is not reordered after construction. Style, count and
    // selection stay as they are.
    order_ = windows_;
    single_ = -1;
    Relayout();
}

void GCEVideoLayoutDialog::SetIdlePicture(const QString& path) {
    for (auto* window : windows_) window->SetIdlePicture(path);
}

void GCEVideoLayoutDialog::ClearPictures() {
    for (auto* window : windows_) window->ClearPicture();
}

void GCEVideoLayoutDialog::SetAudioChannel(int channel) {
    audio_channel_ = channel;
    emit AudioChannelChosen(channel);
}

void GCEVideoLayoutDialog::SetKeepAspect(bool keep) {
    // Written to the settings at once, unlike the audio channel. Every window then gets the same
    // value, which is why KeepAspect can ask the first one alone.
    context_.GetSettings().Set(setting::kKeepAspectRatio, keep ? 1 : 0);
    for (auto* window : windows_) window->SetKeepAspect(keep);
}

bool GCEVideoLayoutDialog::KeepAspect() const {
    return windows_[0]->KeepAspect();
}

void GCEVideoLayoutDialog::SingleButton() {
    const int selected = SelectedChannel();
    if (single_ >= 0) {
        // Pressed again in single mode, the button steps on by channel number, not by position,
        // and wraps: from 11, (11 + 1) % 12 gives 0.
        const int next = (selected + 1) % kWindows;
        SelectWindow(next);
        ShowSingle(next);
    } else {
        ShowSingle(selected);
    }
}

void GCEVideoLayoutDialog::LastButton() {
    if (single_ >= 0) {
        // Adding kWindows first keeps the remainder from going negative: from channel 0, (0 + 11)
        // % 12 gives 11.
        const int previous = (SelectedChannel() + kWindows - 1) % kWindows;
        SelectWindow(previous);
        ShowSingle(previous);
    } else if (count_ == 4) {
        // With two groups of four, back and forward are the same move, so NextButton does this
        // too. Selecting channel 4 or 0 is what lets GroupStart pick the other group, and Relayout
        // then shows it.
        SelectWindow(SelectedChannel() < 4 ? 4 : 0);
        Relayout();
    }
}

void GCEVideoLayoutDialog::NextButton() {
    if (single_ >= 0) {
        const int next = (SelectedChannel() + 1) % kWindows;
        SelectWindow(next);
        ShowSingle(next);
    } else if (count_ == 4) {
        SelectWindow(SelectedChannel() < 4 ? 4 : 0);
        Relayout();
    }
}

// In the four-window layout the selected window's group of four: positions
// 4 to 7 when it is there, else 0 to 3.
int GCEVideoLayoutDialog::GroupStart() const {
    if (count_ != 4 || style_ != LayoutStyle::kUniform) return 0;
    const int position = PositionOf(SelectedChannel());
    return position >= 4 && position < 8 ? 4 : 0;
}

void GCEVideoLayoutDialog::Relayout() {
    // Single mode is treated as a grid of one cell that fills the layout, so the loop below serves
    // both modes.
    const std::vector<QRect> cells =
        single_ >= 0 ? std::vector<QRect>{rect()} : LayoutCells(style_, count_, width(), height());
    const int first = single_ >= 0 ? single_ : GroupStart();
    for (int k = 0; k < kWindows; ++k) {
        GCEVideoDialog* window = order_[k];
        // The window at position first lands in cell 0. With four cells and first 4, position 6
        // goes to cell 2, while position 3 gives -1 and position 8 gives 4, both outside and
        // hidden. Cells beyond the last window stay empty.
        const int cell = k - first;
        const bool shown = cell >= 0 && cell < int(cells.size());
        // The layout's own record of what it shows, which ShownChannels reads; it doesn't depend
        // on whether the main window is visible.
        window->SetShown(shown);
        if (shown) {
            window->setGeometry(cells[cell]);
            window->show();
        } else {
            window->hide();
        }
    }
    update();
}

void GCEVideoLayoutDialog::DropOn(int channel, const QPoint& global) {
    // childAt expects layout coordinates, hence the mapping. A drop between windows or outside the
    // layout yields no video window, and one on the dragged window itself is ignored.
    QWidget* target = childAt(mapFromGlobal(global));
    auto* window = qobject_cast<GCEVideoDialog*>(target);
    if (window && window->Channel() != channel) SwapPositions(channel, window->Channel());
}

void GCEVideoLayoutDialog::SwapPositions(int channel_a, int channel_b) {
    // Only the positions change places. Channels, sinks and selection stay with their windows, and
    // in single mode single_ keeps pointing at the same position.
    std::swap(order_[PositionOf(channel_a)], order_[PositionOf(channel_b)]);
    Relayout();
}

void GCEVideoLayoutDialog::SetFullScreen(bool on) {
    // Lets Escape and the menu ask to leave at any time; without a change of state nothing is
    // saved or reparented.
    if (on == full_screen_) return;
    full_screen_ = on;
    if (on) {
        // Must be read before setParent and setGeometry below, since it is the rectangle inside
        // the main window to return to.
        saved_rect_ = geometry();
        const QIcon icon = home_ ? home_->windowIcon() : QIcon();
        // Without a parent the layout becomes a top-level window of its own, so it needs its own
        // title and icon. Qt hides a widget when its parent changes, so both branches have to show
        // it again.
        setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        setWindowTitle(kFullScreenTitle);
        setWindowIcon(icon);
        if (QScreen* screen = home_ ? home_->screen() : this->screen())
            setGeometry(screen->geometry());
        if (home_) home_->hide();
        showFullScreen();
        activateWindow();
        setFocus();
    } else {
        // Only a full screen entered by double click puts back the earlier mode; otherwise a mode
        // chosen during full screen is kept. The flag is cleared so that it can't affect the next
        // full screen.
        if (restore_single_) single_ = single_before_full_;
        restore_single_ = false;
        setParent(home_, Qt::Widget);
        // Set after the reparenting, because the saved coordinates are relative to home_.
        setGeometry(saved_rect_);
        if (home_) home_->show();
        show();
    }
    // single_ may have changed while the size did not, and then no resize event would place the
    // windows.
    Relayout();
}

void GCEVideoLayoutDialog::ToggleFullScreenWindow(int channel) {
    if (full_screen_) {
        SetFullScreen(false);
        return;
    }
    if (channel < 0 || channel >= kWindows) return;
    // The old mode has to be saved before single_ is overwritten. single_ is set directly instead
    // of through ShowSingle, as SetFullScreen ends with the Relayout that applies it. From the
    // grid, -1 is saved and the grid comes back afterwards.
    single_before_full_ = single_;
    restore_single_ = true;
    single_ = PositionOf(channel);
    SetFullScreen(true);
}

// Check marks and enabled states are taken from the current state while building, so a menu is
// good for one showing. The channel must be 0 to 11, since it indexes windows_.
QMenu* GCEVideoLayoutDialog::BuildContextMenu(int channel, QWidget* parent) {
    const MenuTexts& texts = MenuFor(context_.LanguageName());
    auto* menu = new QMenu(parent);
    menu->addAction(QString::fromUtf8(texts.exit_full_screen), this,
                    [this] { SetFullScreen(false); })
        ->setEnabled(full_screen_);
    menu->addAction(QString::fromUtf8(texts.default_screen), this, [this] { DefaultScreen(); });
    menu->addSeparator();
    auto* mute = menu->addAction(QString::fromUtf8(texts.mute), this,
                                 [this] { SetAudioChannel(kMuteChannel); });
    mute->setCheckable(true);
    mute->setChecked(audio_channel_ == kMuteChannel);
    for (int i = 0; i < kAudioItems; ++i) {
        // The texts count from 1 and the channels from 0, so the first item chooses channel 0. The
        // index is captured by value because the action runs long after the loop has ended.
        auto* audio =
            menu->addAction(QString("%1 %2").arg(QString::fromUtf8(texts.audio)).arg(i + 1), this,
                            [this, i] { SetAudioChannel(i); });
        audio->setCheckable(true);
        audio->setChecked(audio_channel_ == i);
    }
    menu->addSeparator();
    const bool closed = host_ && host_->ChannelClosed(channel);
    menu->addAction(QString::fromUtf8(texts.close), this,
                    [this, channel] {
                        if (host_) host_->SetChannelClosed(channel, true);
                    })
        ->setEnabled(!closed);
    menu->addAction(QString::fromUtf8(texts.open), this,
                    [this, channel] {
                        if (host_) host_->SetChannelClosed(channel, false);
                    })
        ->setEnabled(closed);
    menu->addAction(QString::fromUtf8(texts.property), this,
                    [this, channel] { emit PropertyRequested(channel); })
        ->setEnabled(host_ && host_->ChannelHasRow(channel));
    menu->addSeparator();
    // The item says the opposite of the stored setting, so the value is negated both when chosen
    // and when the check mark is set.
    auto* stretch = menu->addAction(QString::fromUtf8(texts.stretch), this,
                                    [this](bool on) { SetKeepAspect(!on); });
    stretch->setCheckable(true);
    stretch->setChecked(!KeepAspect());
    GCEVideoDialog* window = windows_[channel];
    menu->addAction(QString::fromUtf8(texts.reset_zoom), window, &GCEVideoDialog::ResetZoom)
        ->setEnabled(window->Zoom() > PictureGeometry::kMinZoom);
    menu->addSeparator();
    // The channels are gathered when the item is chosen, not when the menu is built.
    menu->addAction(QString::fromUtf8(texts.snapshot_all), this, [this] {
        if (host_) host_->TakeSnapshots(ShownChannels());
    });
    return menu;
}

std::vector<int> GCEVideoLayoutDialog::ShownChannels() const {
    std::vector<int> channels;
    for (const GCEVideoDialog* window : order_)
        if (window->IsShown() && window->ShowsVideo()) channels.push_back(window->Channel());
    return channels;
}

void GCEVideoLayoutDialog::ShowContextMenu(int channel, const QPoint& global) {
    QMenu* menu = BuildContextMenu(channel, this);
    // popup returns at once, so the menu must live on the heap and delete itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

bool GCEVideoLayoutDialog::HandleKey(int key) {
    if (key == Qt::Key_Escape) {
        // Escape counts as handled even outside full screen, where the call does nothing.
        SetFullScreen(false);
        return true;
    }
    if (key == Qt::Key_Space) {
        emit PlayRequested();
        return true;
    }
    return false;
}

void GCEVideoLayoutDialog::resizeEvent(QResizeEvent*) {
    // The cells are computed from the layout's width and height, so a new size makes the old ones
    // stale.
    Relayout();
}

void GCEVideoLayoutDialog::keyPressEvent(QKeyEvent* event) {
    // The base class ignores the event, so Qt passes unhandled keys on to the parent widget.
    if (!HandleKey(event->key())) QWidget::keyPressEvent(event);
}
