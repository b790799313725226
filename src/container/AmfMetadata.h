#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "container/KvrStream.h"

// Script-data tags shorter than this are not parsed.
constexpr size_t kMinMetadataTag = 19;

// Parses an "onMetaData" script-data tag: one value for the file and the first
// stream, then one value for each stream of the table in order. Keys act only
// as ECMA-array entries. Returns kAmfOk when parsed or ignored (another first
// string), kAmfMalformed on a fault; values applied before a fault stay.
int ParseMetadataTag(const uint8_t* data, size_t size, KvrFileValues& file,
                     std::span<KvrStream> streams);

// Applies one value of the metadata to the file values and, when not null, a
// stream. Exposed for containers that carry the keys in other layouts.
int ParseMetadataValue(const uint8_t* data, size_t size, size_t* position, KvrFileValues& file,
                       KvrStream* stream);
