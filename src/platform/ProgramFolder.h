#pragma once

#include <QString>

// The folder the program keeps "setting.ini", "temp.ini" and "Language/" in:
// the executable's folder when files can be created there (a portable
// install), otherwise the user's configuration folder. Both end with '/'.
QString ResolveProgramFolder(const QString& executable_folder);

// $XDG_CONFIG_HOME/varrow/, or ~/.config/varrow/ when the variable is unset
// or not absolute.
QString UserConfigFolder();

// True when a file can be created in the folder. Tries it, because
// permission bits say nothing when running as root.
bool CanCreateFilesIn(const QString& folder);

// The folder with a trailing '/'.
QString WithTrailingSlash(const QString& folder);
