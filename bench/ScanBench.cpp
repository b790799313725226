// Folder scans as the player runs them (walk, names, probes, list insertion),
// and the trees they are measured on.
//   varrow-bench-scan make-long DIR N   N long-named AVI files (no probes) in day folders
//   varrow-bench-scan make-kvr DIR N    N short-named KVR files (probed), links of one recording
//   varrow-bench-scan scan DIR          one JSON line: rows, seconds, probes, bytes read
//   varrow-bench-scan find DIR          `find DIR -type f -printf '%s\n'` in the same
//                                       form: its wall time and CPU time
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/RecordingCatalogue.h"
#include "fixture/KvrRecording.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFilesPerDay = 500;

// Delivers the scan's messages to the catalogue on the scan thread.
class DirectWindow : public MessageTarget {
  public:
    RecordingCatalogue* catalogue = nullptr;
    bool Post(uint32_t msg, WParam w, LParam l) override {
        catalogue->HandleMessage(msg, w, l);
        return true;
    }
    MessageResult Send(uint32_t msg, WParam w, LParam l) override {
        return catalogue->HandleMessage(msg, w, l);
    }
};

// Counts probes on their way to the readers.
class CountingProber : public RecordingProber {
  public:
    int probes = 0;
    bool Probe(RecordingContainer container, const std::string& path,
               ProbedRecording* out) override {
        ++probes;
        return ContainerProber().Probe(container, path, out);
    }
};

// Bytes this process has read through read() so far.
long long ReadBytes() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

std::string Stamp(int index, const char* pattern) {
    const int day = index / kFilesPerDay;
    const int second = (index % kFilesPerDay) * 120;
    char name[128];
    std::snprintf(name, sizeof name, pattern, 1 + day % 28, second / 3600, second / 60 % 60,
                  second % 60, index % 4 + 1);
    return name;
}

int MakeLong(const fs::path& dir, int count) {
    for (int i = 0; i < count; ++i) {
        const fs::path day = dir / Stamp(i, "201503%02d");
        fs::create_directories(day);
        std::ofstream(day / Stamp(i,
                                  "201503%02d%02d%02d%02d_NM_0120_0000_0000_0000_00_00000000_"
                                  "CAR123_%02d.avi"));
    }
    return 0;
}

int MakeKvr(const fs::path& dir, int count) {
    fixture::RecordingSpec recording;
    recording.channels = 4;
    recording.seconds = 10;
    const fs::path source_root = dir / "source";
    fixture::WrittenRecording written;
    std::string error;
    if (!fixture::WriteKvrRecording(source_root, recording, &written, &error)) {
        std::fprintf(stderr, "varrow-bench-scan: %s\n", error.c_str());
        return 1;
    }
    const fs::path source = written.files.at(0);
    const fs::path tree = dir / "tree";
    for (int i = 0; i < count; ++i) {
        const fs::path day = tree / Stamp(i, "201503%02d");
        fs::create_directories(day);
        fs::create_hard_link(source, day / Stamp(i, "201503%02d%02d%02d%02d_0000.kvr"));
    }
    std::printf("{\"source\":\"%s\",\"bytes\":%ju}\n", source.c_str(), fs::file_size(source));
    return 0;
}

// User and system CPU seconds of the whole process so far.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int Scan(const std::string& dir) {
    CountingProber prober;
    DirectWindow window;
    RecordingCatalogue catalogue(&window, prober);
    window.catalogue = &catalogue;
    const long long read_before = ReadBytes();
    const double cpu_before = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const std::string message = catalogue.OpenFolder(dir);
    catalogue.Scanner().Wait();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu_seconds = CpuSeconds() - cpu_before;
    const long long read = ReadBytes() - read_before;
    if (!message.empty()) {
        std::fprintf(stderr, "varrow-bench-scan: %s\n", message.c_str());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "{\"rows\":%d,\"seconds\":%.4f,\"cpu_seconds\":%.4f,\"probes\":%d,\"read_bytes\":%lld,"
        "\"read_bytes_per_probe\":%lld,\"peak_rss_kib\":%ld}\n",
        catalogue.Model().Count(), seconds, cpu_seconds, prober.probes, read,
        prober.probes ? read / prober.probes : 0, usage.ru_maxrss);
    return 0;
}

// The peer: find listing every file with its size (it stats each file, as the
// scan must to learn the sizes), its output thrown away.
int Find(const std::string& dir) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execlp("find", "find", dir.c_str(), "-type", "f", "-printf", "%s\n",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("{\"seconds\":%.4f,\"cpu_seconds\":%.4f,\"status\":%d}\n", seconds, cpu, status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make-long" && argc == 4) return MakeLong(argv[2], std::stoi(argv[3]));
    if (command == "make-kvr" && argc == 4) return MakeKvr(argv[2], std::stoi(argv[3]));
    if (command == "scan" && argc == 3) return Scan(argv[2]);
    if (command == "find" && argc == 3) return Find(argv[2]);
    std::fprintf(
        stderr,
        "usage: varrow-bench-scan make-long DIR N | make-kvr DIR N | scan DIR | find DIR\n");
    return 1;
}
