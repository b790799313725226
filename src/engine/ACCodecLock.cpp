#include "engine/ACCodecLock.h"

std::mutex& CodecLock() {
    static std::mutex lock;
    return lock;
}
