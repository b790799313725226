#include "catalogue/RecordingProber.h"

namespace {

class ReaderProber : public RecordingProber {
public:
    bool Probe(RecordingContainer container, const std::string& path,
               ProbedRecording* out) override {
        return false;
    }
};

}  // namespace

RecordingProber& ContainerProber() {
    static ReaderProber prober;
    return prober;
}
