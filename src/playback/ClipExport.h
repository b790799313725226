#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "container/AviExportWriter.h"
#include "playback/PlaybackState.h"

class ReaderFeed;

// Copies the packets of the chosen channels into one AVI file per channel
// while the recording plays, from each channel's first video packet after the
// seek to the end second. Owned by a reader thread; driven packet by packet
// while ExportActive is set.
class ClipExport {
  public:
    static constexpr size_t kMinPathLength = 5;  // shorter export paths mean "not exported"

    ClipExport(ReaderFeed& feed, RecordingContainer family);
    ~ClipExport();

    // Whether the slot has an export path.
    bool Chosen(int slot) const;
    // Whether any slot has an export path.
    bool AnyChosen() const;

    struct Packet {
        int slot = -1;
        bool video = false;
        bool key = false;
        int32_t codec = 0;  // file codec number
        const uint8_t* data = nullptr;
        int size = 0;
        int64_t file_time_ms = 0;  // on the file's own time line
        bool reached_end = false;  // the packet's time reached the end second
    };
    // One packet while an export runs. Returns false when the packet is
    // dropped (audio before its channel's first video packet, a writer that
    // cannot be opened); true when it goes on to playback. The clip's sound
    // stream is labelled MS ADPCM, so sound of any other codec is played but
    // not written: copied unchanged under that label it would not decode.
    bool Step(const Packet& packet, const AviExportVideo& video);
    // Ends the export: trailers written, files closed, paths emptied.
    void End();
    // The file ended before the end second: the open writers are finished
    // so that no clip is left without its index.
    void FinishAtEndOfFile();
    // Cancels a running export, closing what is open.
    void Cancel();

    // Whether sound of this file codec is copied into the clip.
    static bool CopiesAudio(int32_t codec);

  private:
    bool OpenWriter(int slot, const AviExportVideo& video);
    void CloseWriters();

    ReaderFeed& feed_;
    const RecordingContainer family_;
    std::array<std::unique_ptr<AviExportWriter>, kPlaybackSlots> writers_;
    bool progress_shown_ = false;
};
