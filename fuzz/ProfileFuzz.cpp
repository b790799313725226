// Settings and language files: any bytes read without a crash, and a value
// written into them reads back while the other keys keep theirs.
#include <cstdlib>
#include <fstream>

#include <QTemporaryDir>

#include "FuzzTargets.h"
#include "app/Settings.h"
#include "platform/Profile.h"

int FuzzProfile(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath("fuzz.ini");
    {
        std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    Profile profile(path);
    auto language = profile.Read("Setting", "Language");
    auto text = profile.Read("String", "IDS_TIPS_CLOSE");
    ParseLeadingInt(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));

    if (!profile.Write("Lumenfield", "MapType", "3")) return 0;
    if (profile.Read("Lumenfield", "MapType") != QString("3")) std::abort();
    if (profile.Read("Setting", "Language") != language) std::abort();
    if (profile.Read("String", "IDS_TIPS_CLOSE") != text) std::abort();
    return 0;
}
