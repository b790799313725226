#include "tool/ContainerSource.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "tool/ToolCommand.h"

namespace {

std::map<std::string, ContainerHandler>& Handlers() {
    static std::map<std::string, ContainerHandler> handlers;
    return handlers;
}

}  // namespace

ContainerRegistration::ContainerRegistration(std::string extension, ContainerHandler handler) {
    Handlers()[std::move(extension)] = std::move(handler);
}

const ContainerHandler& ContainerFor(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = Handlers().find(extension);
    if (it == Handlers().end()) throw ToolError(path + ": not a recording (unknown extension)");
    return it->second;
}
