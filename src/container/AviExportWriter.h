#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVPacket;

// Picture parameters of the exported video stream.
struct AviExportVideo {
    int width = 0;
    int height = 0;
    int time_base_num = 1;  // one frame lasts time_base_num / time_base_den s
    int time_base_den = 25;
};

// Frame rate used when a KVR source names none, and for every FLV source.
constexpr int kDefaultExportFrameRate = 25;

// Video parameters by source kind: a KVR source by its "framerate" metadata
// (kDefaultExportFrameRate when it has none), an FLV source at the default
// rate, an AVI source in its own stream time base.
AviExportVideo ExportVideoForKvr(int width, int height, int frame_rate);
AviExportVideo ExportVideoForFlv(int width, int height);
AviExportVideo ExportVideoForAvi(int width, int height, int time_base_num, int time_base_den);

// Writes one exported channel as an AVI file through libavformat's AVI muxer,
// copying the recorder's compressed packets unchanged: stream 0 H.264 ("h264"),
// stream 1 MS ADPCM with fixed parameters (8000 Hz mono, 4 bits, 2036-byte
// blocks, 64,000 bit/s). Every packet becomes one chunk in call order, and
// every video packet one frame. Files beyond 1 GiB continue in OpenDML parts.
// Not thread-safe; one writer per exported channel.
class AviExportWriter {
  public:
    static constexpr int kVideoStream = 0;
    static constexpr int kAudioStream = 1;

    AviExportWriter();
    ~AviExportWriter();  // closes an open file, trailer included
    AviExportWriter(const AviExportWriter&) = delete;
    AviExportWriter& operator=(const AviExportWriter&) = delete;

    // Creates the file, its two streams and the header. 0, or a negative
    // libavformat code when the file cannot be written (nothing is left open).
    int Open(const std::string& path, const AviExportVideo& video);
    // Appends one packet to stream kVideoStream or kAudioStream (audio packets
    // are always key). 0, or the muxer's negative code.
    int WritePacket(int stream, const uint8_t* data, int size, bool key);
    // Writes the trailer (indexes, frame counts) and closes the file. Returns
    // the first error met since Open, or 0.
    int Close();

    bool IsOpen() const { return fmt_ != nullptr; }
    const std::string& Path() const { return path_; }

  private:
    int AddStreams(const AviExportVideo& video);

    std::string path_;  // empty while closed
    AVFormatContext* fmt_ = nullptr;
    AVPacket* pkt_ = nullptr;
    int error_ = 0;
};
