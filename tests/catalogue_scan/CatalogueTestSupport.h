#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "catalogue/RecordingCatalogue.h"

namespace cataloguetest {

// Answers probes from a table keyed by file name; files not in it are unreadable.
class TableProber : public RecordingProber {
  public:
    void Set(const std::string& file_name, const ProbedRecording& probed);
    bool Probe(RecordingContainer container, const std::string& path,
               ProbedRecording* out) override;
    int Calls() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, ProbedRecording> table_;
    int calls_ = 0;
};

// Delivers the scan's messages straight to a catalogue on the scan thread, in
// the order they are sent or posted.
class DirectTarget : public MessageTarget {
  public:
    RecordingCatalogue* catalogue = nullptr;
    bool Post(uint32_t msg, WParam wparam, LParam lparam) override;
    MessageResult Send(uint32_t msg, WParam wparam, LParam lparam) override;
};

// An empty file (and its folders).
void Touch(const std::filesystem::path& path, size_t size = 0);

// A record as the scan would build it for the name, before the list sees it.
std::unique_ptr<ScanRecord> Record(const std::string& path, int64_t duration = 0);

}  // namespace cataloguetest
