/*
 * Picks a decoder class by codec number and hands the caller a new instance to own.
 */
#include "engine/AudioDecoders.h"

#include "container/FileCodec.h"
#include "engine/ACADPCMDecoder.h"
#include "engine/ACHisiVioceDecoder.h"
#include "engine/LibavAudioDecoder.h"
#include "engine/LibavStreamTable.h"

std::unique_ptr<ACDecoder> NewAudioDecoder(int32_t file_codec) {
    switch (file_codec) {
        case kFileCodecVoice:
            return std::make_unique<ACHisiVioceDecoder>();
        case kFileCodecAdpcmMs:
        case kFileCodecAdpcmSwf:
            return std::make_unique<ACADPCMDecoder>();
        default:
            // Other numbers depend on the stream table; a failed lookup gives null, and
            // ACSoundPlayer then skips the packet.
            if (auto parameters = FindLibavStream(file_codec))
                return std::make_unique<LibavAudioDecoder>(std::move(parameters));
            return nullptr;
    }
}
