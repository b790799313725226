/*
 * Controls the volume and the mute of the output line, each through a Mixer of its own. Open drops
 * the mixer held before, makes a new one with the factory and keeps it only on success, so a null
 * mixer_ means closed and the get and set calls then fail. Mixer changes reach the owner as posted
 * messages whose last argument tells volume from mute.
 */
#include "engine/volumcontrol.h"

#include "platform/WindowMessages.h"

namespace {

MixerFactory DefaultMixer(MixerFactory factory) {
    if (factory) return factory;
    return [] { return std::make_unique<PulseMixer>(); };
}

// The callback keeps the bare owner pointer, so the owner must outlive the open mixer. Without an
// owner the callback is empty.
Mixer::ChangeCallback PostTo(MessageTarget* owner, uint32_t control) {
    if (!owner) return {};
    return [owner, control] { owner->Post(mainmsg::kMixerChange, 0, control); };
}

bool KnownLine(int line_type) {
    return line_type == kMixerLineSpeakers || line_type == kMixerLineHeadphones;
}

}  // namespace

volumcontrol::volumcontrol(MixerFactory mixer) : make_mixer_(DefaultMixer(std::move(mixer))) {}

volumcontrol::~volumcontrol() {
    Close();
}

bool volumcontrol::Open(MessageTarget* owner, int destination_line_type, int source_line_type,
                        uint32_t control_type) {
    Close();
    // Stays false for a refused line or control type; only a mixer that cannot be made or opened
    // sets it.
    no_device_ = false;
    if (!KnownLine(destination_line_type) || control_type != kMixerControlVolume) return false;
    auto mixer = make_mixer_();
    if (!mixer || !mixer->Open(PostTo(owner, kMixerControlVolume))) {
        no_device_ = true;
        return false;
    }
    mixer_ = std::move(mixer);
    return true;
}

bool volumcontrol::GetVolume(int* left, int* right) {
    return mixer_ && mixer_->GetVolume(left, right);
}

bool volumcontrol::SetVolume(int left, int right) {
    return mixer_ && mixer_->SetVolume(left, right);
}

void volumcontrol::Close() {
    mixer_.reset();
}

mutecontrol::mutecontrol(MixerFactory mixer) : make_mixer_(DefaultMixer(std::move(mixer))) {}

mutecontrol::~mutecontrol() {
    Close();
}

int mutecontrol::Open(MessageTarget* owner, int destination_line_type, int source_line_type) {
    Close();
    if (!KnownLine(destination_line_type)) return -1;
    auto mixer = make_mixer_();
    // A mixer without a mute is turned down as well; the local pointer destroys it on return.
    if (!mixer || !mixer->Open(PostTo(owner, kMixerControlMute)) || !mixer->HasMute()) return -1;
    mixer_ = std::move(mixer);
    return 0;
}

bool mutecontrol::SetMute(uint32_t value) {
    return mixer_ && mixer_->SetMute(value != 0);
}

uint32_t mutecontrol::GetMute() {
    bool muted = false;
    if (!mixer_ || !mixer_->GetMute(&muted)) return kNoValue;
    return muted ? 1 : 0;
}

void mutecontrol::Close() {
    mixer_.reset();
}
