/*
 * Packs a set of save options into one integer and back, and builds a file name for each chosen
 * channel.
 */
#include "sensor/SaveChoice.h"

#include <cstdio>

int SaveChoice::Encode() const {
    // Bit 0 is remember, bit 1 selected_window, and the channels start at bit 2: remember with the
    // first two channels and sidecars gives 1 + 4 + 8 = 13. kNoSidecarsBit must lie outside these
    // bits.
    int value = (remember ? 1 : 0) | (selected_window ? 2 : 0);
    for (int i = 0; i < kChannels; ++i)
        if (channels[i]) value |= 1 << (i + 2);
    // Stored inverted, so a value of 0 decodes with sidecars on.
    if (!sidecars) value |= kNoSidecarsBit;
    return value;
}

SaveChoice SaveChoice::Decode(int value) {
    SaveChoice choice;
    choice.remember = value & 1;
    choice.selected_window = value & 2;
    for (int i = 0; i < kChannels; ++i) choice.channels[i] = value & (1 << (i + 2));
    choice.sidecars = !(value & kNoSidecarsBit);
    return choice;
}

SaveChoice SaveChoice::Initial(int stored) {
    SaveChoice choice = Decode(stored);
    // selected_window and sidecars are kept even so. A stored 4 loses its first channel, a stored
    // 5 keeps it.
    if (!choice.remember) choice.channels.fill(false);
    return choice;
}

bool SaveChoice::AnyChannel() const {
    for (bool on : channels)
        if (on) return true;
    return false;
}

std::vector<int> SaveChoice::ChosenChannels() const {
    std::vector<int> out;
    for (int i = 0; i < kChannels; ++i)
        if (channels[i]) out.push_back(i + 1);
    return out;
}

std::vector<std::string> SaveFileNames(const SaveChoice& choice, const std::string& name_start,
                                       const std::string& name_end) {
    std::vector<std::string> names;
    for (int channel : choice.ChosenChannels()) {
        char number[8];
        // Channel 3 becomes 03.
        std::snprintf(number, sizeof number, "%02d", channel);
        names.push_back(name_start + number + name_end);
    }
    return names;
}

std::string SaveNameField(const SaveChoice& choice, const std::string& name_start,
                          const std::string& name_end) {
    std::vector<std::string> names = SaveFileNames(choice, name_start, name_end);
    // A single name goes in bare. Several are each put in quotes with a space after them, the last
    // one included, and no chosen channel gives an empty field.
    if (names.size() == 1) return names.front();
    std::string field;
    for (const std::string& name : names) field += "\"" + name + "\" ";
    return field;
}
