#pragma once

#include <cstdint>

#include "platform/MessageTarget.h"

// Messages the main window receives from its panels and worker threads.
namespace mainmsg {
inline constexpr uint32_t kChannelCount = WM_USER + 106;  // sent; wParam: optional int32_t*
inline constexpr uint32_t kWindowCount = WM_USER + 107;   // sent; wParam: optional int32_t*
inline constexpr uint32_t kIgnored108 = WM_USER + 108;
inline constexpr uint32_t kWindowSelected = WM_USER + 111;  // ignored by the main window
inline constexpr uint32_t kSeek = WM_USER + 112;            // sent; lParam: second
inline constexpr uint32_t kPosition = WM_USER + 113;        // posted by the clock
inline constexpr uint32_t kNextRecording = WM_USER + 114;
inline constexpr uint32_t kAudioChannel = WM_USER + 126;    // wParam: channel, -10 mute
inline constexpr uint32_t kSensorSize = WM_USER + 128;      // wParam: 0 or a step
inline constexpr uint32_t kPlayFromTime = WM_USER + 132;    // wParam: row data, lParam: second
inline constexpr uint32_t kExport = WM_USER + 133;          // wParam: start, lParam: end second
inline constexpr uint32_t kSelectedWindow = WM_USER + 135;  // sent; wParam: int32_t*
inline constexpr uint32_t kPlayFromClock = WM_USER + 136;   // wParam: hours, lParam: seconds
inline constexpr uint32_t kPause = WM_USER + 137;
inline constexpr uint32_t kScanFinished = WM_USER + 138;
inline constexpr uint32_t kScanRecord = WM_USER + 139;
inline constexpr uint32_t kProperty = WM_USER + 140;     // wParam: window index
inline constexpr uint32_t kPlayForward = WM_USER + 141;  // the play-forward button
inline constexpr uint32_t kExportOverlay = WM_USER + 143;
inline constexpr uint32_t kIgnored144 = WM_USER + 144;
inline constexpr uint32_t kSliderMoving = WM_USER + 9425;    // wParam: control id; lParam: position
inline constexpr uint32_t kSliderReleased = WM_USER + 9426;  // as above
inline constexpr uint32_t kMixerChange = 0x3D1;
}  // namespace mainmsg
