#pragma once

#include <array>
#include <string>

#include "container/RecordingContainer.h"

// The four record-kind flag digits (manual, timed, motion, alarm) that a
// recording's file name carries; long and named forms give the digits of
// their record-type code.
std::array<unsigned, 4> RecordingFlagDigits(const std::string& recording_path,
                                            RecordingContainer family);

// File name of an exported clip of one channel (counted from 1): the
// recording's start plus the clip's first second, its flag digits and the
// channel, with ".avi".
std::string ClipFileName(const std::string& recording_path, RecordingContainer family,
                         int from_second, int channel);
