#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace flvtest {

// An FLV made by ffmpeg's FLV muxer: 160x120 H.264 (length-prefixed, with an
// AVC sequence header) at 25 fps without B-frames, key frames only at the
// given seconds (e.g. "0,8,11"), SWF ADPCM sound. Cached under the build tree.
std::filesystem::path MakeFlv(const std::string& key_seconds, int seconds);

struct Tag {
    int type = 0;
    uint32_t time = 0;  // milliseconds
    std::string data;
};

struct File {
    std::string header;  // the 9-byte file header
    std::vector<Tag> tags;
};

// Splits an FLV file into its tags and joins them again with correct previous
// tag sizes, so that tests can add, drop or change tags.
File Parse(const std::string& bytes);
std::string Join(const File& file);

// Inserts `tag` before the first tag whose time is later than tag.time.
void Insert(File& file, const Tag& tag);

// An AMF0 record as the recorder writes it: the name string, then an ECMA
// array with one number entry.
std::string Record(const std::string& name, const std::string& key, double value);

}  // namespace flvtest
