#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Damaged copies of a recording: cut short, bytes flipped, garbage inserted,
// tag sizes set to zero or to the largest value, all made from a fixed seed
// so that a failing copy can be made again.
namespace robustness {

enum class Container { Kvr, Flv, Avi };

struct DamagedCopy {
    std::string label;  // what was done, e.g. "cut@1234" or "flip3@880,1022,4096"
    std::string bytes;
    // Bytes before this offset are those of the original file; packets that
    // end before it must still be read. -1: no such guarantee is checked.
    int64_t intact_before = -1;
};

struct CorpusSize {
    int cuts = 8;       // truncation points, spread over the file and its first bytes
    int flips = 4;      // copies with random byte flips
    int inserts = 2;    // copies with garbage inserted
    int tag_sizes = 2;  // tags whose size is set to zero and to the largest value
};

// Offsets of the tag (or chunk) size fields of the file, with their width in bytes.
struct SizeField {
    size_t offset = 0;
    int bytes = 0;
    bool little_endian = false;
};
std::vector<SizeField> TagSizeFields(const std::string& bytes, Container container);

// Crafted metadata: the file with every AMF0 number stored under the
// property `key` (of any object or ECMA array) set to `value`; *count says
// how many were set.
std::string WithAmfNumber(std::string bytes, const std::string& key, double value, int* count);
// An AVI file whose video stream format declares this picture size; "" when
// the file has no video stream format.
std::string WithAviPictureSize(std::string bytes, int32_t width, int32_t height);

std::vector<DamagedCopy> MakeDamagedCopies(const std::string& original, Container container,
                                           const CorpusSize& size, uint32_t seed);

}  // namespace robustness
