/*
 * Shows the manual in a text browser whose window title follows the page's own title. ManualPage
 * turns a language name into a resource path, SetLanguage loads that page, and ShowManual does the
 * same and then brings the window to the front.
 */
#include "ui/CHelpDlg.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr char kEnglishPage[] = ":/varrow/help/manual_en.html";
constexpr int kWidth = 900;
constexpr int kHeight = 760;

struct ManualLanguage {
    const char* name;  // the language file's own name
    const char* code;
};

// The Chinese table names itself in its own script.
constexpr ManualLanguage kManuals[] = {
    {"English", "en"}, {"中文", "zh"},   {"Chinese", "zh"},
    {"French", "fr"},  {"German", "de"}, {"Dutch", "nl"},
};

}  // namespace

CHelpDlg::CHelpDlg(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
    setObjectName("HelpWindow");
    setWindowTitle("Varrow");
    setModal(false);
    resize(kWidth, kHeight);
    browser_->setObjectName("HelpBrowser");
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    connect(browser_, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(browser_->documentTitle()); });
}

QString CHelpDlg::ManualPage(const QString& language_name) {
    for (const ManualLanguage& m : kManuals) {
        if (language_name.compare(QString::fromUtf8(m.name), Qt::CaseInsensitive) != 0) continue;
        const QString page = QString(":/varrow/help/manual_%1.html").arg(m.code);
        // A language whose page is not in the resources ends at the English one, as an unknown
        // name does.
        if (QFile::exists(page)) return page;
    }
    return kEnglishPage;
}

void CHelpDlg::SetLanguage(const QString& language_name) {
    // QFile takes ":/varrow/...", a URL needs the scheme: the result is
    // "qrc:/varrow/help/manual_fr.html" for French.
    const QUrl page(QStringLiteral("qrc") + ManualPage(language_name));
    // A page that is already the source is left alone, so the reader keeps their place.
    if (browser_->source() != page) browser_->setSource(page);
    setWindowTitle(browser_->documentTitle());
}

void CHelpDlg::ShowManual(const QString& language_name) {
    SetLanguage(language_name);
    show();
    raise();
    activateWindow();
}
