#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fixture/KvrRecording.h"
#include "fixtures/RecordingFamilies.h"
#include "fixtures/TestSupport.h"

// A four-channel KVR recording of twenty seconds at the given picture size,
// made once under the fixture cache in `folder`.
inline std::string FourChannelRecording(const std::string& folder, int width, int height) {
    fixture::RecordingSpec spec;
    spec.channels = 4;
    spec.seconds = 20;
    spec.video = {width, height, 25, 25};
    return testsupport::WriteKvrFile(testsupport::FixtureCacheDir() / folder, spec);
}
