/*
 * Fills a menu with the languages found and loads the one chosen. The action group keeps one item
 * checked, and each action carries its plain language name as data for Choose.
 */
#include "app/widgets/LanguageMenu.h"

#include <QActionGroup>

#include "app/AppContext.h"

namespace {
constexpr int kMenuNameSize = 100;  // language names are read into 100 characters
}

LanguageMenu::LanguageMenu(AppContext& context, const QString& title, QWidget* parent)
    : QMenu(title, parent), context_(context), group_(new QActionGroup(this)) {
    group_->setExclusive(true);
    connect(group_, &QActionGroup::triggered, this, &LanguageMenu::Choose);
    Rebuild();
}

void LanguageMenu::Rebuild() {
    for (QAction* action : group_->actions()) {
        group_->removeAction(action);
        delete action;
    }
    const QString stored = context_.GetSettings().Get(setting::kLanguage);
    int items = 0;
    for (const Language::File& file : context_.GetLanguage().Files(kMenuNameSize)) {
        if (file.name.isEmpty()) continue;
        // Files without a name are skipped before this count, so they use up none of the allowed
        // items.
        if (items++ == kMaxLanguageMenuItems) break;
        // A single & would mark a shortcut letter, so "A&B" is shown through "A&&B".
        QAction* action = addAction(QString(file.name).replace('&', "&&"));
        action->setData(file.name);
        action->setCheckable(true);
        action->setChecked(file.name == stored);
        group_->addAction(action);
    }
}

void LanguageMenu::Choose(QAction* action) {
    action->setChecked(true);
    context_.GetLanguage().LoadLanguage(action->data().toString());
    emit LanguageChanged();
}
