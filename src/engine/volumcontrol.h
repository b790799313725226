#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Mixer.h"

class MessageTarget;

// Destination line types the main window asks for.
constexpr int kMixerLineSpeakers = 4;
constexpr int kMixerLineHeadphones = 5;
constexpr uint32_t kMixerControlVolume = 0x50030001;
constexpr uint32_t kMixerControlMute = 0x20010002;

// The volume slider's scale: position p sets both channels to p x 512; a
// mixer volume v moves the slider to (v + 1) / 512.
constexpr int kVolumeSliderStep = 512;
inline int SliderToVolume(int position) {
    return position * kVolumeSliderStep;
}
inline int VolumeToSlider(int left, int right) {
    return ((left > right ? left : right) + 1) / kVolumeSliderStep;
}

using MixerFactory = std::function<std::unique_ptr<Mixer>()>;

// Volume of the output line (the default sound device).
class volumcontrol {
  public:
    explicit volumcontrol(MixerFactory mixer = {});
    ~volumcontrol();
    volumcontrol(const volumcontrol&) = delete;
    volumcontrol& operator=(const volumcontrol&) = delete;

    // Opens the volume control of the destination line; changes are posted
    // to owner as mainmsg::kMixerChange. False when there is none; then
    // NoDevice() tells whether there is no sound device at all.
    bool Open(MessageTarget* owner, int destination_line_type, int source_line_type = -1,
              uint32_t control_type = kMixerControlVolume);
    bool GetVolume(int* left, int* right);
    bool SetVolume(int left, int right);
    int GetMinimum() const { return 0; }
    int GetMaximum() const { return Mixer::kMaxVolume; }
    void Close();
    bool NoDevice() const { return no_device_; }

  private:
    MixerFactory make_mixer_;
    std::unique_ptr<Mixer> mixer_;
    bool no_device_ = false;
};

// Mute of the output line.
class mutecontrol {
  public:
    static constexpr uint32_t kNoValue = 0xFFFFFFFF;

    explicit mutecontrol(MixerFactory mixer = {});
    ~mutecontrol();
    mutecontrol(const mutecontrol&) = delete;
    mutecontrol& operator=(const mutecontrol&) = delete;

    // 0 or more on success; negative when the line has no mute control.
    int Open(MessageTarget* owner, int destination_line_type, int source_line_type = -1);
    bool SetMute(uint32_t value);
    // 1 muted, 0 not, kNoValue when unknown.
    uint32_t GetMute();
    void Close();

  private:
    MixerFactory make_mixer_;
    std::unique_ptr<Mixer> mixer_;
};
