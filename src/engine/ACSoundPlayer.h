#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/ACAudioClock.h"
#include "engine/ACDecoder.h"
#include "engine/ACMediaList.h"
#include "engine/ACSoundBuffer.h"
#include "platform/Event.h"

class AudioOutput;
class ReaderRunEvents;

// Plays the sound of the selected channel. The reader pushes audio packets
// (PushAudio) into a packet queue; the decoding thread decodes them into the
// PCM ring and keeps the audio clock; the output thread streams the ring to
// the sound device, playing silence while the ring is empty or the player is
// paused, so playback never stops between recordings. Without a sound server
// (none at the start, or it died or stopped answering) the output is paced by
// sleeps and the player goes on silently, looking for the server again every
// second; when it answers, sound plays again.
class ACSoundPlayer : public ACAudioClock {
  public:
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
    // Told when the sound device goes away (false) and when it is back
    // (true); called on the player's output or reconnection thread.
    using DeviceListener = std::function<void(bool available)>;
    // How often the player looks for a sound server while it has none.
    static constexpr int kReconnectEveryMs = 1000;

    static constexpr int kNormalSpeed = 16;

    // run_events: the readers' run events (PushAudio stores only while one is
    // set). output: makes the sound device's stream (default: PulseAudio).
    explicit ACSoundPlayer(ReaderRunEvents* run_events, OutputFactory output = {});
    ~ACSoundPlayer() override;
    ACSoundPlayer(const ACSoundPlayer&) = delete;
    ACSoundPlayer& operator=(const ACSoundPlayer&) = delete;

    // Stops and releases any previous output first. Always 1: without a sound
    // device the player plays into a paced null output and says so once on
    // standard error.
    int Open(int channels, int rate, int bits);
    void Start();
    void Stop();
    // 1 without storing while a thread is not running or no reader runs;
    // otherwise the queue's answer (0 = full, retry). Markers: codec 0, data null.
    int PushAudio(int slot, int32_t codec_id, int64_t timestamp, const uint8_t* data, int length);
    // Discards queued packets and the PCM ring; returns once the decoding
    // thread has acknowledged (at most 2000 ms).
    void EmptyAudio();

    void Pause(int pause) override;
    void SetSpeed(int speed) override;
    int64_t GetAudioClock() override;

    // Waits until the output thread's writes go through at the device's pace
    // (the device has started); false when that took longer than timeout_ms
    // or the player is not running.
    bool WaitForOutput(int timeout_ms) const;

    bool IsRunning() const { return running_; }
    int SampleRate() const { return rate_; }
    // The codec the current decoder serves; 0 when there is none.
    int32_t DecoderCodec() const { return decoder_codec_; }
    bool HasSoundDevice() const { return has_device_; }
    // Set before Start.
    void SetDeviceListener(DeviceListener listener) { on_device_ = std::move(listener); }

  private:
    // Decoding thread.
    void DecodeLoop();
    void HandleFlushRequest();
    bool TakePacket(std::vector<uint8_t>& buffer, int* length, int32_t* codec, int64_t* timestamp);
    void FollowCodec(int32_t codec);
    bool PrepareDecoder(int32_t codec);
    void StoreChunk(const uint8_t* pcm, int bytes, int64_t timestamp);
    bool ContinuesRun(int64_t timestamp) const;
    void EndSoundRun();
    // Whole milliseconds of sound in bytes of PCM at the current rate.
    int64_t BytesToMs(int64_t bytes) const;
    // Output thread.
    void OutputLoop();
    void FallBackToSilence(int rate);
    void TakeReconnectedOutput(int* rate);
    int PlaybackRate() const;
    // Reconnection thread.
    void StartReconnecting();
    void StopReconnecting();
    void ReconnectLoop();

    ReaderRunEvents* run_events_;
    OutputFactory make_output_;
    // Used by the output thread while running. Replaced by Open while
    // stopped, or by the output thread under output_mutex_ when the server
    // goes away; Stop holds output_mutex_ to interrupt it.
    std::unique_ptr<AudioOutput> output_;
    std::mutex output_mutex_;  // also guards reconnected_
    std::atomic<bool> has_device_{false};
    DeviceListener on_device_;
    // A stream to the server that came back, made by the reconnection thread
    // and taken by the output thread.
    std::unique_ptr<AudioOutput> reconnected_;
    // Started by Start before the output thread runs, then touched by the
    // output thread only, and by Stop once that has ended.
    std::thread reconnect_thread_;
    std::atomic<bool> reconnect_stop_{false};  // set by Stop
    Event reconnect_wake_{Event::Reset::Auto};
    int output_rate_ = 8000;  // the stream's rate; the output thread's while running

    int channels_ = 1;
    std::atomic<int> rate_{8000};  // written by Open and the decoding thread
    int bits_ = 16;
    uint8_t silence_ = 0;
    std::atomic<int64_t> audio_clock_{0};   // ms; 0 = none; written by the decoding thread
    std::atomic<int> output_latency_ms_{0};  // the device's delay; written by the output thread
    std::atomic<int> speed_{kNormalSpeed};  // written by the clock thread

    ACSoundBuffer ring_;  // its object lock: decoding, output and clock threads
    ACMediaList queue_;   // its object lock: reader and decoding threads

    std::thread output_thread_;
    std::atomic<bool> output_stop_{false};  // set by Stop
    std::atomic<bool> running_{false};
    std::atomic<int64_t> output_chunks_{0};  // written since Start; by the output thread
    std::thread decode_thread_;
    std::atomic<bool> decode_stop_{false};  // set by Stop
    std::atomic<bool> decoding_{false};
    std::unique_ptr<ACDecoder> decoder_;  // decoding thread only
    std::atomic<int32_t> decoder_codec_{0};
    int32_t last_codec_ = 0;  // decoding thread only
    // The sound stored since the last flush, marker or stamp jump: its start
    // (-1: none), bytes, end and the start of its last chunk, all in ms but
    // the bytes; decoding thread only.
    int64_t run_start_ = -1;
    int64_t run_bytes_ = 0;
    int64_t run_end_ = 0;
    int64_t chunk_start_ = 0;
    std::atomic<bool> flush_request_{false};  // set by EmptyAudio, cleared by the decoding thread
    Event flush_ack_{Event::Reset::Auto};
    // Wakes the decoding thread: a packet, room in the ring, a flush, the stop.
    Event decode_wake_{Event::Reset::Auto};
    // One flush at a time: the owner's thread and a reader thread may both
    // flush, and each waits for its own acknowledgement.
    std::mutex flush_mutex_;
    std::atomic<bool> paused_{false};  // written by the clock thread
};
