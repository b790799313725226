#pragma once

#include <deque>

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

// The main window's notice area: one line along the bottom bar with the
// latest notice (a file that cannot be opened or played and why, the
// skipped files of a scan, where a snapshot went, a lost sound server...).
// Nothing in it blocks: a notice replaces the one before, the earlier ones
// stay in its tooltip. A notice with details (the list of skipped files)
// shows them on a click; one with a folder opens it on a click; a click on
// any other notice shows the details of the last notice that had some.
class StatusLine : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { kInfo, kWarning, kError };
    static constexpr int kKeptNotices = 20;  // earlier notices shown in the tooltip

    explicit StatusLine(QWidget* parent = nullptr);

    void Show(const QString& text, Kind kind = Kind::kInfo, const QStringList& details = {},
              const QString& folder = {});
    void Clear();

    QString Text() const { return text_; }
    Kind CurrentKind() const { return kind_; }
    const QStringList& Details() const { return details_; }
    const QString& Folder() const { return folder_; }
    // The notices shown so far, latest last.
    QStringList History() const;

  signals:
    // The user clicked a notice with details or a folder.
    void DetailsRequested(const QStringList& details, const QString& title);
    void FolderRequested(const QString& folder);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Refresh();

    QLabel* label_;
    QString text_;
    Kind kind_ = Kind::kInfo;
    QStringList details_;
    QString folder_;
    QStringList last_details_;  // of the latest notice that had details
    QString last_details_title_;
    std::deque<QString> history_;
};
