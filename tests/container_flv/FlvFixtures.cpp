/*
 * Makes FLV files with ffmpeg and takes them apart for editing. Parse turns the bytes of a file
 * into a header and a list of tags, a test changes that list directly or through Insert, and Join
 * writes it out again with the size fields computed from the tag data. Record builds an AMF0 body
 * by hand.
 */
#include "FlvFixtures.h"

#include <bit>
#include <stdexcept>

#include "fixtures/TestSupport.h"

namespace flvtest {

namespace {

uint32_t Be(const std::string& s, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(s.at(at + i));
    return v;
}

void PutBe(std::string& s, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::filesystem::path MakeFlv(const std::string& key_seconds, int seconds) {
    std::string name = "flv-keys-" + key_seconds + "-" + std::to_string(seconds) + ".flv";
    for (char& c : name) {
        if (c == ',') c = '_';
    }
    auto path = testsupport::FixtureCacheDir() / name;
    if (std::filesystem::exists(path)) return path;
    // ffmpeg writes under a second name and the rename follows only on success, so a failed run
    // leaves no partial file for the exists check to take as finished.
    auto tmp = path.string() + ".tmp.flv";
    std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=r=11025 -t " +
        std::to_string(seconds) +
        " -c:v libx264 -preset ultrafast -bf 0 -g 100000 -x264-params scenecut=0"
        " -force_key_frames " +
        key_seconds + " -c:a adpcm_swf -ar 11025 -ac 1 '" + tmp + "'";
    if (testsupport::RunCommand(cmd) != 0) throw std::runtime_error("ffmpeg failed: " + cmd);
    std::filesystem::rename(tmp, path);
    return path;
}

File Parse(const std::string& bytes) {
    File file;
    size_t header = Be(bytes, 5, 4);
    file.header = bytes.substr(0, header);
    size_t at = header + 4;
    while (at + 11 <= bytes.size()) {
        Tag tag;
        tag.type = static_cast<uint8_t>(bytes[at]);
        uint32_t size = Be(bytes, at + 1, 3);
        // The low 24 bits come first and the top byte last: 00 00 02 01 reads as 0x01000002.
        tag.time = Be(bytes, at + 4, 3) | (Be(bytes, at + 7, 1) << 24);
        tag.data = bytes.substr(at + 11, size);
        file.tags.push_back(tag);
        at += 11 + size + 4;
    }
    return file;
}

std::string Join(const File& file) {
    std::string out = file.header;
    PutBe(out, 0, 4);
    for (const Tag& tag : file.tags) {
        out.push_back(static_cast<char>(tag.type));
        PutBe(out, tag.data.size(), 3);
        PutBe(out, tag.time & 0xFFFFFF, 3);
        PutBe(out, tag.time >> 24, 1);
        PutBe(out, 0, 3);
        out += tag.data;
        // The trailing size includes the 11-byte tag header: 5 bytes of data give 16.
        PutBe(out, tag.data.size() + 11, 4);
    }
    return out;
}

void Insert(File& file, const Tag& tag) {
    // Stepping over equal times keeps tags inserted at one time in call order.
    auto it = file.tags.begin();
    while (it != file.tags.end() && it->time <= tag.time) ++it;
    file.tags.insert(it, tag);
}

std::string Record(const std::string& name, const std::string& key, double value) {
    std::string r;
    r.push_back(2);
    PutBe(r, name.size(), 2);
    r += name;
    r.push_back(8);
    PutBe(r, 1, 4);
    PutBe(r, key.size(), 2);
    r += key;
    r.push_back(0);
    PutBe(r, std::bit_cast<uint64_t>(value), 8);
    // An empty key followed by the byte 9 ends the array.
    PutBe(r, 0, 2);
    r.push_back(9);
    return r;
}

}  // namespace flvtest
