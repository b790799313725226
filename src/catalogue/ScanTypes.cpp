#include "catalogue/ScanTypes.h"

bool ScanRequest::IsPlainOpen() const {
    return mode == 0 && range_start == 0 && range_end == 0 && car_number.empty() &&
           is_search == 0 && summary_flag == 1;
}

void ScanRequest::ApplyPlainOpenDefaults(int64_t now_seconds) {
    // The range end lies far beyond any recording's start.
    constexpr int64_t kOpenRangeFactor = 100;
    mode = kModeAll;
    range_start = 0;
    range_end = now_seconds * kOpenRangeFactor;
}

ListEntry ListEntry::FromRecord(const ScanRecord& record) {
    ListEntry entry;
    entry.start_seconds = record.start_seconds;
    entry.duration_seconds = record.duration;
    entry.channel = record.channel;
    entry.kind = record.kind;
    entry.file_size = static_cast<uint32_t>(record.file_size & 0xFFFFFFFFu);
    const bool per_channel = record.container != RecordingContainer::Kvr;
    const int shift = per_channel ? record.channel : 0;
    for (int i = 0; i < kParamChannels; ++i) {
        const int to = ((shift + i) % kParamChannels + kParamChannels) % kParamChannels;
        entry.bit_rate[to] = record.params.bit_rate[i];
        entry.width[to] = record.params.width[i];
        entry.height[to] = record.params.height[i];
        entry.frame_rate[to] = record.params.frame_rate[i];
    }
    return entry;
}

bool ModeKeepsKind(uint32_t mode, uint32_t kind) {
    switch (mode) {
        case kModeAll:
            return true;
        case kModeNormal:
            return kind == 0;
        case kModeAlarm:
            return kind == 1;
        case kModeBoth:
            return kind == 0 || kind == 1;
        default:
            return false;
    }
}

uint32_t ListKindOfName(uint32_t name_kind) {
    return (name_kind & 0xFFu) != 0 ? 1 : 0;
}
