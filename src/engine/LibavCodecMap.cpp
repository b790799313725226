/*
 * Translates between the codec numbers stored in files and libavcodec's decoders, with the
 * decoder's name as the key in both directions. The reverse lookup compares against the names of
 * the forward switch, so the two directions cannot disagree. A libavcodec codec id is first
 * resolved to the library's preferred decoder, whose name then goes through that reverse lookup.
 */
#include "engine/LibavCodecMap.h"

#include <cstring>
#include <initializer_list>

extern "C" {
#include <libavcodec/avcodec.h>
}

const char* FileCodecDecoderName(int32_t file_codec) {
    switch (file_codec) {
        case kFileCodecFlv1:
            return "flv";
        case kFileCodecH264:
            return "h264";
        case kFileCodecPcmS16le:
            return "pcm_s16le";
        case kFileCodecPcmS16be:
            return "pcm_s16be";
        case kFileCodecPcmS8:
            return "pcm_s8";
        case kFileCodecVoice:
            return "adpcm_ima_wav";
        case kFileCodecAdpcmMs:
            return "adpcm_ms";
        case kFileCodecAdpcmSwf:
            return "adpcm_swf";
        case kFileCodecAac:
            return "aac";
        default:
            return nullptr;
    }
}

const AVCodec* FindFileCodecDecoder(int32_t file_codec) {
    const char* name = FileCodecDecoderName(file_codec);
    return name ? avcodec_find_decoder_by_name(name) : nullptr;
}

int32_t FileCodecFromDecoderName(const char* name) {
    // The voice codec is left out: its frames carry a header of their own.
    for (int32_t codec : {kFileCodecFlv1, kFileCodecH264, kFileCodecAdpcmMs, kFileCodecAdpcmSwf})
        if (name && std::strcmp(FileCodecDecoderName(codec), name) == 0) return codec;
    return kFileCodecNone;
}

// The match is by exact decoder name, so if the library prefers a differently named decoder for an
// id, this yields kFileCodecNone.
int32_t FileCodecFromLibavId(int codec_id) {
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codec_id));
    return FileCodecFromDecoderName(codec ? codec->name : nullptr);
}
