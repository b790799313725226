#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "catalogue/ScanTypes.h"
#include "platform/RecorderText.h"

// One row of the recording list: its row data and the texts of its columns.
// The date, time and duration texts are formed from the row data when they
// are shown, not for every scanned file.
struct RecordingRow {
    RecordingContainer container = RecordingContainer::Kvr;
    std::string path;
    std::string channels;  // "3" or "1,2,3"
    std::string car_number;
    bool one_channel = false;  // a file of its own (see ScanRecord)
    ListEntry entry;
    // The row's identity: never given to another row of the model, so a
    // request that names a row which has left the list finds none.
    uint64_t id = 0;

    std::string Date() const;      // "2015-03-14"
    std::string Time() const;      // "08:15:02"
    std::string Duration() const;  // "01:02:05" or "--:--:--"
};

// Column texts of the list.
std::string FormatListDate(const std::tm& start);
std::string FormatListTime(const std::tm& start);
std::string FormatListDuration(int64_t seconds);

// The recording list: rows in start order (AVI and FLV rows of one start in
// channel order), columns date, time, duration, channels, record-kind picture
// and path. Rows are added on the thread that owns the model.
class RecordingListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { kDate, kTime, kDuration, kChannel, kKind, kPath, kColumnCount };
    // Picture index of the kind column: 0 normal, 1 alarm, -1 none.
    static constexpr int kKindPictureRole = Qt::UserRole + 1;
    // The path is left-aligned, every other column centred (cells and headers).
    static int ColumnAlignment(int column);

    explicit RecordingListModel(QObject* parent = nullptr);
    ~RecordingListModel() override;

    // Adds the record's row unless the record's own range or car filter drops
    // it. Returns the new row's index, or -1 when dropped.
    int Insert(const ScanRecord& record);
    void Clear();

    int Count() const { return static_cast<int>(rows_.size()); }
    const RecordingRow& Row(int row) const { return *rows_.at(static_cast<size_t>(row)); }
    // Row of an id handed out earlier, or -1 when that row is gone.
    int RowOfId(uint64_t id) const;
    int RowOfPath(const std::string& path) const;

    void SetHeaderTexts(const std::array<QString, kColumnCount>& texts);
    // Code page of car numbers that are not UTF-8; each row's tooltip shows its car number.
    void SetTextCodePage(const QString& code_page) { code_page_ = code_page; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    int InsertionIndex(const ScanRecord& record) const;

    std::vector<std::unique_ptr<RecordingRow>> rows_;
    uint64_t last_id_ = 0;
    std::array<QString, kColumnCount> headers_;
    QString code_page_ = QString::fromLatin1(kDefaultRecorderCodePage);
};
