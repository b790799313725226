// Settings and language files: any bytes must read without a crash, and a
// value written into them must read back while the other keys keep theirs.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include <QTemporaryDir>

#include "app/Settings.h"
#include "platform/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath("fuzz.ini");
    {
        std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    Profile profile(path);
    auto language = profile.Read("Setting", "Language");
    auto other = profile.Read("String", "IDS_TIPS_CLOSE");
    ParseLeadingInt(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));

    if (!profile.Write("Lumenfield", "MapType", "3")) return 0;
    if (profile.Read("Lumenfield", "MapType") != QString("3")) std::abort();
    // Names differ, so the other keys keep their values.
    if (profile.Read("Setting", "Language") != language) std::abort();
    if (profile.Read("String", "IDS_TIPS_CLOSE") != other) std::abort();
    return 0;
}
