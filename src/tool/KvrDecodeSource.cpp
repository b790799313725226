/*
 * Supplies a decoder with KVR packets and a description of the streams they belong to. The
 * constructor does all the preparation, and Read then only passes on the demuxer's next packet and
 * its result code.
 */
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "container/KvrDemuxer.h"
#include "tool/DecodeSource.h"
#include "tool/ToolCommand.h"

namespace {

MediaStreamType TypeOf(int32_t kvr_type) {
    if (kvr_type == kKvrVideo) return MediaStreamType::kVideo;
    if (kvr_type == kKvrAudio) return MediaStreamType::kAudio;
    return MediaStreamType::kData;
}

// KVR files through the player's own reader. The metadata before the first
// media tag gives the codecs and picture sizes; reading then starts at the
// first tag.
class KvrDecodeSource : public DecodeSource {
  public:
    explicit KvrDecodeSource(const std::string& path) {
        if (!demuxer_.Open(path)) throw ToolError(path + ": " + std::strerror(errno));
        const int result = demuxer_.ReadHeader(KvrHeaderFormFor(path, kPlaybackThreeByteName));
        if (result == kContainerInvalidData) throw ToolError(path + ": too short for a KVR header");
        // Any other negative result is fatal too, while the packet source treats it as an empty
        // recording.
        if (result < 0) throw ToolError(path + ": not a readable KVR file");
        // Saved before the metadata is read, because that moves the reader; without the return to
        // this position, Read would miss the leading tags.
        const int64_t first_tag = demuxer_.Position();
        demuxer_.ReadLeadingMetadata();
        demuxer_.SeekToPosition(first_tag);
        // A copy made once: a stream the demuxer learned of during later reads would not appear in
        // Streams().
        for (const KvrStream& s : demuxer_.Streams())
            streams_.push_back({s.id, TypeOf(s.type), s.codec, s.width, s.height});
    }
    const std::vector<Stream>& Streams() const override { return streams_; }
    int Read(MediaPacket& packet) override { return demuxer_.ReadPacket(&packet); }

  private:
    KvrDemuxer demuxer_;
    std::vector<Stream> streams_;
};

DecodeSourceRegistration kvr("kvr", [](const std::string& path) -> std::unique_ptr<DecodeSource> {
    return std::make_unique<KvrDecodeSource>(path);
});

}  // namespace
