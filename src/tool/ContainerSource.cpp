/*
 * Finds the reader for a recording by its file extension and holds the small helpers that probe
 * and packet output share. ContainerRegistration objects fill one map, which ContainerFor searches
 * with the extension in lower case. The handler it returns is a reference into that map.
 */
#include "tool/ContainerSource.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "tool/ToolCommand.h"

namespace {

// Built on the first call, so a static ContainerRegistration in another source file finds a live
// map whatever the order of static initialisation.
std::map<std::string, ContainerHandler>& Handlers() {
    static std::map<std::string, ContainerHandler> handlers;
    return handlers;
}

}  // namespace

ContainerRegistration::ContainerRegistration(std::string extension, ContainerHandler handler) {
    // The key is stored as given, so it has to be lower case for ContainerFor to find it.
    Handlers()[std::move(extension)] = std::move(handler);
}

const ContainerHandler& ContainerFor(const std::string& path) {
    auto it = Handlers().find(LowerExtension(path));
    if (it == Handlers().end()) throw ToolError(path + ": not a recording (unknown extension)");
    return it->second;
}

std::string LowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

const char* StreamTypeName(MediaStreamType type) {
    switch (type) {
        case MediaStreamType::kVideo:
            return "video";
        case MediaStreamType::kAudio:
            return "audio";
        default:
            return "data";
    }
}

int64_t ChannelMaskFromName(const std::string& path, RecordingContainer container) {
    RecordingName name;
    const std::string base = std::filesystem::path(path).filename().string();
    if (ParseRecordingName(base.c_str(), container, &name) < 0) return 0;
    // Channel 0 gives mask 1 and channel 3 gives 8; a channel outside 0 to 30 gives 0.
    return name.channel >= 0 && name.channel < 31 ? int64_t(1) << name.channel : 0;
}

uintmax_t FileSizeOrZero(const std::string& path) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}
