#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "catalogue/RecordingName.h"
#include "platform/MessageTarget.h"

// Record-kind filter values of a scan.
constexpr uint32_t kModeAll = 0xFFFFFFFF;  // no kind filter
constexpr uint32_t kModeNormal = 1;        // kind 0 only
constexpr uint32_t kModeAlarm = 2;         // kind 1 only
constexpr uint32_t kModeBoth = 3;          // kinds 0 and 1

constexpr int kMaxListChannels = 12;  // channel slots a row can map
constexpr int kParamChannels = 8;     // per-channel stream parameter columns
constexpr size_t kMaxFolderPath = 240;

// Per-channel values a probe learns about a recording's streams, one element
// per channel (KVR: video stream k; AVI and FLV: element 0 is the file's stream).
struct StreamParameters {
    std::array<int32_t, kParamChannels> bit_rate{};    // bits per second
    std::array<int32_t, kParamChannels> width{};       // pixels
    std::array<int32_t, kParamChannels> height{};      // pixels
    std::array<int32_t, kParamChannels> frame_rate{};  // frames per second
    std::array<int32_t, kParamChannels> audio_bit_rate{};
};

// What a scan is asked to do. Created per scan, owned by the scan thread.
struct ScanRequest {
    MessageTarget* window = nullptr;  // receiver of the records
    std::string folder;               // root folder (UTF-8)
    uint32_t mode = 0;                // record-kind filter (kMode*, anything else lists no AVI/KVR)
    int64_t range_start = 0;          // seconds, wall-clock time read as UTC
    int64_t range_end = 0;
    std::string car_number;     // empty: any car
    uint32_t is_search = 0;     // 1: started by the search, no folder summary
    uint32_t summary_flag = 1;  // handed back with mainmsg::kScanFinished
    uint32_t select_after = 0;  // after the scan select and play select_path
    std::string select_path;
    // Walk into folders of other file systems mounted below the start folder
    // (pseudo file systems are never walked).
    bool cross_file_systems = false;
    // When not empty: these files are taken instead of walking the folder.
    std::vector<std::string> files;

    // A request with no criteria at all is a plain folder open.
    bool IsPlainOpen() const;
    // Turns a plain folder open into its filter values: every kind, range
    // [0, now * 100].
    void ApplyPlainOpenDefaults(int64_t now_seconds);
};

// One recording file found by the scan; lent to the window with
// mainmsg::kScanRecord for the time of the send.
struct ScanRecord {
    static constexpr size_t kMaxCarNumber = 255;
    static constexpr size_t kMaxChannelText = 31;

    RecordingContainer container = RecordingContainer::Kvr;
    std::string path;      // full path
    int64_t duration = 0;  // seconds; 0 when unknown
    std::string car_number;
    StreamParameters params;
    std::string channel_text;  // "3" or "1,2,3"
    uint32_t mode = 0;
    uint32_t kind = 0;
    int64_t start_seconds = 0;
    int64_t range_start = 0;
    int64_t range_end = 0;
    std::string car_filter;
    std::tm start{};
    int32_t channel = 0;  // AVI, FLV: index from 0; KVR: channel bit mask
    uint64_t file_size = 0;
    uint32_t is_search = 0;
    // The name gave no start or channel: the file is a recording of one
    // channel on its own, never joined with others of the same start.
    bool one_channel = false;
    // Set for a file that looks like a recording but cannot be listed; the
    // catalogue counts it among the skipped files instead of listing it.
    enum class Skip { kNone, kUnreadable, kNoVideo };
    Skip skip = Skip::kNone;
};

// Data of one list row. For AVI and FLV rows the parameter arrays are rotated
// so that element (channel + i) mod 8 holds the probe's element i: each
// channel file fills its own column.
struct ListEntry {
    int64_t start_seconds = 0;
    int64_t duration_seconds = 0;
    int32_t channel = 0;
    uint32_t kind = 0;
    uint32_t file_size = 0;  // low 32 bits
    std::array<int32_t, kParamChannels> bit_rate{};
    std::array<int32_t, kParamChannels> width{};
    std::array<int32_t, kParamChannels> height{};
    std::array<int32_t, kParamChannels> frame_rate{};

    static ListEntry FromRecord(const ScanRecord& record);
};

// Whether the record-kind filter keeps a file of this kind.
bool ModeKeepsKind(uint32_t mode, uint32_t kind);

// The kind the list and the search use (0 normal, 1 alarm) for the kind a
// name parse gives. Short forms carry the four flag digits packed one per
// byte, alarm lowest: a set alarm digit is an alarm, any other is normal
// (manual, timed, motion). Long and named forms already give 0 or 1.
uint32_t ListKindOfName(uint32_t name_kind);
