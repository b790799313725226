#pragma once

#include <QMenu>

class AppContext;
class QActionGroup;

// The "Language" popup: one checkable item per language file, labelled with
// the file's language name, the stored language checked. Choosing an item
// loads that language and emits LanguageChanged so the windows relabel.
class LanguageMenu : public QMenu {
    Q_OBJECT
  public:
    LanguageMenu(AppContext& context, const QString& title, QWidget* parent = nullptr);

    // Rebuilds the items from the language folder.
    void Rebuild();

  signals:
    void LanguageChanged();

  private:
    void Choose(QAction* action);

    AppContext& context_;
    QActionGroup* group_;
};
