/*
 * Tells a recording's family by its last four characters, case included: "a.avi" gives kFamilyAvi,
 * "a.AVI" gives -1.
 */
#include "playback/PlaybackState.h"

int FamilyOfPath(const std::string& path) {
    auto ends_with = [&](const char* ext) {
        return path.size() >= 4 && path.compare(path.size() - 4, 4, ext) == 0;
    };
    if (ends_with(".kvr")) return kFamilyKvr;
    if (ends_with(".avi")) return kFamilyAvi;
    if (ends_with(".flv")) return kFamilyFlv;
    return -1;
}
