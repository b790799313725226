// What the window's changes of a setting cost its thread: the setting is in
// the file at once, and no call waits for the disk.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>
#include <QAction>
#include <QPushButton>
#include <QTest>

#include "UiTestSupport.h"
#include "app/AppContext.h"
#include "app/widgets/LanguageMenu.h"
#include "fixtures/MainWindowSupport.h"
#include "fixtures/TestSupport.h"
#include "platform/RecordingShell.h"
#include "ui/COrvexDlg.h"
#include "ui/PlaybackControls.h"

namespace {

// Calls of fsync and fdatasync made on the process's main thread (the
// window's), counted by the definitions below, which stand in for the C
// library's in this program and in the libraries it loads.
std::atomic<int> main_thread_syncs{0};

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void CountSync() {
    if (::syscall(SYS_gettid) == ::getpid()) ++main_thread_syncs;
}

}  // namespace

extern "C" int fsync(int fd) {
    CountSync();
    static const auto real = Real<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    CountSync();
    static const auto real = Real<int (*)(int)>("fdatasync");
    return real(fd);
}

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// A layout button, a language from the menu and an opened folder each
// store their setting in setting.ini before the next event, and none of them
// syncs a file on the window's thread (on a busy disk that wait held the
// window for up to a second per setting).
TEST(SettingsWrite, WindowChangesReachTheFileWithoutWaitingForTheDisk) {
    testsupport::MainWindowHost host;
    const TempDir& dir = host.dir;
    fs::copy_file(testsupport::SourceDir() / "resources/Language/language_french.ini",
                  dir / "Language/language_french.ini");
    COrvexDlg& dlg = host.Open();
    QTest::qWait(50);
    const fs::path settings = dir / "setting.ini";
    const fs::path folder = dir / "disk";
    fs::create_directories(folder);

    const int before = main_thread_syncs;
    QTest::mouseClick(dlg.Controls()->Button(ctl::kFour), Qt::LeftButton);
    EXPECT_NE(testsupport::ReadFile(settings).find("ScreenNum=4"), std::string::npos);

    auto* menu = dlg.findChild<LanguageMenu*>();
    menu->Rebuild();
    QAction* french = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "French") french = action;
    ASSERT_NE(french, nullptr);
    french->trigger();
    EXPECT_NE(testsupport::ReadFile(settings).find("Language=French"), std::string::npos);

    dlg.OpenFolderPath(Q(folder));
    EXPECT_NE(testsupport::ReadFile(settings).find("FolderName=" + folder.string()),
              std::string::npos);
    EXPECT_EQ(main_thread_syncs - before, 0) << "a disk sync ran on the window's thread";

    // Only the settings file itself is left in the program folder: no
    // temporary file of a write stays behind.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.is_regular_file()) {
            EXPECT_TRUE(entry.path().extension() == ".ini") << entry.path();
        }
    }
    dlg.Command(ctl::kClose);
}

}  // namespace
