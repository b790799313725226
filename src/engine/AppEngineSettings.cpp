/*
 * Turns the context's raw values into engine settings, treating out-of-range slots as not
 * mirrored.
 */
#include "engine/AppEngineSettings.h"

#include "app/AppContext.h"

bool AppEngineSettings::IsMirrored(int slot) const {
    return slot >= 0 && slot < kMirroredSlots && context_.Mirror(slot) != 0;
}

std::string AppEngineSettings::SnapshotFolder() const {
    std::string folder = context_.GetSettings().GetAnsi(setting::kSnapshotPath);
    // An empty path stays empty, since a lone slash would name the root directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

SnapshotFormat AppEngineSettings::GetSnapshotFormat() const {
    return SnapshotFormatOf(context_.GetSettings().Get(setting::kSnapshotFormat));
}
