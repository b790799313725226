#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "container/MediaPacket.h"

// A recording opened for `varrow-tool decode`: its streams and its packets in
// file order. Each container family registers a factory for its extensions
// from its own source file (see DecodeSource.cpp for AVI).
class DecodeSource {
  public:
    struct Stream {
        int id = 0;  // the stream id that packets carry
        MediaStreamType type = MediaStreamType::kData;
        int32_t file_codec = 0;  // FileCodec numbering; 0 when unknown
        int width = 0;           // as the container announces it
        int height = 0;
    };

    virtual ~DecodeSource() = default;
    virtual const std::vector<Stream>& Streams() const = 0;
    // Next packet in file order: 0, kContainerEndOfStream or a negative code.
    virtual int Read(MediaPacket& packet) = 0;
};

// Opens path; throws ToolError naming the file and the problem.
using DecodeSourceFactory = std::function<std::unique_ptr<DecodeSource>(const std::string& path)>;

struct DecodeSourceRegistration {
    // extension: lower case, without the dot ("kvr", "flv", "avi").
    DecodeSourceRegistration(const std::string& extension, DecodeSourceFactory factory);
};

// The registered source for the file's extension; throws ToolError when the
// extension has none.
std::unique_ptr<DecodeSource> OpenDecodeSource(const std::string& path);
