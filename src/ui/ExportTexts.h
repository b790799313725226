#pragma once

#include <QString>

class Language;

// Language keys of the window's clip export texts.
namespace export_text {
inline constexpr char kRunning[] = "IDS_EXPORT_RUNNING";
inline constexpr char kReplaceOne[] = "IDS_EXPORT_REPLACEONE";    // %1 file
inline constexpr char kReplaceMany[] = "IDS_EXPORT_REPLACEMANY";  // %1 files, one a line
inline constexpr char kSaved[] = "IDS_EXPORT_SAVED";              // %1 folder, %2 clip names
inline constexpr char kCancelled[] = "IDS_EXPORT_CANCELLED";
inline constexpr char kClosedCancelled[] = "IDS_EXPORT_CLOSECANCELLED";
inline constexpr char kFailed[] = "IDS_EXPORT_FAILED";  // %1 "file: cause"
inline constexpr char kCancel[] = "IDS_EXPORT_CANCEL";
}  // namespace export_text

// The text of a key in the current language; the English text when the
// language file has no such key (files made before the key existed).
QString ExportText(const Language& language, const char* key);
// The English text of a key.
QString ExportEnglishText(const char* key);
