/*
 * Finds the wording for the evidence commands and dialogs: first in the given language, then in a
 * table of English defaults, and last by showing the key itself. A caller therefore gets a text
 * even with a null language or an unlisted key. The placeholders %1 and %2 come back untouched,
 * for the caller to fill in.
 */
#include "evidence/EvidenceTexts.h"

#include <cstring>

#include "app/Language.h"

namespace {

struct Default {
    const char* key;
    const char* english;
};

// The English texts, as in the built-in table.
constexpr Default kDefaults[] = {
    {evidence_text::kSidecars, "Write the track (GPX, CSV), an export record and SHA256SUMS"},
    {evidence_text::kVerify, "Verify"},
    {evidence_text::kVerifyTitle, "Verify files"},
    {evidence_text::kVerifyChoose, "Select a backup or export folder to verify"},
    {evidence_text::kVerifying, "Checking files: %1 of %2"},
    {evidence_text::kVerifyAllOk, "All %1 files match SHA256SUMS."},
    {evidence_text::kVerifyNotOk, "%1 of %2 files do not match SHA256SUMS."},
    {evidence_text::kVerifyCancelled, "The check was cancelled."},
    {evidence_text::kStatusOk, "ok"},
    {evidence_text::kStatusChanged, "changed"},
    {evidence_text::kStatusMissing, "missing"},
    {evidence_text::kStatusUnreadable, "unreadable"},
    {evidence_text::kStatusInvalid, "invalid line"},
    {evidence_text::kExportTrack, "Export track"},
    {evidence_text::kTrackWritten, "%1 track points written to %2"},
    {evidence_text::kTrackEmpty, "The recording has no GPS records; %1 holds an empty track."},
    {evidence_text::kNoRecording, "No recording is playing."},
    {evidence_text::kTrackWriting, "Writing the track to %1..."},
    {evidence_text::kFile, "File"},
    {evidence_text::kResult, "Result"},
    {evidence_text::kCancel, "Cancel"},
    {evidence_text::kClose, "Close"},
};

}  // namespace

QString EvidenceText(const Language* language, const char* key) {
    if (language) {
        const QString text = language->GetText(key);
        // An empty entry counts as missing, just like the not-found marker, so it falls through to
        // the English text.
        if (!text.isEmpty() && text != kTextNotFound) return text;
    }
    // Keys are compared by content, not by address, so any string with the same characters
    // matches; the key must not be null.
    for (const Default& d : kDefaults)
        if (std::strcmp(d.key, key) == 0) return QString::fromUtf8(d.english);
    return QString::fromUtf8(key);
}
