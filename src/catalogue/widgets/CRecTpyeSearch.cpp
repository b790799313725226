/*
 * Builds a search form and turns the state of its controls into a SearchCriteria. Each control
 * carries an id, by which ApplyDialogTexts can relabel it, and clicks and the Space key leave the
 * panel as signals. Entry 0 of the car list is the "All" entry: ResetCarNumbers and
 * RefreshLanguage keep it there, and GetCriteria relies on it. The pickers' cleared state lives in
 * two flags beside them, which TimeOf checks.
 */
#include "catalogue/widgets/CRecTpyeSearch.h"

#include <ctime>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

#include "app/Language.h"
#include "app/widgets/DialogTexts.h"

namespace {

const char kAllKey[] = "IDS_RecTpyeSearch_All";

// Returns the widget with its own type, so that creating, tagging and storing it fit in one
// expression.
template <typename W>
W* WithId(W* widget, int id) {
    SetControlId(widget, id);
    return widget;
}

QDate ToQDate(const SearchDate& date) {
    return QDate(date.year, date.month, date.day);
}

SearchDate FromQDate(const QDate& date) {
    return {date.year(), date.month(), date.day()};
}

}  // namespace

CRecTpyeSearch::CRecTpyeSearch(QWidget* parent, int64_t now_seconds) : QWidget(parent) {
    const int64_t now = now_seconds >= 0 ? now_seconds : static_cast<int64_t>(std::time(nullptr));
    // Taken once for the opening time; ZoneOffset() returns this same value for the panel's
    // lifetime.
    zone_offset_ = ZoneOffsetSeconds(now);
    normal_ = WithId(new QCheckBox(tr("Normal"), this), kNormal);
    timing_ = WithId(new QCheckBox(tr("Timing"), this), kTiming);
    motion_ = WithId(new QCheckBox(tr("Motion"), this), kMotion);
    alarm_ = WithId(new QCheckBox(tr("Alarm"), this), kAlarm);
    // These two boxes exist with their ids and grid places but stay hidden, and GetCriteria does
    // not read them.
    timing_->hide();
    motion_->hide();
    normal_->setChecked(true);
    alarm_->setChecked(true);
    start_date_ = WithId(new QDateEdit(this), kStartDate);
    end_date_ = WithId(new QDateEdit(this), kEndDate);
    for (QDateEdit* date : {start_date_, end_date_}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    // SearchDateOf takes no zone, so the offset is added first to get the local day. At 23:30 UTC
    // with an offset of 3600 the pickers open on the next day.
    const QDate today = ToQDate(SearchDateOf(now + zone_offset_));
    start_date_->setDate(today);
    end_date_->setDate(today);
    start_time_ = WithId(new QTimeEdit(QTime(0, 0, 0), this), kStartTime);
    end_time_ = WithId(new QTimeEdit(QTime(23, 59, 59), this), kEndTime);
    for (QTimeEdit* time : {start_time_, end_time_})
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    cars_ = WithId(new QComboBox(this), kCarNumbers);
    search_ = WithId(new QPushButton(tr("Search"), this), kSearchButton);
    backup_ = WithId(new QPushButton(tr("Back up"), this), kBackupButton);

    auto* grid = new QGridLayout(this);
    grid->addWidget(WithId(new QLabel(tr("Start"), this), kStartLabel), 0, 0);
    grid->addWidget(start_date_, 0, 1);
    grid->addWidget(start_time_, 0, 2);
    grid->addWidget(WithId(new QLabel(tr("End"), this), kEndLabel), 1, 0);
    grid->addWidget(end_date_, 1, 1);
    grid->addWidget(end_time_, 1, 2);
    grid->addWidget(WithId(new QLabel(tr("Record type"), this), kTypeLabel), 2, 0);
    grid->addWidget(normal_, 2, 1);
    grid->addWidget(alarm_, 2, 2);
    grid->addWidget(timing_, 3, 1);
    grid->addWidget(motion_, 3, 2);
    grid->addWidget(WithId(new QLabel(tr("Car number"), this), kCarLabel), 4, 0);
    grid->addWidget(cars_, 4, 1, 1, 2);
    grid->addWidget(search_, 5, 1);
    grid->addWidget(backup_, 5, 2);

    connect(search_, &QPushButton::clicked, this, &CRecTpyeSearch::SearchRequested);
    connect(backup_, &QPushButton::clicked, this, &CRecTpyeSearch::BackupRequested);
    // Needs cars_ to exist. No language is set yet, so the entry reads "All" until SetLanguage.
    ResetCarNumbers();
}

void CRecTpyeSearch::SetLanguage(const Language* language) {
    // The pointer is kept, not owned, so the table must stay alive as long as the panel may use
    // it. Null leaves the other captions alone and turns the first car entry back to "All".
    language_ = language;
    RefreshLanguage();
}

QString CRecTpyeSearch::AllText() const {
    if (!language_) return QStringLiteral("All");
    const QString text = language_->GetText(QString::fromLatin1(kAllKey));
    return text == QLatin1String(kTextNotFound) ? QStringLiteral("All") : text;
}

std::optional<SearchTime> CRecTpyeSearch::TimeOf(const QTimeEdit* edit, bool valid) const {
    // A QTimeEdit always holds some time and cannot be empty itself, hence the separate flag. No
    // value is passed on to the range functions for a cleared picker.
    if (!valid || !edit->time().isValid()) return std::nullopt;
    const QTime t = edit->time();
    return SearchTime{t.hour(), t.minute(), t.second()};
}

SearchCriteria CRecTpyeSearch::GetCriteria() const {
    SearchCriteria criteria;
    criteria.mode = SearchMode(normal_->isChecked(), alarm_->isChecked());
    criteria.range_start =
        SearchRangeStart(FromQDate(start_date_->date()), TimeOf(start_time_, start_time_valid_));
    criteria.range_end =
        SearchRangeEnd(FromQDate(end_date_->date()), TimeOf(end_time_, end_time_valid_));
    // Index 0 is "All" and -1 is no selection; both leave car_number as constructed. For other
    // entries the stored bytes win over the shown text, which is converted to UTF-8.
    if (cars_->currentIndex() > 0) {
        const QVariant bytes = cars_->currentData();
        criteria.car_number = bytes.isValid() ? bytes.toByteArray().toStdString()
                                              : cars_->currentText().toStdString();
    }
    return criteria;
}

void CRecTpyeSearch::SetSummary(uint32_t kinds, int64_t earliest_start, int64_t latest_end) {
    // Bit 0 stands for normal and bit 1 for alarm: kinds of 2 checks the alarm box alone, 3 checks
    // both.
    normal_->setChecked(kinds & 1u);
    alarm_->setChecked(kinds & 2u);
    // No zone offset is added here, unlike in the constructor, so the times must already fall on
    // the calendar day to be shown.
    start_date_->setDate(ToQDate(SearchDateOf(earliest_start)));
    end_date_->setDate(ToQDate(SearchDateOf(latest_end)));
    SetStartTime(SearchTime{0, 0, 0});
    SetEndTime(SearchTime{23, 59, 59});
}

void CRecTpyeSearch::SetStartTime(const std::optional<SearchTime>& time) {
    start_time_valid_ = time.has_value();
    // Without a value the picker goes on showing its former time; only the flag makes TimeOf
    // ignore it.
    if (time) start_time_->setTime(QTime(time->hour, time->minute, time->second));
}

void CRecTpyeSearch::SetEndTime(const std::optional<SearchTime>& time) {
    end_time_valid_ = time.has_value();
    if (time) end_time_->setTime(QTime(time->hour, time->minute, time->second));
}

void CRecTpyeSearch::AddCarNumber(const QString& car_number, const std::string& bytes) {
    // Without bytes no item data is stored, and that absence makes GetCriteria fall back to the
    // shown text.
    if (bytes.empty())
        cars_->addItem(car_number);
    else
        cars_->addItem(car_number, QByteArray::fromStdString(bytes));
}

void CRecTpyeSearch::ResetCarNumbers() {
    cars_->clear();
    cars_->addItem(AllText());
    cars_->setCurrentIndex(0);
}

void CRecTpyeSearch::RefreshLanguage() {
    if (language_) ApplyDialogTexts(this, kDialogId, *language_);
    // setItemText does nothing for an index that does not exist, so an empty list first gets an
    // entry to rename. The car numbers already listed stay, but the selection returns to "All".
    if (cars_->count() == 0) cars_->addItem(QString());
    cars_->setItemText(0, AllText());
    cars_->setCurrentIndex(0);
}

void CRecTpyeSearch::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
            emit PlayRequested();
            return;
        // Returning without passing the event on leaves it accepted, so Enter and Escape do not
        // travel up to a parent that might act on them.
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}
