#include <memory>
#include <string>
#include <vector>

#include "container/FlvDemuxer.h"
#include "tool/DecodeSource.h"
#include "tool/ToolCommand.h"

namespace {

// FLV files through the player's own tag reader. The first packet is read at
// open, so that the metadata (picture size) is known; it is returned first.
class FlvDecodeSource : public DecodeSource {
  public:
    explicit FlvDecodeSource(const std::string& path) {
        if (demuxer_.Open(path) < 0) throw ToolError(path + ": not a readable FLV file");
        first_result_ = demuxer_.ReadPacket(first_);
        for (const FlvStream& s : demuxer_.Streams()) {
            streams_.push_back({s.id, s.type, s.codec, s.width, s.height});
        }
    }
    const std::vector<Stream>& Streams() const override { return streams_; }
    int Read(MediaPacket& packet) override {
        if (pending_first_) {
            pending_first_ = false;
            packet = first_;
            return first_result_;
        }
        return demuxer_.ReadPacket(packet);
    }

  private:
    FlvDemuxer demuxer_;
    std::vector<Stream> streams_;
    MediaPacket first_;
    int first_result_ = 0;
    bool pending_first_ = true;
};

DecodeSourceRegistration flv("flv", [](const std::string& path) -> std::unique_ptr<DecodeSource> {
    return std::make_unique<FlvDecodeSource>(path);
});

}  // namespace
