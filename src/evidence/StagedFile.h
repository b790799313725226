#pragma once

#include <string>
#include <string_view>

// A file written under a hidden temporary name beside its destination
// (".NAME.PID-N.part") and moved into place only by Commit, so that readers
// never see a partial file and a failure leaves nothing behind. A staged
// file that is not committed is removed with the object.
class StagedFile {
  public:
    enum class Replace { kNever, kAllowed };

    explicit StagedFile(std::string path, Replace replace = Replace::kNever);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile(StagedFile&& other) noexcept;

    // Creates the temporary file and writes the bytes; false with `error`
    // naming the file and the cause.
    bool Write(std::string_view bytes, std::string* error);
    // Flushes the data to the disk and moves the file into place. With
    // Replace::kNever an existing file at the destination fails the commit
    // (and is left untouched).
    bool Commit(std::string* error);
    // Removes the temporary file.
    void Discard();

    const std::string& Path() const { return path_; }
    const std::string& TempPath() const { return temp_; }

  private:
    std::string path_;
    Replace replace_;
    std::string temp_;
    int fd_ = -1;
};

// Writes a whole file through a StagedFile.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         StagedFile::Replace replace, std::string* error);

// Moves `from` to `to` on one file system, failing with EEXIST instead of
// replacing an existing `to`. 0 or an errno value.
int RenameNoReplace(const std::string& from, const std::string& to);

// Flushes a folder's entries (after a rename into it).
void SyncFolder(const std::string& folder);
