/*
 * Opens a recording for decoding through a factory chosen by file extension, and supplies the
 * factory for AVI. DecodeSourceRegistration objects put factories into one map, and
 * OpenDecodeSource looks up the lower-case extension there and calls what it finds.
 * AviDecodeSource opens its demuxer at once and keeps a translated copy of the stream list.
 */
#include "tool/DecodeSource.h"

#include <map>

#include "container/AviDemuxer.h"
#include "engine/LibavCodecMap.h"
#include "tool/ContainerSource.h"
#include "tool/ToolCommand.h"

namespace {

// A local static exists from the first call on, so registrations in other source files may run in
// any order.
std::map<std::string, DecodeSourceFactory>& Factories() {
    static std::map<std::string, DecodeSourceFactory> factories;
    return factories;
}

// AVI files through the AVI demuxer; codecs are mapped from libavcodec's ids.
class AviDecodeSource : public DecodeSource {
  public:
    explicit AviDecodeSource(const std::string& path) {
        if (demuxer_.Open(path) < 0) throw ToolError(path + ": not a readable AVI file");
        // Filled once here and not changed afterwards, so references from Streams() stay valid for
        // the object's life.
        for (const AviStream& s : demuxer_.Streams())
            streams_.push_back({s.index, s.type, FileCodecFromLibavId(s.codec_id), s.width, s.height});
    }
    const std::vector<Stream>& Streams() const override { return streams_; }
    int Read(MediaPacket& packet) override { return demuxer_.ReadPacket(packet); }

  private:
    AviDemuxer demuxer_;
    std::vector<Stream> streams_;
};

DecodeSourceRegistration avi("avi", [](const std::string& path) -> std::unique_ptr<DecodeSource> {
    return std::make_unique<AviDecodeSource>(path);
});

}  // namespace

DecodeSourceRegistration::DecodeSourceRegistration(const std::string& extension,
                                                   DecodeSourceFactory factory) {
    Factories()[extension] = std::move(factory);
}

std::unique_ptr<DecodeSource> OpenDecodeSource(const std::string& path) {
    RequireFile(path);
    const std::string extension = LowerExtension(path);
    auto it = Factories().find(extension);
    if (it == Factories().end())
        throw ToolError(path + ": cannot decode ." + extension + " files (kvr, flv or avi)");
    return it->second(path);
}
