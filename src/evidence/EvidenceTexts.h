#pragma once

#include <QString>

class Language;

// Language keys of the evidence commands and dialogs.
namespace evidence_text {
inline constexpr char kSidecars[] = "IDS_EVIDENCE_SIDECARS";
inline constexpr char kVerify[] = "IDS_EVIDENCE_VERIFY";
inline constexpr char kVerifyTitle[] = "IDS_EVIDENCE_VERIFYTITLE";
inline constexpr char kVerifyChoose[] = "IDS_EVIDENCE_VERIFYCHOOSE";
inline constexpr char kVerifying[] = "IDS_EVIDENCE_VERIFYING";    // %1 done, %2 files
inline constexpr char kVerifyAllOk[] = "IDS_EVIDENCE_VERIFYOK";   // %1 files
inline constexpr char kVerifyNotOk[] = "IDS_EVIDENCE_VERIFYBAD";  // %1 not ok, %2 files
inline constexpr char kVerifyCancelled[] = "IDS_EVIDENCE_VERIFYCANCELLED";
inline constexpr char kStatusOk[] = "IDS_EVIDENCE_OK";
inline constexpr char kStatusChanged[] = "IDS_EVIDENCE_CHANGED";
inline constexpr char kStatusMissing[] = "IDS_EVIDENCE_MISSING";
inline constexpr char kStatusUnreadable[] = "IDS_EVIDENCE_UNREADABLE";
inline constexpr char kStatusInvalid[] = "IDS_EVIDENCE_INVALID";
inline constexpr char kExportTrack[] = "IDS_EVIDENCE_EXPORTTRACK";
inline constexpr char kTrackWritten[] = "IDS_EVIDENCE_TRACKWRITTEN";  // %1 points, %2 file
inline constexpr char kTrackEmpty[] = "IDS_EVIDENCE_TRACKEMPTY";      // %1 file
inline constexpr char kNoRecording[] = "IDS_EVIDENCE_NORECORDING";
inline constexpr char kTrackWriting[] = "IDS_EVIDENCE_TRACKWRITING";  // %1 file
inline constexpr char kFile[] = "IDS_EVIDENCE_FILE";
inline constexpr char kResult[] = "IDS_EVIDENCE_RESULT";
inline constexpr char kCancel[] = "IDS_EVIDENCE_CANCEL";
inline constexpr char kClose[] = "IDS_TIPS_CLOSE";
}  // namespace evidence_text

// The text of a key in the current language; the English text when the
// language file has no such key (files made before the key existed).
QString EvidenceText(const Language* language, const char* key);
