#pragma once

#include <cstdint>

// Codec numbers as recording files carry them (the metadata's "audiocodecid"
// and the stream table). They are fixed values of the file format and differ
// from the installed libavcodec's enumeration for video codecs.
enum FileCodec : int32_t {
    kFileCodecNone = 0,
    kFileCodecFlv1 = 22,  // Sorenson H.263
    kFileCodecH264 = 28,
    kFileCodecPcmS16le = 0x10000,
    kFileCodecPcmS16be = 0x10001,
    kFileCodecPcmS8 = 0x10004,
    kFileCodecVoice = 0x11000,  // the recorder's voice codec (IMA ADPCM mode)
    kFileCodecAdpcmMs = 0x11006,
    kFileCodecAdpcmSwf = 0x1100D,
    kFileCodecAac = 0x15002,
    // Streams no designed decoder serves, registered by the reader that met
    // them (engine/LibavStreamTable.h).
    kFileCodecLibavFirst = 0x40000000,
    kFileCodecLibavLast = 0x7FFFFFFF,
};
