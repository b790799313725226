#pragma once

#include <string>
#include <vector>

#include "evidence/TrackData.h"
#include "platform/RecorderText.h"

// Groups files into recordings in the order given: every KVR file is one;
// AVI and FLV files of one folder whose names give the same start and kind
// are the channels of one. Files named like no recording stand alone.
std::vector<std::vector<std::string>> GroupRecordingFiles(const std::vector<std::string>& files);

// Reads the timed records of one recording. False with `error` naming the
// file and the cause when a file is not a recording or cannot be read.
bool ReadRecordingTrack(const std::vector<std::string>& files, const TrackSpan& span,
                        RecordingTrack* track, std::string* error,
                        const std::string& code_page = kDefaultRecorderCodePage);
