#pragma once

#include <optional>

#include <QString>

// An ini file of "[section]" lines and "key=value" lines below them, looked
// at on every call and written to at once: a read checks the file (its size
// and modification time) and parses it again only when it changed since it
// was last parsed, so values another program writes are seen at the next
// read, and a large file costs one parse, not one per key.
// Section and key names match without regard to case. Files are UTF-8; a
// UTF-8 or UTF-16LE byte-order mark is honoured. Lines that do not parse
// (no "=", keys before any section, stray bytes) are ignored when reading and
// kept byte for byte when writing. Writes replace the file atomically
// (temporary file and rename), so a failed write leaves the old file whole;
// they do not wait for the disk (see ReplaceFile in Profile.cpp).
// Calls from several threads are serialised.
class Profile {
  public:
    explicit Profile(QString path);

    const QString& Path() const { return path_; }

    // The value of the key, trimmed; nullopt when the file, the section or
    // the key is missing.
    std::optional<QString> Read(const QString& section, const QString& key) const;

    // Replaces the key's line or appends it to its section, creating the
    // section and the file as needed. False when the file cannot be written
    // or when a name or the value cannot be held by one line (line breaks,
    // "=" in a key, "]" in a section name, empty names).
    bool Write(const QString& section, const QString& key, const QString& value) const;

    // Files larger than this are treated as unreadable.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

  private:
    QString path_;
};
