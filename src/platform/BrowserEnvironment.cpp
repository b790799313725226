/*
 * Builds Chromium's flag list from what the environment already holds plus fixed additions, and
 * writes it back to the environment. An added flag that was already given is not repeated, so a
 * second run leaves the list as it is.
 */
#include "platform/BrowserEnvironment.h"

#include <QList>

#include <unistd.h>

namespace {

const char* const kQuietFlags[] = {
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-domain-reliability",
    "--disable-sync",
    "--disable-breakpad",
    "--no-pings",
};

}  // namespace

QByteArray BrowserFlags(bool running_as_root, const QByteArray& existing_flags) {
    QList<QByteArray> flags = existing_flags.simplified().split(' ');
    // Splitting an empty string yields one empty entry.
    flags.removeAll(QByteArray());
    auto add = [&flags](const QByteArray& flag) {
        if (!flags.contains(flag)) flags.append(flag);
    };
    for (const char* flag : kQuietFlags) add(flag);
    if (running_as_root) add("--no-sandbox");
    return flags.join(' ');
}

void PrepareBrowserEnvironment() {
    bool root = geteuid() == 0;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            BrowserFlags(root, qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    if (root) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
