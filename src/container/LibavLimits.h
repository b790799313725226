#pragma once

#include <cstddef>

// The largest single block libav may allocate in this process: a 4K picture
// in 32-bit colour (about 33 MB) eight times over. A damaged or crafted file
// whose headers ask for more fails to open instead of taking gigabytes.
constexpr size_t kLibavMaxAllocBytes = size_t(256) << 20;

// Applies the cap; called once at start-up, before any file is opened.
void LimitLibavAllocations();
