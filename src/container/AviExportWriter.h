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

// What the exported sound stream holds: the recorder's blocks copied under
// their real codec and block size, or PCM decoded from them where AVI has no
// label for the codec. The default is the MS ADPCM description of 2036-byte
// blocks at 8000 Hz mono.
struct AviExportAudio {
    enum class Kind { kMsAdpcm, kImaAdpcm, kPcm };
    Kind kind = Kind::kMsAdpcm;
    int sample_rate = 8000;
    int channels = 1;
    int block_align = 2036;  // bytes of every packet (PCM: of one sample frame)

    static AviExportAudio MsAdpcm(int block_align, int sample_rate, int channels = 1);
    // Mono IMA ADPCM blocks of `block_align` bytes (4-byte header, then codes).
    static AviExportAudio ImaAdpcm(int block_align, int sample_rate);
    // Signed 16-bit little-endian PCM.
    static AviExportAudio Pcm(int sample_rate, int channels = 1);
    // Samples one block holds (PCM: 1); 0 when the block size cannot hold any.
    int BlockSamples() const;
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
// stream 1 the sound as AviExportAudio describes it. Every packet becomes one
// chunk in call order, and every video packet one frame. Files beyond 1 GiB
// continue in OpenDML parts. The path is always opened as a local file, never
// as a URL of another protocol. Not thread-safe; one writer per exported
// channel.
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
    int Open(const std::string& path, const AviExportVideo& video,
             const AviExportAudio& audio = AviExportAudio{});
    // Appends one packet to stream kVideoStream or kAudioStream (audio packets
    // are always key). 0, or the muxer's negative code.
    int WritePacket(int stream, const uint8_t* data, int size, bool key);
    // Writes the trailer (indexes, frame counts) and closes the file. Returns
    // the first error met since Open, or 0.
    int Close();

    bool IsOpen() const { return fmt_ != nullptr; }
    const std::string& Path() const { return path_; }

  private:
    int AddStreams(const AviExportVideo& video, const AviExportAudio& audio);

    std::string path_;  // empty while closed
    AVFormatContext* fmt_ = nullptr;
    AVPacket* pkt_ = nullptr;
    int error_ = 0;
};
