#include "engine/ACSoundPlayer.h"

#include <chrono>
#include <cstdio>

#include "container/FileCodec.h"
#include "engine/AudioDecoders.h"
#include "engine/ReaderRunEvents.h"
#include "engine/TimestampMarkers.h"
#include "platform/AudioOutput.h"
#include "platform/MsSleep.h"

namespace {

// Largest audio packet payload taken from the queue: the recorder's blocks
// are small, but the sound of other files (PCM, AAC, IMA ADPCM blocks of AVI
// files) comes in packets of many kilobytes.
constexpr int kPacketBytes = 256 * 1024;
constexpr int kIdleSleepMs = 2;         // WaitForOutput's poll
// The decoding thread waits on an empty queue or a full ring until a packet,
// room in the ring, a flush or the stop wakes it; the time-out only bounds
// the wait (the audio clock's gap check runs at least this often).
constexpr int kDecodeWaitMs = 100;
constexpr int64_t kClockGapMs = 1000;   // no packet for this long: the audio clock stops
constexpr int64_t kFlushWaitMs = 2000;  // EmptyAudio's longest wait for the decoding thread
constexpr int kChunkMs = 10;            // output granularity
// Chunks written after which the device takes sound at its pace: a sound
// server may hold the first few writes of a stream while its sink starts.
constexpr int64_t kFlowingChunks = 10;
constexpr int kRecorderRate = 8000;
constexpr int kFlashRate = 11025;

}  // namespace

ACSoundPlayer::ACSoundPlayer(ReaderRunEvents* run_events, OutputFactory output)
    : run_events_(run_events), make_output_(std::move(output)) {
    if (!make_output_) make_output_ = [] { return std::make_unique<PulseAudioOutput>(); };
}

ACSoundPlayer::~ACSoundPlayer() {
    Stop();
}

int ACSoundPlayer::Open(int channels, int rate, int bits) {
    Stop();
    output_.reset();
    channels_ = channels;
    rate_ = rate;
    bits_ = bits;
    silence_ = bits == 8 ? 128 : 0;
    output_ = make_output_();
    output_rate_ = PlaybackRate();
    has_device_ = output_ && output_->Open(channels, output_rate_, bits);
    if (!has_device_) {
        std::string cause;
        if (auto* pulse = dynamic_cast<PulseAudioOutput*>(output_.get())) cause = pulse->Error();
        std::fprintf(stderr, "varrow: no sound server (%s); playing without sound\n",
                     cause.empty() ? "no device" : cause.c_str());
        output_ = std::make_unique<PacedNullOutput>();
        output_->Open(channels, output_rate_, bits);
    }
    return 1;
}

void ACSoundPlayer::Start() {
    if (running_ || !output_) return;
    output_stop_ = false;
    output_chunks_ = 0;
    running_ = true;
    if (!has_device_) StartReconnecting();
    output_thread_ = std::thread(&ACSoundPlayer::OutputLoop, this);
    if (!decoding_) {
        decode_stop_ = false;
        decoding_ = true;
        decode_thread_ = std::thread(&ACSoundPlayer::DecodeLoop, this);
    }
}

void ACSoundPlayer::Stop() {
    if (!running_) return;
    output_stop_ = true;
    {
        // A write may wait on a device that takes no data just now.
        std::lock_guard lock(output_mutex_);
        output_->Interrupt();
    }
    if (output_thread_.joinable()) output_thread_.join();
    StopReconnecting();
    running_ = false;
    decode_stop_ = true;
    decode_wake_.Set();
    if (decode_thread_.joinable()) decode_thread_.join();
    decoding_ = false;
    decoder_.reset();
    decoder_codec_ = 0;
}

int ACSoundPlayer::PushAudio(int slot, int32_t codec_id, int64_t timestamp, const uint8_t* data,
                             int length) {
    if (!running_ || !decoding_ || !run_events_ || !run_events_->AnySet()) return 1;
    int stored;
    {
        ACObjectLock lock(queue_);
        stored = queue_.PutPacket(static_cast<uint32_t>(codec_id), timestamp, data, length, 0, 0, 0);
    }
    if (stored) decode_wake_.Set();
    return stored;
}

void ACSoundPlayer::EmptyAudio() {
    {
        ACObjectLock lock(queue_);
        queue_.Clear();
    }
    if (!decoding_) {
        ACObjectLock lock(ring_);
        ring_.Reset();
        return;
    }
    std::lock_guard flushing(flush_mutex_);
    flush_ack_.Reset();
    flush_request_ = true;
    decode_wake_.Set();
    flush_ack_.Wait(kFlushWaitMs);
}

void ACSoundPlayer::Pause(int pause) {
    paused_ = pause != 0;
}

void ACSoundPlayer::SetSpeed(int speed) {
    if (speed > 0) speed_ = speed;
}

int64_t ACSoundPlayer::GetAudioClock() {
    const int64_t clock = audio_clock_;
    if (clock == 0) return 0;
    ACObjectLock lock(ring_);
    const int64_t written = clock - BytesToMs(ring_.Queued());
    if (written < 0) {
        ring_.Reset();
        return 0;
    }
    // What was handed to the device is heard only after its delay.
    return std::max<int64_t>(1, written - output_latency_ms_.load());
}

bool ACSoundPlayer::WaitForOutput(int timeout_ms) const {
    const int64_t deadline = SteadyNowMs() + timeout_ms;
    while (output_chunks_ < kFlowingChunks) {
        if (!running_ || SteadyNowMs() >= deadline) return false;
        PlainSleepMs(kIdleSleepMs);
    }
    return true;
}

// The sound server went away (or stopped answering): go on at the same pace
// without sound, and look for it again.
void ACSoundPlayer::FallBackToSilence(int rate) {
    std::string cause;
    if (auto* pulse = dynamic_cast<PulseAudioOutput*>(output_.get())) cause = pulse->Error();
    std::fprintf(stderr, "varrow: lost the sound server (%s); playing without sound\n",
                 cause.empty() ? "no answer" : cause.c_str());
    has_device_ = false;
    auto silent = std::make_unique<PacedNullOutput>();
    silent->Open(channels_, rate, bits_);
    {
        std::lock_guard lock(output_mutex_);
        output_ = std::move(silent);
    }
    if (on_device_) on_device_(false);
    StartReconnecting();
}

// The output thread takes the stream the reconnection thread made.
void ACSoundPlayer::TakeReconnectedOutput(int* rate) {
    std::unique_ptr<AudioOutput> stream;
    {
        std::lock_guard lock(output_mutex_);
        if (!reconnected_) return;
        stream = std::move(reconnected_);
        output_ = std::move(stream);
    }
    if (reconnect_thread_.joinable()) reconnect_thread_.join();
    *rate = output_rate_;
    has_device_ = true;
    std::fprintf(stderr, "varrow: the sound server is back\n");
    if (on_device_) on_device_(true);
}

void ACSoundPlayer::StartReconnecting() {
    if (reconnect_thread_.joinable()) return;
    reconnect_stop_ = false;
    reconnect_thread_ = std::thread(&ACSoundPlayer::ReconnectLoop, this);
}

void ACSoundPlayer::StopReconnecting() {
    reconnect_stop_ = true;
    reconnect_wake_.Set();
    if (reconnect_thread_.joinable()) reconnect_thread_.join();
    std::lock_guard lock(output_mutex_);
    reconnected_.reset();
}

// Tries to open a stream every kReconnectEveryMs without holding up the
// output thread, which keeps the pace meanwhile; ends with the first one.
void ACSoundPlayer::ReconnectLoop() {
    while (!reconnect_stop_) {
        reconnect_wake_.Wait(kReconnectEveryMs);
        if (reconnect_stop_) return;
        std::unique_ptr<AudioOutput> stream = make_output_();
        if (auto* pulse = dynamic_cast<PulseAudioOutput*>(stream.get())) pulse->SetAutospawn(false);
        const int rate = PlaybackRate();
        if (!stream || !stream->Open(channels_, rate, bits_)) continue;
        std::lock_guard lock(output_mutex_);
        output_rate_ = rate;
        reconnected_ = std::move(stream);
        return;
    }
}

int64_t ACSoundPlayer::BytesToMs(int64_t bytes) const {
    const int64_t per_second = int64_t(std::max(1, bits_ / 8)) * std::max(1, rate_.load());
    return bytes * 1000 / per_second;
}

int ACSoundPlayer::PlaybackRate() const {
    return std::max(1, int(int64_t(rate_) * speed_ / kNormalSpeed));
}

// --- decoding thread ---------------------------------------------------------

void ACSoundPlayer::DecodeLoop() {
    std::vector<uint8_t> packet(kPacketBytes);
    last_codec_ = kFileCodecAdpcmMs;
    int64_t last_packet_ms = SteadyNowMs();
    while (!decode_stop_) {
        if (flush_request_) HandleFlushRequest();
        int length = 0;
        int32_t codec = 0;
        int64_t timestamp = 0;
        if (!TakePacket(packet, &length, &codec, &timestamp)) {
            if (SteadyNowMs() - last_packet_ms > kClockGapMs) audio_clock_ = 0;
            decode_wake_.Wait(kDecodeWaitMs);
            continue;
        }
        last_packet_ms = SteadyNowMs();
        if (timestamp == kMarkerNewRecording || timestamp == kMarkerLeave) {
            EndSoundRun();
            continue;
        }
        FollowCodec(codec);
        if (!PrepareDecoder(codec)) continue;
        int bytes = 0;
        const uint8_t* pcm = decoder_->Decode(codec, packet.data(), length, &bytes, 0, 0, nullptr);
        if (pcm && bytes > 0) StoreChunk(pcm, bytes, timestamp);
    }
    if (flush_request_) HandleFlushRequest();  // a flush that came with the stop
}

void ACSoundPlayer::HandleFlushRequest() {
    flush_request_ = false;
    EndSoundRun();
    {
        ACObjectLock lock(ring_);
        ring_.Reset();
    }
    flush_ack_.Set();
}

bool ACSoundPlayer::TakePacket(std::vector<uint8_t>& buffer, int* length, int32_t* codec,
                               int64_t* timestamp) {
    ACObjectLock lock(queue_);
    uint32_t codec_id = 0;
    int32_t n = static_cast<int32_t>(buffer.size());
    if (!queue_.GetPacket(&codec_id, timestamp, nullptr, nullptr, nullptr, buffer.data(), &n))
        return false;
    *length = n;
    *codec = static_cast<int32_t>(codec_id);
    return true;
}

// Flash ADPCM plays at 11025 Hz, everything else at the recorder's 8000 Hz
// (the generic decoder converts to it).
void ACSoundPlayer::FollowCodec(int32_t codec) {
    if (codec != last_codec_ &&
        (codec == kFileCodecAdpcmSwf || last_codec_ == kFileCodecAdpcmSwf)) {
        if (codec == kFileCodecAdpcmSwf)
            rate_ = kFlashRate;
        else if (codec != kFileCodecNone)
            rate_ = kRecorderRate;
        EndSoundRun();  // the run's length is counted at one rate
    }
    last_codec_ = codec;
}

bool ACSoundPlayer::PrepareDecoder(int32_t codec) {
    if (decoder_ && decoder_codec_ != codec) {
        decoder_.reset();
        decoder_codec_ = 0;
    }
    if (!decoder_) {
        decoder_ = NewAudioDecoder(codec);  // null for markers and unknown codecs
        if (decoder_) decoder_codec_ = codec;
    }
    return decoder_ != nullptr;
}

void ACSoundPlayer::StoreChunk(const uint8_t* pcm, int bytes, int64_t timestamp) {
    if (uint32_t(bytes) > ACSoundBuffer::kCapacity) return;  // could never fit
    for (;;) {
        {
            ACObjectLock lock(ring_);
            if (ring_.Write(pcm, uint32_t(bytes))) break;
        }
        // A stop or a flush gives the chunk up, so neither waits for the ring to drain.
        if (decode_stop_ || flush_request_) return;
        decode_wake_.Wait(kDecodeWaitMs);
    }
    if (!ContinuesRun(timestamp)) {
        run_start_ = timestamp;
        run_bytes_ = 0;
    }
    chunk_start_ = run_start_ + BytesToMs(run_bytes_);
    run_bytes_ += bytes;
    run_end_ = run_start_ + BytesToMs(run_bytes_);
    audio_clock_ = run_end_ == 0 ? 1 : run_end_;  // 0 would read as "no audio clock"
}

// Sound packets carry the video time at which they were read, which lags
// their sound by up to a picture. A chunk stamped within the span of the one
// before it continues that sound, so the clock counts on from the start of
// the run by the samples stored: the sound heard then never seems to lie
// before the run's start, and the clock does not jitter with the pictures.
bool ACSoundPlayer::ContinuesRun(int64_t timestamp) const {
    return run_start_ >= 0 && timestamp >= chunk_start_ && timestamp < run_end_;
}

void ACSoundPlayer::EndSoundRun() {
    run_start_ = -1;
}

// --- output thread -----------------------------------------------------------

void ACSoundPlayer::OutputLoop() {
    int rate = output_rate_;
    const int frame = std::max(1, channels_ * bits_ / 8);
    std::vector<uint8_t> chunk;
    while (!output_stop_) {
        TakeReconnectedOutput(&rate);
        if (PlaybackRate() != rate) {
            rate = PlaybackRate();
            output_->SetRate(rate);
            output_rate_ = rate;
        }
        const size_t size =
            std::max<size_t>(frame, size_t(rate) * frame * kChunkMs / 1000 / frame * frame);
        if (output_stop_) break;  // seen after a rate change that Stop did not interrupt
        chunk.assign(size, silence_);
        if (!paused_) {
            {
                ACObjectLock lock(ring_);
                ring_.Read(chunk.data(), uint32_t(size));
            }
            decode_wake_.Set();  // room in the ring
        }
        if (!output_->Write(chunk.data(), size)) FallBackToSilence(rate);
        output_latency_ms_ = output_->LatencyMs();
        ++output_chunks_;
    }
    output_->Discard();
}
