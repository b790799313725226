#pragma once

#include <cstdint>

#include "platform/MessageTarget.h"

// Every numbered window message of the program, each defined here once with
// its arguments. A message carries what a worker thread reports to a window;
// windows of the GUI thread talk to each other through signals and calls.

// Messages to the main window.
namespace mainmsg {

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

}  // namespace mainmsg

// Messages to the other windows.
namespace winmsg {

// To the sensor panel: a reader opened a recording, whose start it handed
// over (posted by the reader thread; no arguments).
inline constexpr uint32_t kRecordingStart = WM_USER + 131;
// To the backup dialog: the copy moved on (posted by the copy thread; no arguments).
inline constexpr uint32_t kBackupRefresh = WM_USER + 138;

}  // namespace winmsg
