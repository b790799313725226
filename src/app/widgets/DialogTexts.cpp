/*
 * Ties dialog controls to language texts by a number kept as a dynamic property on each widget.
 * ApplyDialogTexts walks the children of a window, skips those without an id and sets the text by
 * the kind of widget; other kinds, such as line edits, are left unchanged.
 */
#include "app/widgets/DialogTexts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QVariant>
#include <QWidget>

#include "app/Language.h"

namespace {

constexpr char kControlIdProperty[] = "controlId";

void SetControlText(QWidget* control, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
}

}  // namespace

void SetControlId(QWidget* control, int id) {
    control->setProperty(kControlIdProperty, id);
}

int ControlId(const QWidget* control) {
    QVariant id = control->property(kControlIdProperty);
    // An unset property reads as an invalid variant, which toInt would turn into 0.
    return id.isValid() ? id.toInt() : -1;
}

void ApplyDialogTexts(QWidget* window, int dialog, const Language& language) {
    QString title = language.DialogTitle(dialog);
    if (!title.isEmpty()) window->setWindowTitle(title);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        int id = ControlId(child);
        if (id < 0) continue;
        QString text = language.ControlText(dialog, id);
        if (!text.isEmpty()) SetControlText(child, text);
    }
}
