/*
 * Writes the packets of a running playback into AVI files, one for each chosen slot. The reader
 * thread calls Step for each packet; the first picture of a slot opens its writer, and a packet
 * marked reached_end closes all of them through End. The export paths and the active flag live in
 * the shared playback state, the paths under names_mutex. End empties those paths, while Cancel
 * leaves them as they are.
 */
#include "playback/ClipExport.h"

#include <algorithm>

#include "container/FileCodec.h"
#include "playback/ReaderFeed.h"
#include "playback/ReaderPanels.h"

ClipExport::ClipExport(ReaderFeed& feed, RecordingContainer family)
    : feed_(feed), family_(family) {}

// Finishes open files without touching the playback state or the panels.
ClipExport::~ClipExport() {
    CloseWriters();
}

bool ClipExport::Chosen(int slot) const {
    PlaybackState& state = feed_.State();
    std::lock_guard lock(state.names_mutex);
    return slot >= 0 && slot < kPlaybackSlots && state.export_paths[slot].size() >= kMinPathLength;
}

bool ClipExport::AnyChosen() const {
    for (int slot = 0; slot < kPlaybackSlots; ++slot)
        if (Chosen(slot)) return true;
    return false;
}

bool ClipExport::OpenWriter(int slot, const AviExportVideo& video) {
    std::string path;
    {
        PlaybackState& state = feed_.State();
        std::lock_guard lock(state.names_mutex);
        // Copied under the lock, so that the mutex is not held while the file is opened.
        path = state.export_paths[slot];
    }
    auto writer = std::make_unique<AviExportWriter>();
    if (writer->Open(path, video) < 0) {
        // One writer that cannot be opened switches the export off for all channels.
        feed_.State().export_active = 0;
        return false;
    }
    writers_[slot] = std::move(writer);
    if (!progress_shown_) feed_.Panels().ShowExportProgress(true);
    progress_shown_ = true;
    if (family_ == RecordingContainer::Avi) feed_.Panels().ExportWriterOpened();
    return true;
}

bool ClipExport::Step(const Packet& packet, const AviExportVideo& video) {
    // The clip is the span [start, end): the first packet at the end second
    // ends it for every channel alike and is not written.
    if (packet.reached_end) {
        End();
        return true;
    }
    // Packets of slots without an export path go on to playback untouched.
    if (!Chosen(packet.slot)) return true;
    AviExportWriter* writer = writers_[packet.slot].get();
    if (!writer) {
        if (!packet.video) return false;
        if (!OpenWriter(packet.slot, video)) return false;
        writer = writers_[packet.slot].get();
    }
    if (!packet.video && !CopiesAudio(packet.codec)) return true;
    writer->WritePacket(
        packet.video ? AviExportWriter::kVideoStream : AviExportWriter::kAudioStream, packet.data,
        packet.size, packet.key);
    PlaybackState& state = feed_.State();
    if (packet.video) {
        const int start = state.export_start_second.load();
        // At least 1, so that an empty span does not divide by zero. With start 10 and end 30, a
        // picture at 15400 ms counts as second 15 and shows (15 - 10) * 100 / 20 = 25 percent.
        const int span = std::max(1, state.export_end_second.load() - start);
        const int64_t second = packet.file_time_ms / 1000;
        feed_.Panels().ExportProgress(
            static_cast<int>(std::clamp<int64_t>((second - start) * 100 / span, 0, 100)));
    }
    return true;
}

bool ClipExport::CopiesAudio(int32_t codec) {
    return codec == kFileCodecAdpcmMs;
}

// Can be called repeatedly: closed writers become null and are skipped next time.
void ClipExport::CloseWriters() {
    for (auto& writer : writers_)
        if (writer) {
            writer->Close();
            writer.reset();
        }
}

void ClipExport::End() {
    PlaybackState& state = feed_.State();
    if (progress_shown_) feed_.Panels().ExportProgress(100);
    CloseWriters();
    {
        std::lock_guard lock(state.names_mutex);
        for (std::string& path : state.export_paths) path.clear();
    }
    state.export_active = 0;
    if (progress_shown_) feed_.Panels().ShowExportProgress(false);
    progress_shown_ = false;
    // An AVI export runs at x16; every export that ends returns to x1.
    if (family_ == RecordingContainer::Avi) {
        feed_.Panels().CloseExportOverlay();
        feed_.ReturnToNormalSpeed();
    }
}

void ClipExport::FinishAtEndOfFile() {
    bool open =
        std::any_of(writers_.begin(), writers_.end(), [](const auto& w) { return w != nullptr; });
    // An export that is active but has opened no writer also goes through End, which clears its
    // paths and the flag.
    if (open || feed_.State().export_active.load()) End();
}

void ClipExport::Cancel() {
    feed_.State().export_active = 0;
    CloseWriters();
    if (progress_shown_) feed_.Panels().ShowExportProgress(false);
    progress_shown_ = false;
}
