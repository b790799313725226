#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QString>

#include "catalogue/RecordingListModel.h"

// What the property dialogs show of a recording: every value comes from the
// list rows the scan filled, no file is opened.
struct FilePropertyValues {
    std::string path;
    std::string file_type;  // the extension with its dot, ".kvr"
    uint32_t size = 0;      // bytes
    uint32_t duration = 0;  // seconds
    std::array<uint32_t, kParamChannels> width{};
    std::array<uint32_t, kParamChannels> height{};
    std::array<uint32_t, kParamChannels> bit_rate{};  // bits per second
    std::array<uint32_t, kParamChannels> frame_rate{};
};

struct SinglePropertyValues {
    std::string path;
    std::string file_type;
    uint32_t size = 0;
    uint32_t duration = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bit_rate = 0;
    uint32_t frame_rate = 0;
    int channel = 0;  // slot 0-11
};

// Fills the whole-recording values from a row: a KVR row carries every
// channel; the channel files of an AVI or FLV recording (rows of the same
// start) each fill their own channel. Returns false, leaving `values` as they
// were, for a row of any other extension or no row.
bool FillFileProperty(const RecordingListModel& list, int row, FilePropertyValues* values);
// The values of one channel slot of a row.
SinglePropertyValues FillSingleProperty(const RecordingRow& row, int slot);
// The row whose file plays in a video window: KVR rows play every slot from
// the row of slot 0. -1 when none.
int PropertyRowForSlot(const std::array<int, kMaxListChannels>& channel_rows,
                       RecordingContainer container, int slot);

// "2.38 MB", "2.00 KB", "1023 B"
QString FormatPropertySize(uint32_t bytes);
// "01:02:05"
QString FormatPropertyDuration(uint32_t seconds);
// "768.000 kbps" from bits per second
QString FormatPropertyKbps(uint64_t bits_per_second);
// "704 X 576 " (the trailing space belongs to the format)
QString FormatPropertyResolution(uint32_t width, uint32_t height);
QString FormatPropertyFps(uint32_t frame_rate);
// "channel 5" for slot 4
QString FormatPropertyChannel(int slot);

// The list's context menu follows the interface language: its resource
// number and the text of its "Property" item.
int ListMenuResource(const QString& language_name);
QString ListMenuPropertyText(int resource);
