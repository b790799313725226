/*
 * Turns rows of the recording list into the values of the property dialogs, and those values into
 * display text. Whole-recording values gather every channel: from the one row of a KVR file,
 * otherwise from the rows that share the clicked row's container and start. Single-slot values
 * come from one row alone. The functions keep no state between calls, so their order does not
 * matter.
 */
#include "catalogue/FileProperties.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "catalogue/FolderScan.h"

namespace {

// Both limits are the last size of the smaller unit, as they are compared with ">": 1048575 bytes
// still reads "1024.00 KB", 1048576 reads "1.00 MB".
constexpr uint32_t kMegabyteAbove = 1048575;
constexpr uint32_t kKilobyteAbove = 1023;

// A dot before the last slash belongs to a folder, so "/a.b/clip" has no extension. The letters
// keep the case they have in the path.
std::string Extension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

// The path of a per-channel recording without its channel part: a name that
// ends in "_<digits>.<ext>" loses that ending, which names the recording
// rather than one of its channel files.
std::string RecordingPath(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t underscore = path.find_last_of('_');
    const size_t slash = path.find_last_of('/');
    // "/d/x_03.avi" becomes "/d/x", while "/d/x_.avi" stays whole because no digit stands between
    // underscore and dot. An underscore in a folder name does not count.
    if (dot == std::string::npos || underscore == std::string::npos || underscore > dot ||
        (slash != std::string::npos && underscore < slash) || underscore + 1 == dot)
        return path;
    // The cast matters for UTF-8 names: isdigit is undefined for the negative values such bytes
    // have where char is signed.
    for (size_t i = underscore + 1; i < dot; ++i)
        if (!std::isdigit(static_cast<unsigned char>(path[i]))) return path;
    return path.substr(0, underscore);
}

// The arrays are indexed without a check, so callers must pass a k below kParamChannels.
void CopyChannel(const ListEntry& entry, size_t k, FilePropertyValues* values) {
    values->width[k] = static_cast<uint32_t>(entry.width[k]);
    values->height[k] = static_cast<uint32_t>(entry.height[k]);
    values->bit_rate[k] = static_cast<uint32_t>(entry.bit_rate[k]);
    values->frame_rate[k] = static_cast<uint32_t>(entry.frame_rate[k]);
}

}  // namespace

bool FillFileProperty(const RecordingListModel& list, int row, FilePropertyValues* values) {
    if (row < 0 || row >= list.Count()) return false;
    const RecordingRow& clicked = list.Row(row);
    const std::optional<RecordingContainer> container = ContainerOfPath(clicked.path);
    if (!container) return false;
    FilePropertyValues filled;
    filled.file_type = Extension(clicked.path);
    // Size and duration are those of the clicked row's file; the loop below merges only the
    // per-channel values.
    filled.size = clicked.entry.file_size;
    // Without the clamp a negative duration would wrap round: -1 would become 4294967295 seconds.
    filled.duration = static_cast<uint32_t>(std::max<int64_t>(0, clicked.entry.duration_seconds));
    if (*container == RecordingContainer::Kvr) {
        filled.path = clicked.path;
        for (size_t k = 0; k < kParamChannels; ++k) CopyChannel(clicked.entry, k, &filled);
    } else {
        filled.path = RecordingPath(clicked.path);
        for (int i = 0; i < list.Count(); ++i) {
            // The clicked row itself also passes through this loop, which is how its own channel
            // gets filled.
            if (list.Row(i).container != clicked.container) continue;
            // A file whose name gave no channel is a recording on its own.
            if (i != row && (clicked.one_channel || list.Row(i).one_channel)) continue;
            const ListEntry& other = list.Row(i).entry;
            // The start time is what ties the channel files together. If two rows have the same
            // start and channel, the later one in the list overwrites the earlier.
            if (other.start_seconds != clicked.entry.start_seconds) continue;
            if (other.channel >= 0 && other.channel < kParamChannels)
                CopyChannel(other, static_cast<size_t>(other.channel), &filled);
        }
    }
    *values = filled;
    return true;
}

// A slot outside the parameter arrays leaves the picture values and rates at 0, but is still
// stored as the channel.
SinglePropertyValues FillSingleProperty(const RecordingRow& row, int slot) {
    SinglePropertyValues values;
    values.path = row.path;
    values.file_type = Extension(row.path);
    values.size = row.entry.file_size;
    values.duration = static_cast<uint32_t>(std::max<int64_t>(0, row.entry.duration_seconds));
    values.channel = slot;
    if (slot >= 0 && slot < kParamChannels) {
        const size_t k = static_cast<size_t>(slot);
        values.width = static_cast<uint32_t>(row.entry.width[k]);
        values.height = static_cast<uint32_t>(row.entry.height[k]);
        values.bit_rate = static_cast<uint32_t>(row.entry.bit_rate[k]);
        values.frame_rate = static_cast<uint32_t>(row.entry.frame_rate[k]);
    }
    return values;
}

int PropertyRowForSlot(const std::array<int, kMaxListChannels>& channel_rows,
                       RecordingContainer container, int slot) {
    // This comes before the range check, so for KVR even a slot of -1 leads to the row of slot 0.
    if (container == RecordingContainer::Kvr) slot = 0;
    if (slot < 0 || slot >= kMaxListChannels) return -1;
    return channel_rows[static_cast<size_t>(slot)];
}

// 2500000 / 1024 / 1024 gives "2.38 MB". The last branch sees at most 1023, so its cast to int
// loses nothing.
QString FormatPropertySize(uint32_t bytes) {
    if (bytes > kMegabyteAbove)
        return QString::asprintf(
            "%.2f MB", static_cast<double>(static_cast<float>(bytes) / 1024.0f / 1024.0f));
    if (bytes > kKilobyteAbove)
        return QString::asprintf("%.2f KB",
                                 static_cast<double>(static_cast<float>(bytes) / 1024.0f));
    return QString::asprintf("%d B", static_cast<int>(bytes));
}

// 3725 seconds split into 1 hour, 62 % 60 = 2 minutes and 5 seconds. Hours do not wrap at a day:
// 90000 gives "25:00:00".
QString FormatPropertyDuration(uint32_t seconds) {
    return QString::asprintf("%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// Rates are divided by 1000, unlike sizes, which are divided by 1024.
QString FormatPropertyKbps(uint64_t bits_per_second) {
    return QString::asprintf("%.3f kbps", static_cast<double>(bits_per_second) / 1000.0);
}

QString FormatPropertyResolution(uint32_t width, uint32_t height) {
    return QString::asprintf("%u X %u ", width, height);
}

QString FormatPropertyFps(uint32_t frame_rate) {
    return QString::asprintf("%u fps", frame_rate);
}

QString FormatPropertyChannel(int slot) {
    return QString::asprintf("channel %d", slot + 1);
}

// The comparison is exact and case-sensitive; a name not listed here gets 234, whose menu text is
// the default one in ListMenuPropertyText.
int ListMenuResource(const QString& language_name) {
    if (language_name == "Chinese" || language_name == QString::fromUtf8("中文")) return 235;
    if (language_name == "French") return 239;
    if (language_name == "German") return 240;
    if (language_name == "Dutch") return 241;
    return 234;
}

QString ListMenuPropertyText(int resource) {
    switch (resource) {
        case 235:
            return QString::fromUtf8("属性");
        case 239:
            return QString::fromUtf8("Propriétés");
        case 240:
            return QStringLiteral("Eigenschaften");
        case 241:
            return QStringLiteral("Eigenschappen");
        default:
            return QStringLiteral("Property");
    }
}
