#pragma once

#include <QString>

#include "sensor/ScopeModel.h"
#include "sensor/WavePanelState.h"

// Texts of the sensor panel that are built into the program rather than read
// from the language file, chosen by the exact language name ("English",
// "Chinese", "French", "German", "Dutch"); any other name gives English.
QString SensorNoticeText(WavePanelState::Notice notice, const QString& language_name,
                         const QString& need_more_cut_points);
QString ScopeTooltipText(ScopeModel::LegendItem item, const QString& language_name);
