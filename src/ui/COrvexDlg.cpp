#include "ui/COrvexDlg.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppContext.h"
#include "app/widgets/CSetting.h"
#include "app/widgets/DialogTexts.h"
#include "app/widgets/LanguageMenu.h"
#include "platform/MessageTarget.h"

COrvexDlg::COrvexDlg(AppContext& context, const QString& file, QWidget* parent)
    : QDialog(parent), context_(context) {
    setWindowTitle("Monitor Client");
    setMinimumSize(1024, 768);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* language = new QPushButton("Language", this);
    auto* menu = new LanguageMenu(context_, "Language", this);
    language->setMenu(menu);
    SetControlId(language, kLanguageButton);
    auto* setting = new QPushButton(context_.GetLanguage().GetText("IDS_TIPS_BUTTONSETTING"), this);
    SetControlId(setting, kSettingButton);
    auto* close = new QPushButton(context_.GetLanguage().GetText("IDS_TIPS_CLOSE"), this);
    SetControlId(close, kCloseButton);
    bar->addWidget(language);
    bar->addWidget(setting);
    bar->addStretch();
    bar->addWidget(close);
    layout->addLayout(bar);
    file_label_ =
        new QLabel(file.isEmpty() ? QString("Varrow") : QDir::toNativeSeparators(file), this);
    file_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(file_label_, 1);

    connect(menu, &LanguageMenu::LanguageChanged, this, &COrvexDlg::ApplyTexts);
    connect(setting, &QPushButton::clicked, this, &COrvexDlg::OpenSettings);
    connect(close, &QPushButton::clicked, this, [this] { OnMessage(WM_COMMAND, kCloseButton, 0); });
    target_ = std::make_unique<QtMessageTarget>(
        this, [this](uint32_t m, WParam w, LParam l) { return OnMessage(m, w, l); });
    context_.SetTarget(AppWindow::kMain, target_.get());
    context_.LoadMirrorFlags();
    ApplyTexts();
    context_.SetShowMode(context_.GetSettings().Get(setting::kShowMode));
}

COrvexDlg::~COrvexDlg() {
    context_.SetTarget(AppWindow::kMain, nullptr);
}

intptr_t COrvexDlg::OnMessage(uint32_t msg, intptr_t wparam, intptr_t) {
    if (msg == WM_COMMAND && wparam == kCloseButton) {
        accept();
        return 1;
    }
    return 0;
}

void COrvexDlg::OpenSettings() {
    CSetting dialog(context_, this);
    dialog.exec();
}

void COrvexDlg::ApplyTexts() {
    ApplyDialogTexts(this, kDialogId, context_.GetLanguage());
}
