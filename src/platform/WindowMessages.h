#pragma once

#include <cstdint>

#include "platform/MessageTarget.h"

// Every numbered window message of the program, each defined here once with
// its arguments. A message numbers what a worker thread reports to a window;
// the ones marked "GUI thread" are still sent between windows of the GUI
// thread.

// Messages to the main window.
namespace mainmsg {

// Worker threads.

// The clock's position (posted by the clock thread). wParam: the recording's
// duration in whole seconds. lParam: a timestamp marker (-1 a recording
// starts, -2 it is left, -3 end of stream) as it passes, otherwise
// PositionParam of the timestamp, posted once per whole second.
inline constexpr uint32_t kPosition = WM_USER + 113;
// The folder scan's row (sent by the scan thread, which waits until it was
// taken). wParam: a const ScanRecord* that stays valid only while the send
// runs (the receiver copies what it keeps); lParam: kScanRecordTag.
inline constexpr uint32_t kScanRecord = WM_USER + 139;
inline constexpr LParam kScanRecordTag = 576;
// The folder scan ended (posted by the scan thread). wParam: the request's
// summary flag.
inline constexpr uint32_t kScanFinished = WM_USER + 138;
// The mixer's volume or mute changed (posted by the mixer's thread).
// wParam: 0; lParam: the control's id (kMixerControlVolume, kMixerControlMute).
inline constexpr uint32_t kMixerChange = 0x3D1;

// lParam of kPosition for an ordinary timestamp: twice its whole second,
// plus 1 in reverse play.
inline constexpr LParam PositionParam(int64_t timestamp_ms, bool reverse) {
    return static_cast<LParam>(2 * (timestamp_ms / 1000) + (reverse ? 1 : 0));
}
inline constexpr int64_t PositionSecond(LParam position) {
    return position / 2;
}
inline constexpr bool PositionReverse(LParam position) {
    return (position & 1) != 0;
}

// GUI thread.
inline constexpr uint32_t kChannelCount = WM_USER + 106;  // sent; wParam: optional int32_t*
inline constexpr uint32_t kWindowCount = WM_USER + 107;   // sent; wParam: optional int32_t*
inline constexpr uint32_t kIgnored108 = WM_USER + 108;
inline constexpr uint32_t kSeek = WM_USER + 112;            // wParam: 1013, lParam: second
inline constexpr uint32_t kNextRecording = WM_USER + 114;   // posted by itself at end of stream
inline constexpr uint32_t kPlayFromTime = WM_USER + 132;    // wParam: row id, lParam: second
inline constexpr uint32_t kExport = WM_USER + 133;          // wParam: start, lParam: end second
inline constexpr uint32_t kSelectedWindow = WM_USER + 135;  // sent; wParam: int32_t*
inline constexpr uint32_t kPlayFromClock = WM_USER + 136;   // wParam: hours, lParam: seconds
inline constexpr uint32_t kPause = WM_USER + 137;
inline constexpr uint32_t kPlayForward = WM_USER + 141;  // the play-forward button
inline constexpr uint32_t kIgnored144 = WM_USER + 144;
inline constexpr uint32_t kSliderMoving = WM_USER + 9425;    // wParam: control id; lParam: position
inline constexpr uint32_t kSliderReleased = WM_USER + 9426;  // as above

}  // namespace mainmsg

// Messages to the other windows.
namespace winmsg {

// Worker threads.

// To the sensor panel: a reader opened a recording, whose start it handed
// over (posted by the reader thread; no arguments).
inline constexpr uint32_t kRecordingStart = WM_USER + 131;
// To the backup dialog: the copy moved on (posted by the copy thread; no arguments).
inline constexpr uint32_t kBackupRefresh = WM_USER + 138;

// GUI thread.
// To the map panel: the settings changed. wParam: "MapOffset", lParam: "MapPlayBack".
inline constexpr uint32_t kMapSettingsChanged = WM_USER + 127;
// To the map panel: show the built-in page.
inline constexpr uint32_t kMapLoadBuiltIn = WM_USER + 142;

}  // namespace winmsg
