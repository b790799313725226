#pragma once

#include <array>
#include <string>
#include <vector>

// The channel choice of the clip save dialog and the text of its read-only
// file-name field. Stored as one integer ("SaveParam"): bit 0 remember the
// choice, bit 1 the selected window only, bits 2 to 13 channels 1 to 12,
// bit 14 set when the evidence files (track sidecars, export record,
// SHA256SUMS) are left out, so that every stored value from before keeps
// them on.
struct SaveChoice {
    static constexpr int kChannels = 12;
    static constexpr int kNoSidecarsBit = 1 << 14;

    bool remember = false;
    bool selected_window = false;
    std::array<bool, kChannels> channels{};  // index = channel - 1
    bool sidecars = true;                    // kept whether or not the channels are remembered

    int Encode() const;
    static SaveChoice Decode(int value);
    // The boxes a dialog opens with: the stored choice when it asked to be
    // remembered, otherwise every channel unticked.
    static SaveChoice Initial(int stored);
    bool AnyChannel() const;
    std::vector<int> ChosenChannels() const;  // 1-based, ascending
};

// One ticked channel gives "<start><NN><end>"; several give "\"<start><NN><end>\" "
// per channel in channel order; none gives "".
std::string SaveNameField(const SaveChoice& choice, const std::string& name_start,
                          const std::string& name_end);
// File names in channel order, one per ticked channel.
std::vector<std::string> SaveFileNames(const SaveChoice& choice, const std::string& name_start,
                                       const std::string& name_end);
