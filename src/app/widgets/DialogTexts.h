#pragma once

class QWidget;
class Language;

// Controls carry the numeric id of their dialog template, so the language
// keys "IDD<dialog>_<control>" find them.
void SetControlId(QWidget* control, int id);
// The control's id, or -1 when it has none.
int ControlId(const QWidget* control);

// Sets the window title from "IDD<dialog>_Title" and every child control's
// text from "IDD<dialog>_<control>" where the language file has a non-empty
// text; anything else keeps its designed text.
void ApplyDialogTexts(QWidget* window, int dialog, const Language& language);
