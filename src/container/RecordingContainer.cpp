#include "container/RecordingContainer.h"

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ExtensionIs(std::string_view ext, const char (&lower)[5]) {
    for (size_t i = 0; i < 4; ++i)
        if (Lower(ext[i]) != lower[i]) return false;
    return true;
}

}  // namespace

// The folder scan asks this of every file it meets, so it looks at the last
// four characters only: the extension runs from the file name's last '.',
// and no recording extension holds a '.' or a '/'.
std::optional<RecordingContainer> ContainerOfPath(std::string_view path) {
    if (path.size() < 4 || path[path.size() - 4] != '.') return std::nullopt;
    const std::string_view ext = path.substr(path.size() - 4);
    if (ExtensionIs(ext, ".kvr")) return RecordingContainer::Kvr;
    if (ExtensionIs(ext, ".avi")) return RecordingContainer::Avi;
    if (ExtensionIs(ext, ".flv")) return RecordingContainer::Flv;
    return std::nullopt;
}
