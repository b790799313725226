/*
 * Stands in for the file probes and the message delivery of a catalogue scan, and makes the files
 * and records that tests feed it. Probe answers come from a table, and a message is handled inside
 * the call that delivers it, so no message loop is needed.
 */
#include "CatalogueTestSupport.h"

#include "fixtures/TestSupport.h"

namespace cataloguetest {

void TableProber::Set(const std::string& file_name, const ProbedRecording& probed) {
    std::lock_guard<std::mutex> lock(mutex_);
    table_[file_name] = probed;
}

bool TableProber::Probe(RecordingContainer container, const std::string& path,
                        ProbedRecording* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the lookup, so a probe of an unknown file counts too.
    ++calls_;
    auto it = table_.find(std::filesystem::path(path).filename().string());
    if (it == table_.end()) return false;
    *out = it->second;
    return true;
}

int TableProber::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

bool DirectTarget::Post(uint32_t msg, WParam wparam, LParam lparam) {
    catalogue->HandleMessage(msg, wparam, lparam);
    return true;
}

MessageResult DirectTarget::Send(uint32_t msg, WParam wparam, LParam lparam) {
    return catalogue->HandleMessage(msg, wparam, lparam);
}

void Touch(const std::filesystem::path& path, size_t size) {
    std::filesystem::create_directories(path.parent_path());
    testsupport::WriteFile(path, std::string(size, 'x'));
}

std::unique_ptr<ScanRecord> Record(const std::string& path, int64_t duration) {
    ScanRequest request;
    request.ApplyPlainOpenDefaults(2000000000);
    TableProber none;
    // The walk is never run; it just turns the name into a record, so the file need not exist.
    FolderWalk walk(request, none, [](std::unique_ptr<ScanRecord>) {});
    auto record = walk.RecordFor(path);
    if (record && duration) record->duration = duration;
    return record;
}

}  // namespace cataloguetest
