#pragma once

#include <optional>
#include <string_view>

// The container of a recording, known by its file name's extension: a KVR
// file holds every channel, an AVI or FLV recording is one file per channel.
// It is also the reader family that plays the recording; its value indexes
// the per-family tables (reader threads, run events).
enum class RecordingContainer { Kvr = 0, Avi = 1, Flv = 2 };
inline constexpr int kContainerCount = 3;

constexpr int IndexOf(RecordingContainer container) {
    return static_cast<int>(container);
}

// The container of a file by its extension (the text from its last '.', any
// case), or nothing. The AVI family also plays every other video file
// libavformat reads (".mp4", ".mov", ".mkv", ".ts"...): for those it is Avi.
std::optional<RecordingContainer> ContainerOfPath(std::string_view path);
// Whether the file is one of those other video files (by its extension).
bool IsOtherMediaFile(std::string_view path);
