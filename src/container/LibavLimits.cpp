/*
 * Hands the cap to libavutil's allocator, which then refuses larger blocks.
 */
#include "container/LibavLimits.h"

extern "C" {
#include <libavutil/mem.h>
}

void LimitLibavAllocations() {
    av_max_alloc(kLibavMaxAllocBytes);
}
