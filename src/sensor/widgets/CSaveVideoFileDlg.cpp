/*
 * Builds the clip save dialog and uses the check boxes themselves as the record of the user's
 * choice. The constructor unpacks the stored integer into the boxes, and Choice() reads them back
 * when it is needed. The name field, the test on confirming and the final paths therefore work
 * from the same ticks. Toggling a channel box rebuilds the name field, and FilePaths() joins the
 * names of the ticked channels to the folder text.
 */
#include "sensor/widgets/CSaveVideoFileDlg.h"

#include <optional>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/widgets/DialogTexts.h"
#include "evidence/EvidenceTexts.h"
#include "platform/Shell.h"

namespace {
// Control ids of the channel boxes, channel 1 to 12.
constexpr int kChannelIds[SaveChoice::kChannels] = {1109, 1110, 1111, 1112, 1113, 1114,
                                                    1115, 1116, 1117, 1118, 1120, 1121};
constexpr int kRememberId = 1108;
constexpr int kSelectedWindowId = 1107;
constexpr int kSidecarsId = 1130;
}  // namespace

CSaveVideoFileDlg::CSaveVideoFileDlg(Shell& shell, const QString& folder,
                                     const std::string& name_start, const std::string& name_end,
                                     int save_param, QWidget* parent, const Language* language)
    : QDialog(parent), name_start_(name_start), name_end_(name_end), shell_(shell) {
    setObjectName(QString("IDD%1").arg(kDialogId));
    setWindowTitle(tr("Save video clip"));

    auto* layout = new QVBoxLayout(this);
    auto* folder_row = new QHBoxLayout;
    folder_ = new QLineEdit(folder);
    auto* browse = new QPushButton(tr("Browse..."));
    folder_row->addWidget(new QLabel(tr("Folder:")));
    folder_row->addWidget(folder_, 1);
    folder_row->addWidget(browse);
    layout->addLayout(folder_row);
    connect(browse, &QPushButton::clicked, this, &CSaveVideoFileDlg::BrowseFolder);

    auto* grid = new QGridLayout;
    SaveChoice initial = SaveChoice::Initial(save_param);
    for (int i = 0; i < SaveChoice::kChannels; ++i) {
        channels_[i] = new QCheckBox(QString("Channel%1").arg(i + 1));
        SetControlId(channels_[i], kChannelIds[i]);
        channels_[i]->setChecked(initial.channels[i]);
        // Four boxes to a row: channel 6 has i = 5 and lands in row 1, column 1.
        grid->addWidget(channels_[i], i / 4, i % 4);
        // Connected after setChecked(), because RebuildNameField() reads boxes and a name field
        // that are still null at this point. An initial tick that fired the signal would
        // dereference them.
        connect(channels_[i], &QCheckBox::toggled, this, &CSaveVideoFileDlg::RebuildNameField);
    }
    layout->addLayout(grid);

    remember_ = new QCheckBox(tr("Remember my choice"));
    SetControlId(remember_, kRememberId);
    remember_->setChecked(initial.remember);
    selected_window_ = new QCheckBox(tr("Selected window"));
    SetControlId(selected_window_, kSelectedWindowId);
    selected_window_->setChecked(initial.selected_window);
    // The box stays hidden but keeps the decoded flag, so Choice() and SaveParam() carry the
    // stored value on even though the user cannot change it here.
    selected_window_->hide();
    sidecars_ = new QCheckBox(EvidenceText(language, evidence_text::kSidecars));
    SetControlId(sidecars_, kSidecarsId);
    sidecars_->setChecked(initial.sidecars);
    layout->addWidget(remember_);
    layout->addWidget(selected_window_);
    layout->addWidget(sidecars_);

    auto* name_row = new QHBoxLayout;
    name_field_ = new QLineEdit;
    name_field_->setReadOnly(true);
    name_row->addWidget(new QLabel(tr("File name:")));
    name_row->addWidget(name_field_, 1);
    layout->addLayout(name_row);
    layout->addWidget(new QLabel("Video Files (*.avi)"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSaveVideoFileDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSaveVideoFileDlg::reject);
    layout->addWidget(buttons);
    // The initial ticks were set before the boxes were connected, so the name field would stay
    // empty until the first toggle without this call.
    RebuildNameField();
}

SaveChoice CSaveVideoFileDlg::Choice() const {
    SaveChoice choice;
    choice.remember = remember_->isChecked();
    choice.selected_window = selected_window_->isChecked();
    choice.sidecars = sidecars_->isChecked();
    for (int i = 0; i < SaveChoice::kChannels; ++i) choice.channels[i] = channels_[i]->isChecked();
    return choice;
}

QString CSaveVideoFileDlg::Folder() const {
    return folder_->text();
}

QString CSaveVideoFileDlg::NameField() const {
    return name_field_->text();
}

std::vector<QString> CSaveVideoFileDlg::FilePaths() const {
    std::vector<QString> paths;
    QDir dir(Folder());
    // The names carry no folder. With folder "/clips", name start "a", name end ".avi" and
    // channels 1 and 3 ticked, the paths are "/clips/a01.avi" and "/clips/a03.avi".
    for (const std::string& name : SaveFileNames(Choice(), name_start_, name_end_))
        paths.push_back(dir.filePath(QString::fromStdString(name)));
    return paths;
}

void CSaveVideoFileDlg::accept() {
    if (!Choice().AnyChannel()) {
        shell_.MessageBox("Please select the channel(s)", windowTitle());
        return;
    }
    QDialog::accept();
}

void CSaveVideoFileDlg::RebuildNameField() {
    name_field_->setText(QString::fromStdString(SaveNameField(Choice(), name_start_, name_end_)));
}

void CSaveVideoFileDlg::BrowseFolder() {
    // An empty result leaves the folder text as it was. The name field holds no folder, so it
    // needs no rebuild after a change.
    if (std::optional<QString> chosen = shell_.BrowseFolder(windowTitle(), Folder()))
        folder_->setText(*chosen);
}
