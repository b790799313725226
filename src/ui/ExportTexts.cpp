/*
 * Finds the wording of the export messages: ExportText asks the given language first and falls
 * back to ExportEnglishText, which searches the small table of English defaults by key.
 */
#include "ui/ExportTexts.h"

#include <cstring>

#include "app/Language.h"

namespace {

struct Default {
    const char* key;
    const char* english;
};

// The English texts, as in the built-in table.
constexpr Default kDefaults[] = {
    {export_text::kRunning, "A clip export is running; wait for it or cancel it first."},
    {export_text::kReplaceOne, "%1\nexists already. Replace it?"},
    {export_text::kReplaceMany, "%1\nexist already. Replace them?"},
    {export_text::kSaved, "Clip saved in %1: %2"},
    {export_text::kCancelled, "The clip export was cancelled; no clip was written."},
    {export_text::kClosedCancelled,
     "The clip export was cancelled when the program closed; no clip was written."},
    {export_text::kFailed, "The clip was not saved:\n%1"},
    {export_text::kCancel, "Cancel"},
};

}  // namespace

QString ExportEnglishText(const char* key) {
    for (const Default& d : kDefaults)
        if (std::strcmp(d.key, key) == 0) return QString::fromUtf8(d.english);
    // A key missing from the table comes back as its own text, so the result names the key instead
    // of being blank.
    return QString::fromUtf8(key);
}

QString ExportText(const Language& language, const char* key) {
    const QString text = language.GetText(key);
    // Both an empty text and kTextNotFound count as a missing translation.
    if (!text.isEmpty() && text != kTextNotFound) return text;
    return ExportEnglishText(key);
}
