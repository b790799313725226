/*
 * Decodes one stream of a recording and prints a JSON line with an MD5 for each picture or block
 * of sound. The command opens the source, finds the requested stream and goes to DecodeVideo or
 * DecodeAudio by its type. Both pull their packets through ForEachPacket, which reads the source
 * to its end, so one opened source serves one pass.
 */
#include <memory>
#include <string>
#include <vector>

#include "container/FileCodec.h"
#include "container/MediaLimits.h"
#include "engine/ACH264Decoder.h"
#include "engine/AudioDecoders.h"
#include "platform/Md5.h"
#include "tool/DecodeSource.h"
#include "tool/ToolCommand.h"

namespace {

const DecodeSource::Stream& FindStream(const DecodeSource& source, const std::string& path,
                                       int id) {
    // The result refers to an element of the source's own list, so it is valid only while the
    // source lives.
    for (const auto& s : source.Streams())
        if (s.id == id) return s;
    throw ToolError(path + ": no stream " + std::to_string(id));
}

// Reads the stream's packets and hands each to decode; throws on a read error.
template <typename Decode>
void ForEachPacket(DecodeSource& source, const std::string& path, int id, Decode decode) {
    MediaPacket packet;
    int result;
    // Any nonzero result ends the loop, and only kContainerEndOfStream counts as a normal end.
    // Packets of other streams are read and dropped.
    while ((result = source.Read(packet)) == 0)
        if (packet.stream_id == id) decode(packet);
    if (result != kContainerEndOfStream)
        throw ToolError(path + ": read error " + std::to_string(result));
}

int DecodeVideo(DecodeSource& source, const std::string& path, const DecodeSource::Stream& s) {
    if (s.file_codec != kFileCodecH264)
        throw ToolError(path + ": stream " + std::to_string(s.id) + " is not H.264");
    if (s.width <= 0 || s.height <= 0)
        throw ToolError(path + ": stream " + std::to_string(s.id) + " has no picture size");
    // Checked before the picture buffer is sized from it.
    if (!PictureSizeAccepted(s.width, s.height))
        throw ToolError(path + ": stream " + std::to_string(s.id) + " declares pictures of " +
                        std::to_string(s.width) + " x " + std::to_string(s.height) +
                        "; the largest accepted is " + std::to_string(kMaxPictureSide) + " x " +
                        std::to_string(kMaxPictureSide));
    ACH264Decoder decoder;
    // One and a half bytes per pixel: 352 x 288 needs 152064 bytes. The size_t cast comes first so
    // that the product is not computed in int.
    std::vector<uint8_t> picture(size_t(s.width) * s.height * 3 / 2);
    int index = 0;
    auto print = [&](int key) {
        const int w = decoder.PictureWidth(), h = decoder.PictureHeight();
        PrintJson({{"index", index++},
                   {"width", w},
                   {"height", h},
                   {"key", key ? 1 : 0},
                   {"md5", Md5Hex(picture.data(), size_t(w) * h * 3 / 2)}});
    };
    ForEachPacket(source, path, s.id, [&](const MediaPacket& packet) {
        // A key still at -1 after the call means there is no picture to print, so index counts
        // printed pictures and not packets.
        int key = -1;
        decoder.Decode(s.id, packet.data, packet.size, &key, s.width, s.height, picture.data());
        if (key != -1) print(key);
    });
    // Pictures the decoder still holds after the last packet come out here. Each round resets key
    // before the next Drain, and the loop ends when Drain returns false.
    for (int key = -1; decoder.Drain(&key, picture.data()); key = -1) print(key);
    return 0;
}

int DecodeAudio(DecodeSource& source, const std::string& path, const DecodeSource::Stream& s) {
    std::unique_ptr<ACDecoder> decoder = NewAudioDecoder(s.file_codec);
    if (!decoder)
        throw ToolError(path + ": stream " + std::to_string(s.id) +
                        " has an audio codec the player does not decode");
    int index = 0;
    ForEachPacket(source, path, s.id, [&](const MediaPacket& packet) {
        int bytes = 0;
        const uint8_t* pcm =
            decoder->Decode(s.file_codec, packet.data, packet.size, &bytes, 0, 0, nullptr);
        // A packet that gives no sound prints nothing and does not use up an index.
        if (!pcm || bytes <= 0) return;
        // Two bytes make one sample, so 640 bytes are reported as 320 samples.
        PrintJson({{"index", index++}, {"samples", bytes / 2}, {"md5", Md5Hex(pcm, bytes)}});
    });
    return 0;
}

ToolCommand decode_command(
    "decode", "Decode one stream of a recording through the player's decoders",
    [](CLI::App& app) -> ToolRun {
        auto file = std::make_shared<std::string>();
        auto stream = std::make_shared<int>(0);
        app.add_option("FILE", *file, "a .kvr, .flv or .avi recording")->required();
        app.add_option("--stream", *stream, "stream id")->required();
        return [file, stream] {
            std::unique_ptr<DecodeSource> source = OpenDecodeSource(*file);
            const DecodeSource::Stream& s = FindStream(*source, *file, *stream);
            switch (s.type) {
                case MediaStreamType::kVideo:
                    return DecodeVideo(*source, *file, s);
                case MediaStreamType::kAudio:
                    return DecodeAudio(*source, *file, s);
                default:
                    throw ToolError(*file + ": stream " + std::to_string(s.id) +
                                    " carries data, not sound or pictures");
            }
        };
    });

}  // namespace
