/*
 * Exports a span of a recording into one AVI clip per chosen channel, apart from playback. Check
 * refuses a bad request; Exporter then reads the span in one or more passes and feeds a
 * ChannelClip per channel. A clip buffers until its first key frame and sound format are settled,
 * writes to a temporary file and reads that back. Once all clips have passed, they are renamed
 * into place and the evidence files are committed. ClipExportJob runs this on its own thread, and
 * a shared flag cancels it.
 */
#include "playback/ClipExportJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

#include "container/AviExportWriter.h"
#include "container/FileCodec.h"
#include "container/KvrDemuxer.h"
#include "engine/ACDecoder.h"
#include "engine/AudioDecoders.h"
#include "evidence/ExportEvidence.h"
#include "evidence/Sha256.h"
#include "evidence/Sha256Sums.h"
#include "evidence/StagedFile.h"
#include "playback/ChannelSource.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMinTargetLength = 5;  // shorter targets mean "not exported"
constexpr int kMaxVideoSlotId = 12;     // KVR video stream ids from here on have no slot
constexpr int64_t kUsPerMs = 1000;
constexpr int64_t kMsPerSecond = 1000;
// Reading starts this many seconds before the span so that every channel
// meets a key frame at or before the start; doubled while one does not.
constexpr int kInitialLeadSeconds = 1;
// Each retry reads the span again; a clip never needs more than these.
constexpr int kMaxPasses = 8;
// A channel whose sound has not shown itself this long into the span is
// written with a PCM sound stream, so that sound arriving later still fits.
constexpr int64_t kAudioWaitMs = 2000;
// Rates of the PCM the sound decoders give.
constexpr int kRecorderRate = 8000;
constexpr int kFlashRate = 11025;
// The voice codec's frame: a 4-byte header (type in byte 1, payload words W
// in byte 2) before an IMA ADPCM block of 2 W bytes (sample, step index, 0,
// then the codes).
constexpr int kVoiceHeaderBytes = 4;
// The IMA step table has 89 entries, so 88 is the last valid index.
constexpr int kImaMaxStepIndex = 88;
constexpr int kMsAdpcmMinBlock = 8;

// Serves as the URL prefix and as the sole whitelisted protocol. With the prefix, a colon in a
// file name is not taken for a protocol name.
constexpr const char* kFileProtocol = "file";
// Percent of the progress bar for hashing the sources, when evidence is written.
constexpr int kHashShare = 20;

std::string Cause(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

bool Chosen(const std::string& target) {
    return target.size() >= kMinTargetLength;
}

// The rate for a PCM stream, which has to be fixed before the first sound is decoded because it
// goes into the writer's stream format.
int PcmRateOf(int32_t codec) {
    return codec == kFileCodecAdpcmSwf ? kFlashRate : kRecorderRate;
}

// The IMA ADPCM block inside a voice-codec frame, or nothing when the frame
// is not one the label can carry.
std::optional<std::pair<const uint8_t*, int>> VoiceBlock(const uint8_t* data, int size) {
    // The header and the block's own first four bytes must be present before any of them is looked
    // at.
    if (size < kVoiceHeaderBytes + 4) return std::nullopt;
    if ((data[1] & 3) != 1) return std::nullopt;
    const int words = data[2];
    const int block = 2 * words;
    // The length byte is checked against what really arrived. A value of 82 means a block of 164
    // bytes, so the frame must have at least 168.
    if (words < 2 || size < kVoiceHeaderBytes + block) return std::nullopt;
    const uint8_t* ima = data + kVoiceHeaderBytes;
    if (ima[2] > kImaMaxStepIndex || ima[3] != 0) return std::nullopt;
    return std::make_pair(ima, block);
}

// What libavformat reads back from a finished clip.
struct ReadBack {
    int streams = 0;
    AVCodecID video_codec = AV_CODEC_ID_NONE;
    int64_t video_packets = 0;
    int64_t video_bytes = 0;
    int64_t audio_bytes = 0;
};

// Opens the clip as a fresh AVI file and counts the packets and bytes of its first video and first
// sound stream. The caller compares them with what it wrote.
bool ReadClipBack(const std::string& path, ReadBack* back, std::string* error) {
    AVFormatContext* fmt = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kFileProtocol, 0);
    const std::string url = std::string(kFileProtocol) + ":" + path;
    int err = avformat_open_input(&fmt, url.c_str(), av_find_input_format("avi"), &options);
    av_dict_free(&options);
    if (err < 0) {
        *error = Cause(err);
        return false;
    }
    back->streams = int(fmt->nb_streams);
    int video = -1, audio = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* par = fmt->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) {
            video = int(i);
            back->video_codec = par->codec_id;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && audio < 0) {
            audio = int(i);
        }
    }
    AVPacket* pkt = av_packet_alloc();
    // If no packet can be allocated, the loop does not run and err keeps the result of the open,
    // which is not end of file, so the check below reports a failure.
    while (pkt && (err = av_read_frame(fmt, pkt)) >= 0) {
        if (pkt->stream_index == video) {
            ++back->video_packets;
            back->video_bytes += pkt->size;
        } else if (pkt->stream_index == audio) {
            back->audio_bytes += pkt->size;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    // Reading has to stop at the regular end; any other code means that the clip breaks off or is
    // damaged.
    if (err != AVERROR_EOF) {
        *error = Cause(err);
        return false;
    }
    return true;
}

// A hidden name beside the target that no other file has.
std::string MakeTempFile(const std::string& target, std::string* error) {
    // Shared by all exports of the process, so that two threads do not try the same name; the
    // process id separates processes.
    static std::atomic<unsigned> counter{0};
    const fs::path path(target);
    for (int tries = 0; tries < 100; ++tries) {
        const std::string temp = (path.parent_path() / ("." + path.filename().string() + "." +
                                                        std::to_string(::getpid()) + "-" +
                                                        std::to_string(counter++) + ".part"))
                                     .string();
        // O_EXCL makes the test for a free name and its creation one step. The empty file then
        // holds the name until the writer opens it.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return temp;
        }
        // Just a taken name is worth another try. A missing right or a full disk would fail the
        // same way a hundred times.
        if (errno != EEXIST) break;
    }
    *error = target + ": cannot be written (" + std::strerror(errno) + ")";
    return {};
}

// The data pointer is borrowed from the demuxer, so ChannelClip copies the bytes it has to keep.
struct Packet {
    bool video = false;
    bool key = false;
    int32_t codec = 0;
    const uint8_t* data = nullptr;
    int size = 0;
    int64_t ms = 0;  // on the recording's own time line
};

// Both retry values end the current pass. Run then starts a new one, either with PCM sound for the
// channel concerned or with an earlier reading position.
enum class Step { kGoOn, kRetryPcm, kRetryEarlier, kFailed };

// One channel's clip: the packets from its last key frame at or before the
// start up to the end, written under a temporary name.
class ChannelClip {
  public:
    // read_from_start tells that no earlier position is left to try, so a missing key frame before
    // the span is accepted instead of causing a retry.
    ChannelClip(int slot, std::string target, int64_t from_ms, int64_t to_ms, bool read_from_start,
                bool force_pcm)
        : slot_(slot),
          target_(std::move(target)),
          from_ms_(from_ms),
          to_ms_(to_ms),
          read_from_start_(read_from_start),
          force_pcm_(force_pcm) {}
    // A clip that was not moved into place takes its temporary file with it, which covers failed,
    // cancelled and repeated passes alike.
    ~ChannelClip() { Discard(); }

    void SetVideo(const AviExportVideo& video) { video_ = video; }
    void SetAudioRate(int rate) { audio_rate_ = rate; }
    bool Ended() const { return ended_; }
    int Slot() const { return slot_; }
    const std::string& Target() const { return target_; }
    const std::string& TempPath() const { return temp_; }
    const std::string& Error() const { return error_; }

    // Takes one packet in file order and decides whether to drop it, buffer it or write it.
    // Nothing is written until a picture inside the span was seen and the sound format is settled;
    // from then on each kept packet goes straight through.
    Step Take(const Packet& p) {
        if (ended_) return Step::kGoOn;
        // Sound may run ahead of the pictures in the file: only a picture at
        // or after the end ends the channel.
        if (p.ms >= to_ms_) {
            if (p.video) ended_ = true;
            return Step::kGoOn;
        }
        if (p.video) {
            // The clip starts at the last key frame at or before the start. With a start of 10000
            // ms and key frames at 8000 and 9500, the second one empties the buffer, sound
            // included, and the clip begins at 9500.
            if (p.key && p.ms <= from_ms_) {
                pending_.clear();  // a later key frame still before the span
                have_key_ = true;
            } else if (!have_key_) {
                // Pictures before the first key frame cannot be decoded and are dropped, as long
                // as a key frame may still come before the span.
                if (p.ms < from_ms_) return Step::kGoOn;
                // The span starts without a key frame before it.
                if (!read_from_start_) return Step::kRetryEarlier;
                // At the beginning of the recording there is nothing earlier to read, so the clip
                // begins with the first key frame inside the span.
                if (!p.key) return Step::kGoOn;
                have_key_ = true;
            }
            // Stays at -1 until a picture falls into the span. Finish takes -1 as a sign that the
            // channel has nothing to export.
            if (p.ms >= from_ms_ && first_span_ms_ < 0) first_span_ms_ = p.ms;
        } else if (!have_key_) {
            return Step::kGoOn;  // sound before the channel's first picture
        }
        pending_.push_back({p.video, p.key, p.codec, {p.data, p.data + p.size}, p.ms});
        // The first sound packet kept decides the format. If none came, a picture kAudioWaitMs
        // after the first one in the span settles on PCM: with a first picture at 10000 ms, that
        // is one at 12000 or later.
        if (!audio_) {
            if (!p.video)
                DecideAudio(p);
            else if (first_span_ms_ >= 0 && p.ms - first_span_ms_ >= kAudioWaitMs)
                audio_ = AviExportAudio::Pcm(audio_rate_);
        }
        // The writer needs the sound format when it opens, and before the span a later key frame
        // may still empty the buffer.
        if (first_span_ms_ < 0 || !audio_) return Step::kGoOn;
        return Flush();
    }

    // The reading ended: writes what waits, finishes the file and reads it back.
    Step Finish() {
        // Reading can stop before a picture reached the end second, so the clip is marked as ended
        // here too.
        ended_ = true;
        if (first_span_ms_ < 0) {
            error_ = target_ + ": the recording has no pictures of channel " +
                     std::to_string(slot_ + 1) + " in the span";
            return Step::kFailed;
        }
        // A silent channel still gets a sound stream, which the check for two streams below relies
        // on.
        if (!audio_) audio_ = AviExportAudio::Pcm(audio_rate_);
        if (const Step s = Flush(); s != Step::kGoOn) return s;
        // Closing comes before reading back, because the AVI index is written at the end of the
        // file.
        const int err = writer_.Close();
        if (err < 0) return Fail(err);
        ReadBack back;
        std::string cause;
        if (!ReadClipBack(temp_, &back, &cause)) {
            error_ = target_ + ": the written clip cannot be read back (" + cause + ")";
            return Step::kFailed;
        }
        // The counters were kept by Write, packet by packet, so a lost picture or a shortened
        // sound block shows up as a difference.
        if (back.streams != 2 || back.video_codec != AV_CODEC_ID_H264 ||
            back.video_packets != video_packets_ || back.video_bytes != video_bytes_ ||
            back.audio_bytes != audio_bytes_) {
            error_ = target_ + ": the written clip reads back incomplete (" +
                     std::to_string(back.video_packets) + " of " + std::to_string(video_packets_) +
                     " pictures)";
            return Step::kFailed;
        }
        return Step::kGoOn;
    }

    // An empty temp_ means that there is nothing to remove: either no file was made, or Placed was
    // called after the rename.
    void Discard() {
        if (writer_.IsOpen()) writer_.Close();
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
    }
    // The file was moved into place.
    void Placed() { temp_.clear(); }

  private:
    struct Buffered {
        bool video;
        bool key;
        int32_t codec;
        std::vector<uint8_t> data;
        int64_t ms;
    };

    // Keeps the recorded sound unchanged where AVI has a label for it, and decodes it to PCM
    // otherwise. A voice frame without a usable block also ends up at the PCM line.
    void DecideAudio(const Packet& p) {
        if (!force_pcm_ && p.codec == kFileCodecVoice) {
            if (auto block = VoiceBlock(p.data, p.size)) {
                audio_ = AviExportAudio::ImaAdpcm(block->second, kRecorderRate);
                return;
            }
        } else if (!force_pcm_ && p.codec == kFileCodecAdpcmMs && p.size >= kMsAdpcmMinBlock) {
            // The first packet sets the block size of the stream; Write asks for a new pass when a
            // later one differs.
            audio_ = AviExportAudio::MsAdpcm(p.size, audio_rate_ > 0 ? audio_rate_ : kRecorderRate);
            return;
        }
        audio_ = AviExportAudio::Pcm(PcmRateOf(p.codec));
    }

    // The temporary file is made on the first call, so a channel that yields nothing leaves no
    // file behind. Later calls find the writer open and just write what was buffered.
    Step Flush() {
        if (!writer_.IsOpen()) {
            temp_ = MakeTempFile(target_, &error_);
            if (temp_.empty()) return Step::kFailed;
            if (const int err = writer_.Open(temp_, video_, *audio_); err < 0) return Fail(err);
        }
        for (const Buffered& b : pending_)
            if (const Step s = Write(b); s != Step::kGoOn) return s;
        pending_.clear();
        return Step::kGoOn;
    }

    // Passes pictures on unchanged and brings sound into the form that the stream was opened with:
    // the bare IMA block, the whole MS ADPCM packet or decoded PCM.
    Step Write(const Buffered& b) {
        const uint8_t* data = b.data.data();
        int size = int(b.data.size());
        int stream = AviExportWriter::kAudioStream;
        if (b.video) {
            stream = AviExportWriter::kVideoStream;
            ++video_packets_;
            video_bytes_ += size;
        } else if (audio_->kind == AviExportAudio::Kind::kImaAdpcm) {
            const auto block = b.codec == kFileCodecVoice ? VoiceBlock(data, size) : std::nullopt;
            // The stream's block size and codec are fixed in the file by now, so a frame that does
            // not match cannot be added. The channel is written again from its start with PCM.
            if (!block || block->second != audio_->block_align) return Step::kRetryPcm;
            data = block->first;
            size = block->second;
        } else if (audio_->kind == AviExportAudio::Kind::kMsAdpcm) {
            if (b.codec != kFileCodecAdpcmMs || size != audio_->block_align) return Step::kRetryPcm;
        } else {
            // The decoder is kept from packet to packet and replaced when the codec changes, so
            // that any state it carries is not lost in between.
            if (!decoder_ || decoder_codec_ != b.codec) {
                decoder_ = NewAudioDecoder(b.codec);
                decoder_codec_ = b.codec;
            }
            int bytes = 0;
            data =
                decoder_ ? decoder_->Decode(b.codec, data, size, &bytes, 0, 0, nullptr) : nullptr;
            if (!data || bytes <= 0) return Step::kGoOn;  // nothing decodable in it
            size = bytes;
        }
        // Counted after conversion, because reading back sees the stripped or decoded bytes and
        // not the recorded ones.
        if (!b.video) audio_bytes_ += size;
        const int err = writer_.WritePacket(stream, data, size, b.key);
        return err < 0 ? Fail(err) : Step::kGoOn;
    }

    Step Fail(int err) {
        error_ = target_ + ": cannot be written (" + Cause(err) + ")";
        return Step::kFailed;
    }

    const int slot_;
    const std::string target_;
    const int64_t from_ms_;
    const int64_t to_ms_;
    const bool read_from_start_;
    const bool force_pcm_;
    AviExportVideo video_;
    int audio_rate_ = kRecorderRate;
    // The format must be set before Flush, which hands it to the writer.
    std::optional<AviExportAudio> audio_;  // unset until the sound is known
    bool have_key_ = false;
    bool ended_ = false;
    int64_t first_span_ms_ = -1;
    // Owned copies in arrival order, from the chosen key frame on.
    std::vector<Buffered> pending_;
    AviExportWriter writer_;
    std::string temp_;
    std::string error_;
    std::unique_ptr<ACDecoder> decoder_;
    int32_t decoder_codec_ = 0;
    int64_t video_packets_ = 0, video_bytes_ = 0, audio_bytes_ = 0;
};

// Why a KVR file cannot be exported from, or "".
std::string OpenKvr(const std::string& path, KvrDemuxer* demuxer) {
    if (!demuxer->Open(path)) return path + ": cannot be opened (" + std::strerror(errno) + ")";
    if (demuxer->ReadHeader(KvrHeaderFormFor(path, kPlaybackThreeByteName)) < 0)
        return path + ": not a KVR recording";
    demuxer->ReadLeadingMetadata();
    return {};
}

std::string ChannelText(int slot) {
    return "channel " + std::to_string(slot + 1);
}

// The default value means success. The slot stays at -1 when an error belongs to the whole pass.
struct PassResult {
    Step step = Step::kGoOn;
    int slot = -1;  // the channel a retry is for
    std::string error;
};

class Exporter {
  public:
    // The request and the callback are held by reference, so both must outlive the exporter; a
    // null cancel pointer means that the run cannot be cancelled.
    Exporter(const ClipExportRequest& request, const std::atomic<bool>* cancel,
             const ClipExportJob::ProgressCallback& progress)
        : r_(request), cancel_(cancel), progress_(progress) {}

    // Goes from evidence preparation through the reading passes to placing the clips and
    // committing the evidence. Targets are not touched before every clip has been finished and
    // read back.
    ClipExportResult Run() {
        ClipExportResult result;
        std::unique_ptr<ExportEvidence> evidence;
        if (r_.evidence) {
            evidence = MakeEvidence();
            // Hashing the sources takes the first part of the progress bar.
            const uint64_t bytes = std::max<uint64_t>(1, evidence->PrepareBytes());
            read_from_ = kHashShare;
            const auto hashed = [&](uint64_t done) {
                // Scales the hashed bytes to the first 20 percent: 500 of 1000 bytes give 10. The
                // total is at least 1, so empty sources do not divide by zero.
                Report(int(std::min<uint64_t>(done, bytes) * kHashShare / bytes));
            };
            if (!evidence->Prepare(cancel_, hashed, &result.error))
                return Cancelled() ? CancelledResult() : result;
        }
        std::array<bool, kPlaybackSlots> force_pcm{};
        int lead = kInitialLeadSeconds;
        PassResult pass;
        // For a start at second 10 the lead grows 1, 2, 4, 8, 16 and reading begins at 9, 8, 6, 2
        // and then 0, where no earlier start is asked for. Retries for PCM use up passes as well
        // but leave the lead alone.
        for (int n = 0; n < kMaxPasses; ++n) {
            // Destroys the clips of the previous pass and with them their temporary files.
            clips_.clear();
            const int seek = std::max(0, r_.from_second - lead);
            for (int k = 0; k < kPlaybackSlots; ++k)
                if (Chosen(r_.targets[k]))
                    clips_.push_back(std::make_unique<ChannelClip>(
                        k, r_.targets[k], r_.from_second * kMsPerSecond,
                        r_.to_second * kMsPerSecond, seek == 0, force_pcm[k]));
            pass = r_.family == RecordingContainer::Kvr ? KvrPass(seek) : ChannelPass(seek);
            if (pass.step == Step::kRetryPcm) {
                // Remembered across passes, so a channel that was switched to PCM does not try its
                // recorded format again.
                force_pcm[pass.slot] = true;
            } else if (pass.step == Step::kRetryEarlier) {
                lead *= 2;
            } else {
                break;
            }
        }
        // Tested before the pass result, because a cancelled pass returns as a failure without a
        // message.
        if (Cancelled()) return CancelledResult();
        if (pass.step != Step::kGoOn) {
            result.error =
                pass.error.empty() ? "the clip export found no usable start" : pass.error;
            return result;
        }
        if (!Place(&result)) return result;
        if (r_.overwrite && !evidence) RefreshListedSums(result);
        if (evidence) {
            // The evidence is committed after the renames, since it works on the clips under their
            // final names. If that fails, the placed clips are removed again.
            if (!evidence->Commit(result.clips, cancel_, &result.error)) {
                Unplace(result);
                return Cancelled() ? CancelledResult() : result;
            }
            for (const std::string& path :
                 {evidence->GpxPath(), evidence->CsvPath(), evidence->RecordPath()})
                result.files.push_back(path);
            result.files.push_back(evidence->SumsPath());
        }
        Report(100);
        result.outcome = ClipExportResult::Outcome::kDone;
        return result;
    }

  private:
    bool Cancelled() const { return cancel_ && cancel_->load(); }
    // Clearing the clips first deletes their temporary files before the caller hears of the
    // cancellation.
    ClipExportResult CancelledResult() {
        clips_.clear();
        ClipExportResult result;
        result.outcome = ClipExportResult::Outcome::kCancelled;
        result.error = "the clip export was cancelled";
        return result;
    }

    void Report(int percent) {
        percent = std::clamp(percent, 0, 100);
        // Never backwards, also when a retry reads the span again.
        if (percent <= last_percent_ || !progress_) return;
        last_percent_ = percent;
        progress_(percent);
    }
    // Progress of reading at `ms` on the time line; the last percent is kept
    // for the files being put in place.
    void ReportTime(int64_t ms, int part = 0, int parts = 1) {
        // At least 1 ms, which guards the division below.
        const int64_t span = std::max<int64_t>(1, (r_.to_second - r_.from_second) * kMsPerSecond);
        const int64_t done = std::clamp<int64_t>(ms - r_.from_second * kMsPerSecond, 0, span);
        // Each part gets an equal share between read_from_ and 99. Halfway through the second of
        // two files with hashing done, span 10000 gives 20 + (10000 + 5000) * 79 / 20000 = 79
        // percent.
        Report(read_from_ + int((part * span + done) * (99 - read_from_) / (span * parts)));
    }

    std::unique_ptr<ExportEvidence> MakeEvidence() const {
        ExportSpan span;
        if (r_.family == RecordingContainer::Kvr) {
            span.sources = {r_.kvr};
        } else {
            // All files of the recording count as sources here, also those of channels that are
            // not exported.
            for (const std::string& source : r_.sources)
                if (!source.empty()) span.sources.push_back(source);
        }
        span.from_ms = r_.from_second * kMsPerSecond;
        span.to_ms = r_.to_second * kMsPerSecond;
        span.replace = r_.overwrite;
        std::vector<std::string> targets;
        for (int k = 0; k < kPlaybackSlots; ++k)
            if (Chosen(r_.targets[k])) {
                // Channel numbers count from 1 and are added together with the target, so both
                // lists keep the same order.
                span.channels.push_back(k + 1);
                targets.push_back(r_.targets[k]);
            }
        return std::make_unique<ExportEvidence>(span, targets);
    }

    ChannelClip* ClipOf(int slot) {
        for (auto& clip : clips_)
            if (clip->Slot() == slot) return clip.get();
        return nullptr;
    }

    bool AllEnded() const {
        return std::all_of(clips_.begin(), clips_.end(), [](const auto& c) { return c->Ended(); });
    }

    // Carries the clip's slot along, which Run needs to know whose sound to switch to PCM.
    PassResult Fed(ChannelClip* clip, Step step) {
        PassResult result{step, clip->Slot(), clip->Error()};
        return result;
    }

    PassResult FinishAll() {
        for (auto& clip : clips_)
            if (const Step s = clip->Finish(); s != Step::kGoOn) return Fed(clip.get(), s);
        return {};
    }

    // Feeds all clips from a single reading of the file, because a KVR recording holds its
    // channels interleaved. It ends when every clip has ended or no further packet can be read.
    PassResult KvrPass(int seek) {
        KvrDemuxer demuxer;
        if (std::string error = OpenKvr(r_.kvr, &demuxer); !error.empty())
            return {Step::kFailed, -1, error};
        const KvrFileValues& file = demuxer.File();
        // The position is given in microseconds: second 9 becomes 9000000. Without a known
        // duration reading starts at 0.
        demuxer.SeekToTime(file.has_duration ? seek * kMsPerSecond * kUsPerMs : 0, file.file_size,
                           file.duration_us);
        const int video_count = demuxer.VideoCount();
        for (auto& clip : clips_) {
            const KvrStream* video = demuxer.FindStream(clip->Slot());
            if (video)
                clip->SetVideo(ExportVideoForKvr(video->width, video->height, video->frame_rate));
            // Sound streams are numbered after the video streams: with 4 video streams, the sound
            // of slot 1 has id 5.
            const KvrStream* audio = demuxer.FindStream(video_count + clip->Slot());
            if (audio && audio->sample_rate > 0) clip->SetAudioRate(audio->sample_rate);
        }
        KvrPacket packet;
        while (!AllEnded()) {
            if (Cancelled()) return {Step::kFailed, -1, {}};
            if (demuxer.ReadPacket(&packet) < 0) break;  // the end of what can be read
            const KvrStream* stream = demuxer.FindStream(packet.stream_id);
            if (!stream || stream->type == kKvrData) continue;
            const bool video = stream->type == kKvrVideo;
            // Turns the stream id back into a slot. Ids that fit no chosen slot, -1 among them,
            // find no clip below and are skipped.
            const int slot =
                video ? (stream->id < kMaxVideoSlotId ? stream->id : -1) : stream->id - video_count;
            ChannelClip* clip = ClipOf(slot);
            if (!clip) continue;
            // Progress follows the first chosen channel alone, since the times of interleaved
            // channels would repeat the same span.
            if (video && clip->Slot() == clips_.front()->Slot()) ReportTime(packet.pts / kUsPerMs);
            // Width and height are known once the stream's first tags were read.
            if (video && stream->width > 0)
                clip->SetVideo(
                    ExportVideoForKvr(stream->width, stream->height, stream->frame_rate));
            const Packet p{video,       packet.key,  stream->codec,
                           packet.data, packet.size, packet.pts / kUsPerMs};
            if (const Step s = clip->Take(p); s != Step::kGoOn) return Fed(clip, s);
        }
        return FinishAll();
    }

    // Reads one file after the other, because here each channel has its own, and finishes a clip
    // before the next file is opened. A retry for one channel repeats the others too.
    PassResult ChannelPass(int seek) {
        const int parts = int(clips_.size());
        for (int i = 0; i < parts; ++i) {
            ChannelClip& clip = *clips_[size_t(i)];
            const std::string& path = r_.sources[size_t(clip.Slot())];
            std::unique_ptr<ChannelSource> source = MakeChannelSource(r_.family, path);
            if (int err = source->Open(path, false); err < 0)
                return {Step::kFailed, clip.Slot(), path + ": cannot be opened"};
            AviExportVideo video = source->ExportVideo();
            if (video.width <= 0) {
                // An FLV file names its picture size in the metadata at its
                // start, which a seek passes over: read up to the first picture.
                MediaPacket packet;
                ChannelSource::StreamInfo info;
                while (source->Read(packet, false) >= 0)
                    if (source->Stream(packet.stream_id, &info) &&
                        info.type == MediaStreamType::kVideo)
                        break;
                video = source->ExportVideo();
                // The search for the picture size has used up packets, so the file is opened anew
                // to read from its beginning.
                source = MakeChannelSource(r_.family, path);
                if (source->Open(path, false) < 0)
                    return {Step::kFailed, clip.Slot(), path + ": cannot be opened"};
            }
            clip.SetVideo(video);
            if (seek > 0 && !source->SeekToSecond(seek)) {
                // After a refused seek the file is reopened and read from the start. That takes
                // longer, but Take drops what lies before the span anyway.
                source = MakeChannelSource(r_.family, path);
                if (source->Open(path, false) < 0)
                    return {Step::kFailed, clip.Slot(), path + ": cannot be opened"};
            }
            MediaPacket packet;
            while (!clip.Ended()) {
                if (Cancelled()) return {Step::kFailed, -1, {}};
                if (source->Read(packet, false) < 0) break;
                ChannelSource::StreamInfo info;
                // Data records have no stream in the clip.
                if (!source->Stream(packet.stream_id, &info) || info.type == MediaStreamType::kData)
                    continue;
                const bool video = info.type == MediaStreamType::kVideo;
                const int64_t ms = source->TimeMs(packet);
                if (video) {
                    ReportTime(ms, i, parts);
                    // An FLV file names its picture size in its first video tag.
                    if (const AviExportVideo v = source->ExportVideo(); v.width > 0)
                        clip.SetVideo(v);
                }
                const Packet p{video, packet.key, info.codec, packet.data, packet.size, ms};
                if (const Step s = clip.Take(p); s != Step::kGoOn) return Fed(&clip, s);
            }
            if (const Step s = clip.Finish(); s != Step::kGoOn) return Fed(&clip, s);
        }
        return {};
    }

    // Moves every clip into place; on failure the ones placed are removed.
    bool Place(ClipExportResult* result) {
        // Check looked for existing files before the long reading. Where replacing is not allowed,
        // the rename itself refuses a target that has appeared since then.
        for (auto& clip : clips_) {
            const int err =
                r_.overwrite
                    ? (std::rename(clip->TempPath().c_str(), clip->Target().c_str()) == 0 ? 0
                                                                                          : errno)
                    : RenameNoReplace(clip->TempPath(), clip->Target());
            if (err != 0) {
                result->error =
                    clip->Target() + (err == EEXIST ? ": exists already"
                                                    : ": cannot be put in place (" +
                                                          std::string(std::strerror(err)) + ")");
                // The list holds just the clips renamed so far, so the target that could not be
                // placed is left alone.
                Unplace(*result);
                result->clips.clear();
                result->files.clear();
                return false;
            }
            // Has to follow the rename at once: the temporary name no longer belongs to this clip,
            // and its destructor must not try to remove it.
            clip->Placed();
            result->clips.push_back(clip->Target());
            result->files.push_back(clip->Target());
        }
        if (!clips_.empty()) SyncFolder(fs::path(clips_.front()->Target()).parent_path().string());
        return true;
    }

    // Replaced clips that the folder's SHA256SUMS lists get their new sums,
    // so that the list still checks out when no evidence was written.
    void RefreshListedSums(ClipExportResult& result) {
        // Looks in the folder of the first clip and matches by bare file name. Clips that the list
        // does not name are not added, and without a list nothing happens.
        if (result.clips.empty()) return;
        const fs::path folder = fs::path(result.clips.front()).parent_path();
        const fs::path list = (folder.empty() ? fs::path(".") : folder) / kSumsFileName;
        std::ifstream in(list, std::ios::binary);
        if (!in) return;
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::vector<SumEntry> entries;
        for (const SumEntry& listed : ParseSums(text).entries)
            for (const std::string& clip : result.clips) {
                FileHash hash;
                std::string error;
                if (listed.name == fs::path(clip).filename().string() &&
                    HashFile(clip, &hash, &error) == HashResult::kOk)
                    entries.push_back({hash.hex, listed.name});
            }
        std::string error;
        if (!entries.empty() && ExtendSums(list.parent_path().string(), entries, &error))
            result.files.push_back(list.string());
    }

    void Unplace(const ClipExportResult& result) {
        for (const std::string& path : result.clips) ::unlink(path.c_str());
    }

    const ClipExportRequest& r_;
    const std::atomic<bool>* cancel_;
    const ClipExportJob::ProgressCallback& progress_;
    std::vector<std::unique_ptr<ChannelClip>> clips_;
    // Starts at -1 so that a first report of 0 percent gets through.
    int last_percent_ = -1;
    int read_from_ = 0;  // percent at which reading the span starts
};

// Whether the two paths name one file (an existing one) or read the same.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // For existing files the file system decides, which also catches links to the same file.
    // Otherwise the cleaned paths are compared, so that "a/../b.avi" and "b.avi" count as one.
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

}  // namespace

// Returns the reason for a refusal, or an empty string. The span and the targets are judged first,
// and the recording is opened after that. Nothing is written, so callers can use it before they
// start.
std::string ClipExportJob::Check(const ClipExportRequest& r) {
    if (r.from_second < 0 || r.to_second <= r.from_second)
        return "the clip's end must come after its start";
    std::vector<std::string> sources;
    if (r.family == RecordingContainer::Kvr) {
        sources.push_back(r.kvr);
    } else {
        for (const std::string& s : r.sources)
            if (!s.empty()) sources.push_back(s);
    }
    bool any = false;
    for (int k = 0; k < kPlaybackSlots; ++k) {
        const std::string& target = r.targets[k];
        if (!Chosen(target)) continue;
        any = true;
        if (target.find("://") != std::string::npos) return target + ": not a local file path";
        const fs::path parent = fs::path(target).parent_path();
        std::error_code ec;
        // A bare file name has no parent path and stands for the current folder.
        if (!fs::is_directory(parent.empty() ? fs::path(".") : parent, ec))
            return target + ": its folder does not exist";
        for (const std::string& source : sources)
            if (SameFile(target, source)) return target + ": is the recording being read";
        // Looking at lower slots alone is enough to compare each pair once. Two clips with one
        // target would overwrite each other.
        for (int j = 0; j < k; ++j)
            if (Chosen(r.targets[j]) && SameFile(r.targets[j], target))
                return target + ": chosen for two channels";
        struct stat st {};
        // lstat looks at the name itself, so a symbolic link is refused as not being a file, even
        // if it points to one.
        if (::lstat(target.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) return target + ": exists and is not a file";
            if (!r.overwrite) return target + ": exists already";
        }
    }
    if (!any) return "no channel is chosen";
    if (r.family == RecordingContainer::Kvr) {
        KvrDemuxer demuxer;
        if (std::string error = OpenKvr(r.kvr, &demuxer); !error.empty()) return error;
        for (int k = 0; k < kPlaybackSlots; ++k) {
            const KvrStream* video = demuxer.FindStream(k);
            // The type is tested because sound ids follow the video ids: in a file with 2 video
            // streams, slot 2 would find the first sound stream.
            if (Chosen(r.targets[k]) && (!video || video->type != kKvrVideo))
                return r.kvr + ": has no " + ChannelText(k);
        }
        return {};
    }
    for (int k = 0; k < kPlaybackSlots; ++k) {
        if (!Chosen(r.targets[k])) continue;
        const std::string& path = r.sources[k];
        if (path.empty()) return "the recording has no file of " + ChannelText(k);
        std::unique_ptr<ChannelSource> source = MakeChannelSource(r.family, path);
        if (source->Open(path, false) < 0) {
            std::error_code ec;
            return path +
                   (fs::exists(path, ec) ? ": cannot be read as a recording" : ": no such file");
        }
        // Opening alone does not show that the source has a video stream that can be decoded.
        if (!source->HasPlayableVideo()) return path + ": has no pictures";
    }
    return {};
}

std::vector<std::string> ClipExportJob::ExistingTargets(const ClipExportRequest& r) {
    std::vector<std::string> paths, existing;
    for (const std::string& target : r.targets)
        if (Chosen(target)) paths.push_back(target);
    if (r.evidence && !paths.empty()) {
        // Made with an empty span just to learn the names of its files; it is neither prepared nor
        // committed.
        const ExportEvidence evidence(ExportSpan{}, paths);
        for (const std::string& path :
             {evidence.GpxPath(), evidence.CsvPath(), evidence.RecordPath()})
            paths.push_back(path);
    }
    for (const std::string& path : paths) {
        std::error_code ec;
        // The status of the link itself is asked for, so a link that leads nowhere still counts as
        // existing.
        if (fs::exists(fs::symlink_status(path, ec))) existing.push_back(path);
    }
    return existing;
}

// Does the whole export on the calling thread and returns when it is over. Start is the
// counterpart that works in the background.
ClipExportResult ClipExportJob::RunNow(const ClipExportRequest& request,
                                       const std::atomic<bool>* cancel,
                                       const ProgressCallback& progress) {
    if (std::string error = Check(request); !error.empty()) {
        ClipExportResult result;
        result.error = error;
        return result;
    }
    return Exporter(request, cancel, progress).Run();
}

ClipExportJob::ClipExportJob(ProgressCallback progress, DoneCallback done)
    : progress_(std::move(progress)), done_(std::move(done)) {}

// The thread uses this object's members, so it is told to stop and waited for before they go away.
ClipExportJob::~ClipExportJob() {
    Cancel();
    Wait();
}

bool ClipExportJob::Start(const ClipExportRequest& request, std::string* error) {
    if (running_.load()) {
        if (error) *error = "a clip export runs already";
        return false;
    }
    // A finished thread remains joinable, and assigning a new one over it would terminate the
    // program.
    Wait();
    // Checked on the calling thread, so a refusal is returned directly and the done callback is
    // not called for it.
    if (std::string refused = Check(request); !refused.empty()) {
        if (error) *error = refused;
        return false;
    }
    // Reset before the thread starts; otherwise an earlier Cancel would stop the new export at
    // once.
    cancel_ = false;
    running_ = true;
    // The request is captured by copy, because the exporter keeps a reference to it and the
    // caller's object may be gone by then.
    thread_ = std::thread([this, request] {
        ClipExportResult result = Exporter(request, &cancel_, progress_).Run();
        running_ = false;
        if (done_) done_(result);
    });
    return true;
}

// Just sets the flag and returns. The reading loops look at it before each packet and the export
// then cleans up after itself, so Wait is needed to know that it has ended.
void ClipExportJob::Cancel() {
    cancel_ = true;
}

// Returns at once when no thread was started or it was joined already.
void ClipExportJob::Wait() {
    if (thread_.joinable()) thread_.join();
}
