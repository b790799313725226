#pragma once

#include <mutex>

// The process-wide codec lock: every codec context opening, the closing before
// an H.264 reopening and every ADPCM decoding call run while holding it.
std::mutex& CodecLock();
