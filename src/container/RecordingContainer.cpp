#include "container/RecordingContainer.h"

#include <algorithm>
#include <iterator>

namespace {

// Extensions of the other files libavformat reads that hold pictures, in
// lower case, without the '.'.
constexpr std::string_view kMediaExtensions[] = {
    "mp4", "m4v", "mov", "qt",  "3gp", "3g2", "mkv", "webm", "ts",  "mts",  "m2ts",
    "mpg", "mpeg", "vob", "wmv", "asf", "ogv", "dv",  "264",  "h264", "265", "hevc"};
// The longest of them: a longer extension is none of them.
constexpr size_t kLongestExtension = 4;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The file name's extension (after its last '.') in lower case, in `buffer`;
// empty when there is none or it is longer than any that counts. The folder
// scan asks this of every file it meets, so it copies nothing but the
// extension.
std::string_view LowerExtension(std::string_view path, char (&buffer)[kLongestExtension]) {
    const size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] != '.') return {};
    const std::string_view ext = path.substr(dot + 1);
    if (ext.empty() || ext.size() > kLongestExtension) return {};
    std::transform(ext.begin(), ext.end(), buffer, Lower);
    return std::string_view(buffer, ext.size());
}

}  // namespace

bool IsOtherMediaFile(std::string_view path) {
    char buffer[kLongestExtension];
    const std::string_view ext = LowerExtension(path, buffer);
    return !ext.empty() &&
           std::find(std::begin(kMediaExtensions), std::end(kMediaExtensions), ext) !=
               std::end(kMediaExtensions);
}

std::optional<RecordingContainer> ContainerOfPath(std::string_view path) {
    char buffer[kLongestExtension];
    const std::string_view ext = LowerExtension(path, buffer);
    if (ext == "kvr") return RecordingContainer::Kvr;
    if (ext == "avi") return RecordingContainer::Avi;
    if (ext == "flv") return RecordingContainer::Flv;
    if (IsOtherMediaFile(path)) return RecordingContainer::Avi;
    return std::nullopt;
}
