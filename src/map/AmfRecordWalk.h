#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// Walks the AMF0 values of one timed record (the record name first, as an
// ordinary string, then the record's value) and hands every value that is an
// entry of an ECMA array, at any depth of ECMA nesting, to the visitor with
// its key. Values inside objects and strict arrays are passed over.
struct AmfRecordVisitor {
    std::function<void(std::string_view key, double value)> number;
    std::function<void(std::string_view key, std::string_view value)> string;
};

// 0 when every value of the record was walked; -1 at the first malformed
// value (what was visited before it stays visited).
int WalkAmfRecord(const uint8_t* data, int length, const AmfRecordVisitor& visitor);
