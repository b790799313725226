#include "container/RecordingContainer.h"

#include <algorithm>
#include <cctype>

std::optional<RecordingContainer> ContainerOfPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".kvr") return RecordingContainer::Kvr;
    if (ext == ".avi") return RecordingContainer::Avi;
    if (ext == ".flv") return RecordingContainer::Flv;
    return std::nullopt;
}
