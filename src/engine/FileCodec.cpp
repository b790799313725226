/*
 * Turns the codec numbers found in recordings into libavcodec decoders by way of the decoder's
 * name; an unlisted number has no name and so gives null.
 */
#include "engine/FileCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

const char* FileCodecDecoderName(uint32_t file_codec) {
    switch (file_codec) {
        case kFileCodecSorenson:
            return "flv";
        case kFileCodecH264:
            return "h264";
        case kFileCodecVoice:
            return "adpcm_ima_wav";
        case kFileCodecMsAdpcm:
            return "adpcm_ms";
        case kFileCodecFlashAdpcm:
            return "adpcm_swf";
        default:
            return nullptr;
    }
}

// Can be null for a listed number too, when the installed libavcodec was built without that
// decoder.
const AVCodec* FindFileCodecDecoder(uint32_t file_codec) {
    const char* name = FileCodecDecoderName(file_codec);
    return name ? avcodec_find_decoder_by_name(name) : nullptr;
}
