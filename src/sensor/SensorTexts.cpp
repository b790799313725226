/*
 * Picks fixed interface texts by language. LanguageOf turns the language name into an enum value,
 * and that value indexes the text tables, so both public functions fall back to English in the
 * same way. The tables are UTF-8 literals, which is why they are converted with fromUtf8.
 */
#include "sensor/SensorTexts.h"

namespace {

// The values are table indices: a new language needs an entry at the same position in
// kTimeStampInvalid and kReversePlay, a row in kTooltips and a test in LanguageOf.
enum Language { kEnglish, kChinese, kFrench, kGerman, kDutch };

// The built-in Chinese table names itself in its own script.
Language LanguageOf(const QString& name) {
    // The comparison is exact and case-sensitive, so "french" falls through to English.
    if (name == "Chinese" || name == QString::fromUtf8("中文")) return kChinese;
    if (name == "French") return kFrench;
    if (name == "German") return kGerman;
    if (name == "Dutch") return kDutch;
    return kEnglish;
}

const char* const kTimeStampInvalid[] = {"time stamp is invalid", "时间戳无效",
                                         "l'horodatage n'est pas valide",
                                         "Zeitstempel ist ungültig", "tijdstempel is ongeldig"};
const char* const kReversePlay[] = {
    "Can't capture video when playing backwards", "倒放时不能截取视频",
    " Impossible de couper la vidéo en mode lecture inversée",
    "Video kann im invertierten Wiedergabemodus nicht abgeschnitten",
    "Kan geen video knippen in de omgekeerde afspeelmodus"};

// Legend tooltips per language; Chinese has none of its own and uses English.
const char* const kTooltips[5][5] = {
    {"Click Left button to Show/Hide X axis ", "Click Left button to Show/Hide Y axis ",
     "Click Left button to Show/Hide Z axis ", "Click left button to switch MPH/KMH",
     "click left button to switch temperature unit  "},
    {"Click Left button to Show/Hide X axis ", "Click Left button to Show/Hide Y axis ",
     "Click Left button to Show/Hide Z axis ", "Click left button to switch MPH/KMH",
     "click left button to switch temperature unit  "},
    {"Clic gauche pour afficher/masquer l'axe X", "Clic gauche pour afficher/masquer l'axe Y",
     "Clic gauche pour afficher/masquer l'axe Z", "Clic gauche pour basculer entre MPH et KM/H",
     "Clic gauche pour changer l'unité de température"},
    {"Linksklick: X-Achse ein-/ausblenden", "Linksklick: Y-Achse ein-/ausblenden",
     "Linksklick: Z-Achse ein-/ausblenden", "Linksklick: zwischen MPH und KM/H wechseln",
     "Linksklick: Temperatureinheit wechseln"},
    {"Klik met de linkerknop om de X-as te tonen/verbergen",
     "Klik met de linkerknop om de Y-as te tonen/verbergen",
     "Klik met de linkerknop om de Z-as te tonen/verbergen",
     "Klik met de linkerknop om te wisselen tussen MPH/KMH",
     "Klik met de linkerknop om de temperatuureenheid te wisselen"},
};

}  // namespace

// Only two notices come from the tables here; kNeedMoreCutPoints returns the caller's text
// unchanged whatever the language, and kNone gives an empty string.
QString SensorNoticeText(WavePanelState::Notice notice, const QString& language_name,
                         const QString& need_more_cut_points) {
    Language language = LanguageOf(language_name);
    switch (notice) {
        case WavePanelState::Notice::kTimeStampInvalid:
            return QString::fromUtf8(kTimeStampInvalid[language]);
        case WavePanelState::Notice::kReversePlay:
            return QString::fromUtf8(kReversePlay[language]);
        case WavePanelState::Notice::kNeedMoreCutPoints:
            return need_more_cut_points;
        case WavePanelState::Notice::kNone:
            break;
    }
    return {};
}

QString ScopeTooltipText(ScopeModel::LegendItem item, const QString& language_name) {
    // Keeps kNoItem (-1) and other values outside the five columns from indexing past the table.
    if (item < 0 || item > 4) return {};
    // The column is the LegendItem value, so each row must keep the order X, Y, Z, speed unit,
    // temperature unit.
    return QString::fromUtf8(kTooltips[LanguageOf(language_name)][item]);
}
