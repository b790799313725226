#pragma once

#include <QWidget>

#include "catalogue/RecordingCatalogue.h"
#include "catalogue/SearchRange.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QTimeEdit;
class Language;

// The play-forward command the panel's Space key posts to the main window.

// The search panel: a time range, the normal and alarm kinds and one car
// number. It only collects the criteria; the main window runs the search and
// the backup when the panel's buttons ask for them.
class CRecTpyeSearch : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 211;
    enum Control {
        kSearchButton = 1031,
        kBackupButton = 1032,
        kStartDate = 1035,
        kEndDate = 1036,
        kStartLabel = 1037,
        kEndLabel = 1038,
        kNormal = 1039,
        kTiming = 1040,
        kMotion = 1041,
        kAlarm = 1042,
        kCarNumbers = 1045,
        kCarLabel = 1046,
        kTypeLabel = 1048,
        kStartTime = 1123,
        kEndTime = 1124,
    };

    // `now` is the panel's opening time (the end date and the zone offset).
    explicit CRecTpyeSearch(QWidget* parent = nullptr, int64_t now_seconds = -1);

    void SetLanguage(const Language* language);

    SearchCriteria GetCriteria() const;
    void SetSummary(uint32_t kinds, int64_t earliest_start, int64_t latest_end);
    // A car number as shown and, when they differ, the bytes the recording
    // holds, which the search compares (a number in the recorder's code page).
    void AddCarNumber(const QString& car_number, const std::string& bytes = {});
    void ResetCarNumbers();
    void RefreshLanguage();
    int64_t ZoneOffset() const { return zone_offset_; }

    // The time pickers can be cleared; an empty picker counts as the whole day.
    void SetStartTime(const std::optional<SearchTime>& time);
    void SetEndTime(const std::optional<SearchTime>& time);

    QCheckBox* NormalBox() const { return normal_; }
    QCheckBox* AlarmBox() const { return alarm_; }
    QDateEdit* StartDate() const { return start_date_; }
    QDateEdit* EndDate() const { return end_date_; }
    QComboBox* CarNumbers() const { return cars_; }
    QPushButton* SearchButton() const { return search_; }
    QPushButton* BackupButton() const { return backup_; }

  signals:
    void SearchRequested();
    void BackupRequested();
    // Space in the panel: the play-forward button's command.
    void PlayRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString AllText() const;
    std::optional<SearchTime> TimeOf(const QTimeEdit* edit, bool valid) const;

    const Language* language_ = nullptr;
    int64_t zone_offset_;
    QCheckBox* normal_;
    QCheckBox* timing_;
    QCheckBox* motion_;
    QCheckBox* alarm_;
    QDateEdit* start_date_;
    QDateEdit* end_date_;
    QTimeEdit* start_time_;
    QTimeEdit* end_time_;
    bool start_time_valid_ = true;
    bool end_time_valid_ = true;
    QComboBox* cars_;
    QPushButton* search_;
    QPushButton* backup_;
};
