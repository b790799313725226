/*
 * Checks how the save dialog turns ticked channels into file names, and its choices into one
 * integer that can be stored and read back. The dialogs are never shown: the tests tick boxes and
 * call accept directly, and RecordingShell keeps the messages a user would have seen.
 */
#include <gtest/gtest.h>

#include <QCheckBox>

#include "platform/RecordingShell.h"
#include "sensor/widgets/CSaveVideoFileDlg.h"

TEST(CSaveVideoFileDlg, NameFieldFollowsTickedChannelsAndEmptyChoiceIsRefused) {
    RecordingShell shell;
    CSaveVideoFileDlg dialog(shell, "/tmp/clips", "20261230_101500_", ".avi", 0);
    EXPECT_EQ(dialog.NameField(), "");
    dialog.accept();
    // With no channel ticked, accept must report and return without finishing the dialog, so the
    // result stays at Rejected.
    EXPECT_EQ(shell.Messages(), std::vector<QString>{"Please select the channel(s)"});
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    dialog.ChannelBox(3)->setChecked(true);
    EXPECT_EQ(dialog.NameField(), "20261230_101500_03.avi");
    dialog.ChannelBox(1)->setChecked(true);
    // Channel 3 was ticked first, yet the names come in channel order. A single name stands bare;
    // several are each quoted and followed by a space, the last one too.
    EXPECT_EQ(dialog.NameField(), "\"20261230_101500_01.avi\" \"20261230_101500_03.avi\" ");
    ASSERT_EQ(dialog.FilePaths().size(), 2u);
    // The list holds ticked channels only, so index 1 is channel 3 here.
    EXPECT_EQ(dialog.FilePaths()[1], "/tmp/clips/20261230_101500_03.avi");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(CSaveVideoFileDlg, StoredChoiceRestoredOnlyWhenRemembered) {
    // Bit 0 is the remember flag and channel n sits at bit n + 1, so this is 1 + 8 = 9.
    int remembered = 1 | (1 << (2 + 1));  // remember, channel 2
    RecordingShell shell;
    CSaveVideoFileDlg restored(shell, "/tmp", "a_", ".avi", remembered);
    EXPECT_TRUE(restored.ChannelBox(2)->isChecked());
    EXPECT_EQ(restored.SaveParam(), remembered);

    // 9 without bit 0 is 8: the channel bit is still there but must be ignored.
    CSaveVideoFileDlg fresh(shell, "/tmp", "a_", ".avi", remembered & ~1);
    EXPECT_FALSE(fresh.ChannelBox(2)->isChecked());
    EXPECT_FALSE(fresh.RememberBox()->isChecked());
}

// The evidence files are on unless the stored choice left them out; the box
// is stored with the choice and kept even when the channels are not.
TEST(CSaveVideoFileDlg, EvidenceFilesBoxIsOnByDefaultAndRemembered) {
    RecordingShell shell;
    CSaveVideoFileDlg first(shell, "/tmp", "a_", ".avi", 0);
    ASSERT_NE(first.SidecarsBox(), nullptr);
    EXPECT_TRUE(first.SidecarsBox()->isChecked());
    EXPECT_TRUE(first.SidecarsBox()->text().contains("SHA256SUMS"));
    EXPECT_TRUE(first.Choice().sidecars);
    first.SidecarsBox()->setChecked(false);
    // A stored 0 means the box is on, so switching it off has to leave a mark in the value even
    // with no channel ticked.
    const int stored = first.SaveParam();
    EXPECT_FALSE(SaveChoice::Decode(stored).sidecars);

    CSaveVideoFileDlg next(shell, "/tmp", "a_", ".avi", stored);
    EXPECT_FALSE(next.SidecarsBox()->isChecked());
    next.SidecarsBox()->setChecked(true);
    EXPECT_TRUE(SaveChoice::Decode(next.SaveParam()).sidecars);
}
