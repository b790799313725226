/*
 * Holds the rows of the recording list and serves them to Qt views. Insert filters a record,
 * builds its row and places it so that the rows stay in start order, which the binary search in
 * InsertionIndex relies on. The date, time and duration texts are formed from the row's numbers
 * when data is asked for them. Every change to rows_ sits between Qt's begin and end calls, since
 * attached views follow the model through them.
 */
#include "catalogue/RecordingListModel.h"

#include <algorithm>
#include <charconv>

#include "catalogue/UtcCalendar.h"

namespace {

// printf's "%0*d" ("%*d" with a space pad), without its cost: the list
// formats three columns for every scanned file.
void AppendNumber(std::string& out, int64_t value, int width, char pad = '0') {
    // The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of
    // room and ec needs no check.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    const int length = static_cast<int>(end - digits);
    // Zeros belong between the sign and the digits, as printf puts them: -5 at width 3 becomes
    // "-05".
    if (pad == '0' && value < 0) {
        out += '-';
        out.append(static_cast<size_t>(std::max(0, width - length)), '0');
        out.append(digits + 1, end);
        return;
    }
    // The width is a minimum: 123 hours at width 2 stay "123", and max keeps the negative
    // difference from becoming a huge count.
    out.append(static_cast<size_t>(std::max(0, width - length)), pad);
    out.append(digits, end);
}

std::string Clock(int64_t hours, int64_t minutes, int64_t seconds) {
    std::string text;
    text.reserve(8);
    AppendNumber(text, hours, 2);
    text += ':';
    AppendNumber(text, minutes, 2);
    text += ':';
    AppendNumber(text, seconds, 2);
    return text;
}

bool DroppedByFilter(const ScanRecord& record) {
    // A recording counts when it touches the range at all: start 100 with duration 50 is kept for
    // a range from 150 and dropped for one from 151.
    if (record.start_seconds + record.duration < record.range_start) return true;
    if (record.start_seconds > record.range_end) return true;
    return !record.car_filter.empty() && record.car_filter != record.car_number;
}

}  // namespace

std::string FormatListDate(const std::tm& start) {
    std::string text;
    text.reserve(10);
    // tm_year counts from 1900 and tm_mon from 0, so 115 and 2 give "2015-03".
    AppendNumber(text, start.tm_year + 1900, 4, ' ');
    text += '-';
    AppendNumber(text, start.tm_mon + 1, 2);
    text += '-';
    AppendNumber(text, start.tm_mday, 2);
    return text;
}

std::string FormatListTime(const std::tm& start) {
    return Clock(start.tm_hour, start.tm_min, start.tm_sec);
}

std::string FormatListDuration(int64_t seconds) {
    if (seconds <= 0) return "--:--:--";
    // 3725 seconds give 1, 62 % 60 = 2 and 5, hence "01:02:05". Hours are not wrapped into days.
    return Clock(seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string RecordingRow::Date() const {
    std::tm start{};
    UtcCalendar(entry.start_seconds, &start);
    return FormatListDate(start);
}

std::string RecordingRow::Time() const {
    std::tm start{};
    UtcCalendar(entry.start_seconds, &start);
    return FormatListTime(start);
}

std::string RecordingRow::Duration() const {
    return FormatListDuration(entry.duration_seconds);
}

RecordingListModel::RecordingListModel(QObject* parent)
    : QAbstractTableModel(parent), headers_{QStringLiteral("Data"),     QStringLiteral("Time"),
                                            QStringLiteral("Duration"), QStringLiteral("Channel"),
                                            QStringLiteral("RecType"),  QStringLiteral("Path")} {}

RecordingListModel::~RecordingListModel() = default;

int RecordingListModel::Insert(const ScanRecord& record) {
    // Tested before anything changes, so a dropped record uses up no id and views hear nothing.
    if (DroppedByFilter(record)) return -1;
    auto row = std::make_unique<RecordingRow>();
    row->container = record.container;
    row->path = record.path;
    row->channels = record.channel_text;
    row->car_number = record.car_number;
    row->one_channel = record.one_channel;
    row->entry = ListEntry::FromRecord(record);
    // Counts from 1, and Clear does not reset it, so ids from an earlier list cannot match a new
    // row.
    row->id = ++last_id_;
    const int at = InsertionIndex(record);
    // Qt wants this call before the rows change; first and last are the same index because one row
    // is added.
    beginInsertRows(QModelIndex(), at, at);
    rows_.insert(rows_.begin() + at, std::move(row));
    endInsertRows();
    return at;
}

// The walk from the top that stops at the first later start (or, for a
// per-channel record, at the first row of its start with a higher channel).
// Rows stay sorted by start, so the walk's stop is found by binary search on
// the start and a walk through the rows of that start only.
int RecordingListModel::InsertionIndex(const ScanRecord& record) const {
    const int64_t start = record.start_seconds;
    const auto by_start = [](const std::unique_ptr<RecordingRow>& row, int64_t value) {
        return row->entry.start_seconds < value;
    };
    auto it = std::lower_bound(rows_.begin(), rows_.end(), start, by_start);
    const bool per_channel = record.container != RecordingContainer::Kvr;
    // A KVR record goes behind all rows of its start. A per-channel one stops at the first higher
    // channel: 2 lands between 1 and 3, and an equal channel goes after those already there.
    for (; it != rows_.end() && (*it)->entry.start_seconds == start; ++it)
        if (per_channel && (*it)->entry.channel > record.channel) break;
    return static_cast<int>(it - rows_.begin());
}

void RecordingListModel::Clear() {
    // An empty list skips the reset, which would make views drop their state for nothing.
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int RecordingListModel::RowOfId(uint64_t id) const {
    // Ids follow the order of insertion, not of rows, so a binary search is not possible here.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->id == id) return static_cast<int>(i);
    return -1;
}

int RecordingListModel::RowOfPath(const std::string& path) const {
    // If a path is listed twice, the row nearer the top is returned.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->path == path) return static_cast<int>(i);
    return -1;
}

void RecordingListModel::SetHeaderTexts(const std::array<QString, kColumnCount>& texts) {
    headers_ = texts;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

int RecordingListModel::rowCount(const QModelIndex& parent) const {
    // Cells of a table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : Count();
}

int RecordingListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant RecordingListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    const RecordingRow& row = Row(index.row());
    // Kinds above 1 have no picture and give -1. The kind column has no display text either; it
    // falls to the default case below.
    if (role == kKindPictureRole && index.column() == kKind)
        return row.entry.kind <= 1 ? static_cast<int>(row.entry.kind) : -1;
    // The tooltip does not depend on the column, so the car number shows over the whole row.
    if (role == Qt::ToolTipRole)
        return row.car_number.empty() ? QVariant() : RecorderText(row.car_number, code_page_);
    if (role == Qt::TextAlignmentRole) return ColumnAlignment(index.column());
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case kDate:
            return QString::fromStdString(row.Date());
        case kTime:
            return QString::fromStdString(row.Time());
        case kDuration:
            return QString::fromStdString(row.Duration());
        case kChannel:
            return QString::fromStdString(row.channels);
        case kPath:
            return QString::fromStdString(row.path);
        default:
            return {};
    }
}

int RecordingListModel::ColumnAlignment(int column) {
    return column == kPath ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
}

QVariant RecordingListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range test also guards the index into headers_ below.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    if (role == Qt::TextAlignmentRole) return ColumnAlignment(section);
    if (role != Qt::DisplayRole) return {};
    return headers_[static_cast<size_t>(section)];
}
