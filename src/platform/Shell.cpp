/*
 * Handles message boxes without a display by printing them to standard error and returning the
 * declining answer.
 */
#include "platform/Shell.h"

#include <cstdio>

MessageAnswer DeclineAnswer(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::kOk:
            return MessageAnswer::kOk;
        case MessageButtons::kYesNo:
            return MessageAnswer::kNo;
        case MessageButtons::kOkCancel:
        case MessageButtons::kYesNoCancel:
            return MessageAnswer::kCancel;
    }
    // Reached only by a value that is none of the enumerators.
    return MessageAnswer::kCancel;
}

MessageAnswer ConsoleShell::MessageBox(const QString& text, const QString& caption,
                                       MessageButtons buttons, MessageIcon) {
    QString line = caption.isEmpty() ? text : caption + ": " + text;
    // The text is an argument, not the format, so percent signs print unchanged.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    return DeclineAnswer(buttons);
}
