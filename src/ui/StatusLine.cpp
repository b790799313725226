/*
 * Shows the latest notice as one shortened line and turns a click into a request for its details
 * or folder. Show stores the notice and its history, and Refresh derives colour, text, cursor and
 * tooltip from the stored fields. A resize runs Refresh again because the shortened text depends
 * on the label's width.
 */
#include "ui/StatusLine.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {

QString ColourOf(StatusLine::Kind kind) {
    switch (kind) {
        case StatusLine::Kind::kError:
            return QStringLiteral("#b03a2e");
        case StatusLine::Kind::kWarning:
            return QStringLiteral("#9a6700");
        case StatusLine::Kind::kInfo:
            break;
    }
    return QStringLiteral("#1f3a52");
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
    setObjectName("StatusLine");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(label_);
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
}

void StatusLine::Show(const QString& text, Kind kind, const QStringList& details,
                      const QString& folder) {
    text_ = text;
    kind_ = kind;
    details_ = details;
    folder_ = folder;
    // Kept apart from details_, so that a later notice without details does not lose them.
    if (!details.isEmpty()) {
        last_details_ = details;
        last_details_title_ = text;
    }
    history_.push_back(text);
    while (history_.size() > kKeptNotices) history_.pop_front();
    Refresh();
}

// The history and the last details stay, so the tooltip and a click still lead to earlier notices.
void StatusLine::Clear() {
    text_.clear();
    details_.clear();
    folder_.clear();
    Refresh();
}

QStringList StatusLine::History() const {
    return QStringList(history_.begin(), history_.end());
}

void StatusLine::Refresh() {
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(ColourOf(kind_)));
    // Shortened from text_ and not from the label's own text, so a wider window brings the full
    // notice back.
    label_->setText(QFontMetrics(label_->font())
                        .elidedText(text_, Qt::ElideMiddle, std::max(0, label_->width())));
    // details_ needs no test here: details that were shown are in last_details_ too.
    const bool clickable = !last_details_.isEmpty() || !folder_.isEmpty();
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(History().join('\n'));
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Refresh();
}

void StatusLine::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (!details_.isEmpty())
        emit DetailsRequested(details_, text_);
    else if (!folder_.isEmpty())
        emit FolderRequested(folder_);
    else if (!last_details_.isEmpty())
        emit DetailsRequested(last_details_, last_details_title_);
}
