/*
 * Shows the properties of a recording in two dialogs, one covering all parameter channels and one
 * covering a single channel. Both are assembled by the same helpers, which give every label a
 * control id; values are then written and read by id through SetTextOf and TextOf, not through
 * stored label pointers. The setters store the values and ShowValues formats them into the labels.
 * Before a dialog appears, showEvent applies the language, fills the values again and centres the
 * window.
 */
#include "catalogue/widgets/FileProperty.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include "app/Language.h"
#include "app/widgets/DialogTexts.h"

namespace {

constexpr int kChannelsPerColumn = 4;
// Each group takes six ids in a row, a caption and a value for each of three rows. The first group
// has values 1078, 1080 and 1082 with captions 1077, 1079 and 1081, so the next one starts with
// caption 1083 and value 1084.
constexpr int kFirstGroupBase = 1078;   // channels 1-4
constexpr int kSecondGroupBase = 1153;  // channels 5-8
constexpr int kGroupStep = 6;

QLabel* ValueLabel(QWidget* parent, int id) {
    auto* label = new QLabel(parent);
    SetControlId(label, id);
    // Lets the user select a value, such as the path, to copy it.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A caption label: its control id is the id of the value it names minus
// one, so that the language table relabels it.
QLabel* CaptionLabel(QWidget* parent, const char* text, int value_id) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    SetControlId(label, value_id - 1);
    return label;
}

// The five shared rows: caption label and value label.
void AddCommonRows(QWidget* dialog, QGridLayout* grid) {
    static const std::pair<const char*, int> kRows[] = {
        {"File type:", property_controls::kFileType},
        {"File size:", property_controls::kSize},
        {"Duration:", property_controls::kDuration},
        {"Bitrate:", property_controls::kBitRate},
        {"File path:", property_controls::kPath}};
    int row = 0;
    for (const auto& [caption, id] : kRows) {
        grid->addWidget(CaptionLabel(dialog, caption, id), row, 0);
        // The grid has four columns: the caption takes one and the value the other three, which
        // matches two channel groups of two columns each below.
        grid->addWidget(ValueLabel(dialog, id), row, 1, 1, 3);
        ++row;
    }
}

// The OK button (1059) that closes the dialog.
void AddOkButton(QDialog* dialog, QGridLayout* grid, int row) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1059);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    grid->addWidget(buttons, row, 0, 1, 4);
}

// The three ids are those of the value labels; CaptionLabel derives the caption ids from them. The
// labels are children of the group box, not of the dialog itself.
QGroupBox* ChannelGroup(QWidget* parent, const QString& caption, int resolution, int bit_rate,
                        int frame_rate) {
    auto* group = new QGroupBox(caption, parent);
    auto* grid = new QGridLayout(group);
    const std::pair<const char*, int> rows[] = {
        {"Resolution:", resolution}, {"Bitrate:", bit_rate}, {"Frame rate:", frame_rate}};
    int row = 0;
    for (const auto& [text, id] : rows) {
        grid->addWidget(CaptionLabel(group, text, id), row, 0);
        grid->addWidget(ValueLabel(group, id), row, 1);
        ++row;
    }
    return group;
}

QString TextOf(const QWidget* dialog, int id) {
    // findChildren searches the whole tree below the dialog, so labels inside the group boxes are
    // found too. An id that no label has gives an empty string.
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (ControlId(label) == id) return label->text();
    return {};
}

// An id without a label changes nothing, so a wrong id goes unnoticed here.
void SetTextOf(QWidget* dialog, int id, const QString& text) {
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (ControlId(label) == id) label->setText(text);
}

void ShowCommon(QWidget* dialog, const std::string& path, const std::string& type, uint32_t size,
                uint32_t duration, uint64_t bit_rate) {
    SetTextOf(dialog, property_controls::kFileType, QString::fromStdString(type));
    SetTextOf(dialog, property_controls::kSize, FormatPropertySize(size));
    SetTextOf(dialog, property_controls::kDuration, FormatPropertyDuration(duration));
    SetTextOf(dialog, property_controls::kBitRate, FormatPropertyKbps(bit_rate));
    SetTextOf(dialog, property_controls::kPath, QString::fromStdString(path));
}

void Centre(QWidget* dialog) {
    const QWidget* over = dialog->parentWidget();
    const QRect area = over ? over->geometry()
                            : (dialog->screen() ? dialog->screen()->availableGeometry() : QRect());
    // Puts the middle of the dialog on the middle of the area: for an 800 by 600 area at the
    // origin and a 400 by 200 dialog, (399, 299) minus (199, 99) gives (200, 200). Without a
    // parent or a screen the area is invalid and the dialog stays where it is.
    if (area.isValid()) dialog->move(area.center() - dialog->rect().center());
}

// Channels count from zero and are not range-checked. Channel 2 gives 1078 + 12 = 1090; channel 5
// belongs to the second block and gives 1153 + 6 = 1159.
int GroupBase(int channel) {
    return channel < kChannelsPerColumn
               ? kFirstGroupBase + kGroupStep * channel
               : kSecondGroupBase + kGroupStep * (channel - kChannelsPerColumn);
}

}  // namespace

int FilePropertyResolutionId(int channel) {
    return GroupBase(channel);
}
// The step is two because the id in between belongs to this value's caption.
int FilePropertyBitRateId(int channel) {
    return GroupBase(channel) + 2;
}
int FilePropertyFrameRateId(int channel) {
    return GroupBase(channel) + 4;
}

FileProperty::FileProperty(QWidget* parent, const Language* language)
    : QDialog(parent), language_(language) {
    setWindowTitle(QStringLiteral("Property"));
    auto* grid = new QGridLayout(this);
    AddCommonRows(this, grid);
    for (int k = 0; k < kParamChannels; ++k) {
        QGroupBox* group =
            ChannelGroup(this, QString::asprintf("channel %d", k + 1), FilePropertyResolutionId(k),
                         FilePropertyBitRateId(k), FilePropertyFrameRateId(k));
        // The groups fill the grid column by column below the five shared rows: channel index 5
        // lands in row 6, column 2, beside index 1. The OK button then takes row 9.
        grid->addWidget(group, 5 + k % kChannelsPerColumn, k / kChannelsPerColumn * 2, 1, 2);
    }
    AddOkButton(this, grid, 5 + kChannelsPerColumn);
    ShowValues();
}

bool FileProperty::FillFromRow(const RecordingListModel& list, int row) {
    // When the row cannot be used, the labels keep their former texts.
    if (!FillFileProperty(list, row, &values_)) return false;
    ShowValues();
    return true;
}

void FileProperty::SetValues(const FilePropertyValues& values) {
    values_ = values;
    ShowValues();
}

void FileProperty::ShowValues() {
    // Summed in 64 bits because the channel rates are 32-bit values whose total may not fit: eight
    // rates of 600,000,000 make 4,800,000,000. The total goes into the shared bitrate row, while
    // each group shows its own rate.
    uint64_t total = 0;
    for (uint32_t rate : values_.bit_rate) total += rate;
    ShowCommon(this, values_.path, values_.file_type, values_.size, values_.duration, total);
    for (int k = 0; k < kParamChannels; ++k) {
        const size_t i = static_cast<size_t>(k);
        SetTextOf(this, FilePropertyResolutionId(k),
                  FormatPropertyResolution(values_.width[i], values_.height[i]));
        SetTextOf(this, FilePropertyBitRateId(k), FormatPropertyKbps(values_.bit_rate[i]));
        SetTextOf(this, FilePropertyFrameRateId(k), FormatPropertyFps(values_.frame_rate[i]));
    }
}

QString FileProperty::ControlText(int id) const {
    return TextOf(this, id);
}

void FileProperty::showEvent(QShowEvent* event) {
    if (language_) ApplyDialogTexts(this, kDialogId, *language_);
    // Filling in the values after the language texts makes the values win should the table hold a
    // text for a value's id.
    ShowValues();
    Centre(this);
    QDialog::showEvent(event);
}

SingleProperty::SingleProperty(QWidget* parent, const Language* language)
    : QDialog(parent), language_(language) {
    setWindowTitle(QStringLiteral("Property"));
    auto* grid = new QGridLayout(this);
    AddCommonRows(this, grid);
    // The group starts without a title. ShowValues sets it through group_, so the group has to
    // exist before the call at the end of this constructor.
    group_ = ChannelGroup(this, QString(), kResolution, kChannelBitRate, kFrameRate);
    grid->addWidget(group_, 5, 0, 1, 4);
    AddOkButton(this, grid, 6);
    ShowValues();
}

void SingleProperty::SetValues(const SinglePropertyValues& values) {
    values_ = values;
    ShowValues();
}

void SingleProperty::ShowValues() {
    // With a single channel there is nothing to add up, so the same rate appears in the shared row
    // and in the channel's group.
    ShowCommon(this, values_.path, values_.file_type, values_.size, values_.duration,
               values_.bit_rate);
    SetTextOf(this, kResolution, FormatPropertyResolution(values_.width, values_.height));
    SetTextOf(this, kChannelBitRate, FormatPropertyKbps(values_.bit_rate));
    SetTextOf(this, kFrameRate, FormatPropertyFps(values_.frame_rate));
    group_->setTitle(FormatPropertyChannel(values_.channel));
}

QString SingleProperty::ControlText(int id) const {
    return TextOf(this, id);
}

QString SingleProperty::GroupCaption() const {
    return group_->title();
}

void SingleProperty::showEvent(QShowEvent* event) {
    // Its captions share their ids and texts with the whole-recording dialog;
    // entries of its own come last.
    if (language_) {
        ApplyDialogTexts(this, FileProperty::kDialogId, *language_);
        ApplyDialogTexts(this, kDialogId, *language_);
    }
    ShowValues();
    Centre(this);
    QDialog::showEvent(event);
}

QAction* BuildListMenu(QMenu* menu, const QString& language_name) {
    // Clearing first lets the same menu be filled again for another language. QMenu owns the
    // action it creates here and deletes it on the next clear, so a caller must not keep the
    // returned pointer beyond the next call.
    menu->clear();
    return menu->addAction(ListMenuPropertyText(ListMenuResource(language_name)));
}
