#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DamageCorpus.h"
#include "fixture/ChannelFileSets.h"
#include "fixture/KvrRecording.h"
#include "fixtures/TestSupport.h"

// Every reader of varrow-tool run over damaged copies of generated
// recordings: each run ends in time, with success or a one-line error, with
// no sanitizer report, and a forward read still delivers every packet that
// lies wholly before the damage. VARROW_DAMAGE_FULL=1 runs the large corpus;
// VARROW_DAMAGE_SEED changes the damage.
namespace {

using robustness::Container;
namespace fs = std::filesystem;

struct Source {
    std::string name;
    Container container;
    fs::path file;
};

bool FullRun() {
    const char* full = std::getenv("VARROW_DAMAGE_FULL");
    return full && std::string(full) == "1";
}

uint32_t Seed() {
    const char* seed = std::getenv("VARROW_DAMAGE_SEED");
    return seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 11;
}

fixture::RecordingSpec SmallSpec(int channels, const std::string& car) {
    fixture::RecordingSpec spec;
    spec.channels = channels;
    spec.seconds = 3;
    spec.video = {320, 240, 25, 25};
    spec.car = car;
    spec.batchFrames = 75;
    return spec;
}

using Writer = bool (*)(const fs::path&, const fixture::RecordingSpec&, fixture::WrittenRecording*,
                        std::string*);

fs::path Write(Writer write, const std::string& name, const fixture::RecordingSpec& spec) {
    const auto root = testsupport::FixtureCacheDir() / ("damage-" + name);
    const auto done = root / "done";
    fixture::WrittenRecording written;
    if (!fs::exists(done)) {
        std::string error;
        fs::remove_all(root);
        if (!write(root, spec, &written, &error)) throw std::runtime_error(error);
        testsupport::WriteFile(done, written.files.front());
    }
    return testsupport::ReadFile(done);
}

// Car texts at the longest a record or the metadata takes, and one beyond.
std::vector<Source> Sources(bool full) {
    std::vector<Source> s = {
        {"kvr", Container::Kvr,
         Write(fixture::WriteKvrRecording, "kvr", SmallSpec(2, "B-VR 2041"))},
        {"flv", Container::Flv,
         Write(fixture::WriteFlvRecording, "flv", SmallSpec(1, "B-VR 2041"))},
        {"avi", Container::Avi,
         Write(fixture::WriteAviRecording, "avi", SmallSpec(1, "B-VR 2041"))},
        {"kvr-car256", Container::Kvr,
         Write(fixture::WriteKvrRecording, "kvr-car256", SmallSpec(2, std::string(256, 'K')))},
    };
    if (full) {
        for (int n : {255, 65535}) {
            const std::string car(n, 'C');
            const std::string suffix = "-car" + std::to_string(n);
            s.push_back({"kvr" + suffix, Container::Kvr,
                         Write(fixture::WriteKvrRecording, "kvr" + suffix, SmallSpec(2, car))});
            s.push_back({"flv" + suffix, Container::Flv,
                         Write(fixture::WriteFlvRecording, "flv" + suffix, SmallSpec(1, car))});
            s.push_back({"avi" + suffix, Container::Avi,
                         Write(fixture::WriteAviRecording, "avi" + suffix, SmallSpec(1, car))});
        }
    }
    return s;
}

struct ToolRun {
    int status = 0;
    std::string out;
    std::string err;
};

std::string Quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

// One bounded run of varrow-tool; its outputs go to files beside the input.
// `wrapper` is put before the tool (a command that measures it).
ToolRun Tool(const std::string& args, const fs::path& file, const std::string& tag,
             const std::string& wrapper = "") {
    const auto out = file.string() + "." + tag + ".out";
    const auto err = file.string() + "." + tag + ".err";
    const std::string cmd = "timeout -k 5 60 " + wrapper +
                            Quote(testsupport::BuildDir() / "varrow-tool") + " " + args + " " +
                            Quote(file) + " >'" + out + "' 2>'" + err + "'";
    ToolRun run;
    run.status = testsupport::RunCommand(cmd);
    run.out = testsupport::ReadFile(out);
    run.err = testsupport::ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

std::string Fault(const ToolRun& run, const fs::path& file) {
    if (run.status == 124 || run.status == 137) return "did not end in time";
    if (run.status != 0 && run.status != 1) return "exit status " + std::to_string(run.status);
    for (const char* report : {"Sanitizer", "runtime error:"}) {
        if (run.err.find(report) != std::string::npos) return "sanitizer report: " + run.err;
    }
    // A refused file ends with one line naming it (the libraries may have
    // logged warnings before).
    if (run.status == 1 && run.err.find(file.string()) == std::string::npos) {
        return "error does not name the file: " + run.err;
    }
    return {};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int64_t Field(const std::string& line, const char* key) {
    const auto at = line.find(key);
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + std::strlen(key));
}

// The leading packets of the intact file that lie wholly before `offset`.
// KVR and AVI packet lines give the position and size of the data as stored;
// FLV lines give where the tag's unit starts (its data may be rewritten), so
// a tag ends where the next unit starts.
size_t IntactPackets(const std::vector<std::string>& packets, Container container, int64_t offset) {
    size_t n = 0;
    for (; n < packets.size(); ++n) {
        const int64_t end = container != Container::Flv
                                ? Field(packets[n], "\"pos\":") + Field(packets[n], "\"size\":")
                            : n + 1 < packets.size() ? Field(packets[n + 1], "\"pos\":")
                                                     : INT64_MAX;
        if (end > offset) break;
    }
    return n;
}

struct Command {
    const char* tag;
    const char* args;
};
constexpr Command kCommands[] = {
    {"probe", "probe"},           {"packets", "packets"}, {"reverse", "packets --reverse"},
    {"seek", "packets --seek 1"}, {"records", "records"}, {"play", "play --untimed"},
};

bool HasPlay() {
    return testsupport::RunCommand(Quote(testsupport::BuildDir() / "varrow-tool") +
                                   " play --help >/dev/null 2>&1") == 0;
}

class Checker {
  public:
    Checker(const fs::path& work, bool play) : work_(work), play_(play) {}

    void Check(const Source& source, const robustness::DamagedCopy& copy, size_t index,
               const std::vector<std::string>& original) {
        const auto ext = source.file.extension().string();
        const auto file = work_ / (source.name + "-" + std::to_string(index) + ext);
        testsupport::WriteFile(file, copy.bytes);
        bool failed = false;
        for (const auto& command : kCommands) {
            if (std::string(command.tag) == "play" && !play_) continue;
            const ToolRun run = Tool(command.args, file, command.tag);
            std::string fault = Fault(run, file);
            if (fault.empty() && std::string(command.tag) == "packets") {
                fault = MissingIntact(run, original, source.container, copy.intact_before);
            }
            if (!fault.empty()) {
                Report(source.name + " " + copy.label + ": " + command.args + ": " + fault);
                failed = true;
            }
        }
        if (failed) Keep(file, source.name + "-" + copy.label + ext);
        fs::remove(file);
    }

    std::vector<std::string> failures() const { return failures_; }

  private:
    static std::string MissingIntact(const ToolRun& run, const std::vector<std::string>& original,
                                     Container container, int64_t intact_before) {
        if (intact_before < 0) return {};
        const auto got = Lines(run.out);
        const size_t want = IntactPackets(original, container, intact_before);
        for (size_t i = 0; i < want; ++i) {
            if (i >= got.size()) {
                return "delivered " + std::to_string(got.size()) + " of the " +
                       std::to_string(want) + " packets before the damage";
            }
            if (got[i] != original[i]) return "packet " + std::to_string(i) + " differs: " + got[i];
        }
        return {};
    }

    void Report(const std::string& text) {
        std::lock_guard lock(mutex_);
        failures_.push_back(text);
    }

    void Keep(const fs::path& file, const std::string& name) {
        const auto kept = testsupport::BuildDir() / "damaged-failures";
        fs::create_directories(kept);
        std::error_code ec;
        fs::copy_file(file, kept / name, fs::copy_options::overwrite_existing, ec);
    }

    fs::path work_;
    bool play_;
    std::mutex mutex_;
    std::vector<std::string> failures_;
};

struct Job {
    const Source* source;
    robustness::DamagedCopy copy;
    size_t index;
    const std::vector<std::string>* original;
};

void RunJobs(std::vector<Job>& jobs, Checker& checker) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    const unsigned n = std::max(2u, std::min(8u, std::thread::hardware_concurrency() / 2));
    for (unsigned t = 0; t < n; ++t) {
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < jobs.size();) {
                checker.Check(*jobs[i].source, jobs[i].copy, jobs[i].index, *jobs[i].original);
            }
        });
    }
    for (auto& t : threads) t.join();
}

TEST(DamagedFiles, EveryReaderSurvivesAndKeepsTheIntactPart) {
    const bool full = FullRun();
    const robustness::CorpusSize size =
        full ? robustness::CorpusSize{64, 48, 24, 12} : robustness::CorpusSize{8, 3, 2, 1};
    const auto sources = Sources(full);
    std::vector<std::vector<std::string>> originals;
    for (const auto& source : sources) {
        const ToolRun run = Tool("packets", source.file, "intact");
        ASSERT_EQ(run.status, 0) << source.name << ": " << run.err;
        originals.push_back(Lines(run.out));
        ASSERT_GT(originals.back().size(), 100u) << source.name;
    }
    std::vector<Job> jobs;
    for (size_t s = 0; s < sources.size(); ++s) {
        const auto bytes = testsupport::ReadFile(sources[s].file);
        auto copies = robustness::MakeDamagedCopies(bytes, sources[s].container, size, Seed() + s);
        for (auto& copy : copies) {
            jobs.push_back({&sources[s], std::move(copy), jobs.size(), &originals[s]});
        }
    }
    testsupport::TempDir work;
    Checker checker(work.path(), HasPlay());
    RunJobs(jobs, checker);
    const auto failures = checker.failures();
    for (const auto& failure : failures) ADD_FAILURE() << failure;
    std::cout << jobs.size() << " damaged files checked, " << failures.size() << " faults\n";
}

// A crafted AVI whose header asks libav for some 275 MB at once (an INFO
// tag; without the allocation cap the tool peaked near 1.9 GB) is read
// within a sane amount of memory, ending as any damaged file does.
TEST(DamagedFiles, HeaderAskingForHugeAllocationStaysSmall) {
    constexpr int64_t kPeakLimitKb = 1024 * 1024;
    testsupport::TempDir work;
    const fs::path file = work.path() / "huge-info-tag.avi";
    fs::copy_file(testsupport::SourceDir() / "fuzz/regressions/avi_input/huge-info-tag.avi", file);
    const std::string peak = (work.path() / "peak").string();
    for (const auto& command : kCommands) {
        if (std::string(command.tag) == "play") continue;  // its own buffers dwarf the file's
        SCOPED_TRACE(command.args);
        const ToolRun run =
            Tool(command.args, file, command.tag, "/usr/bin/time -f 'peak %M' -o '" + peak + "' ");
        EXPECT_EQ(Fault(run, file), "");
        const int64_t peak_kb = Field(testsupport::ReadFile(peak), "peak ");
        EXPECT_GT(peak_kb, 0);
        EXPECT_LT(peak_kb, kPeakLimitKb);
    }
}

// The tag size fields are found in each container, so that the zero-size and
// huge-size copies damage real tags.
TEST(DamagedFiles, FindsTheTagSizeFieldsOfEachContainer) {
    for (const auto& source : Sources(false)) {
        SCOPED_TRACE(source.name);
        const auto bytes = testsupport::ReadFile(source.file);
        EXPECT_GT(robustness::TagSizeFields(bytes, source.container).size(), 100u);
    }
}

}  // namespace

namespace {

struct Hostile {
    std::string label;
    const Source* source;
    std::string bytes;
    bool oversized;  // declares pictures larger than accepted
};

// Copies of the sources whose metadata declares absurd values.
std::vector<Hostile> HostileCopies(const std::vector<Source>& sources) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Hostile> copies;
    for (const Source& source : sources) {
        if (source.name.find("car") != std::string::npos) continue;
        const std::string bytes = testsupport::ReadFile(source.file);
        if (source.container == Container::Avi) {
            for (int32_t side : {65535, 8193, INT32_MAX})
                copies.push_back({"size" + std::to_string(side), &source,
                                  robustness::WithAviPictureSize(bytes, side, side), true});
            continue;
        }
        for (double duration : {-inf, -1e30, inf, 1e300, std::nan("")}) {
            int set = 0;
            copies.push_back({"duration" + std::to_string(duration), &source,
                              robustness::WithAmfNumber(bytes, "duration", duration, &set), false});
            EXPECT_GT(set, 0) << source.name;
        }
        for (double side : {65535.0, 8193.0, 2147483648.0, inf}) {
            int set_w = 0, set_h = 0;
            std::string sized = robustness::WithAmfNumber(bytes, "width", side, &set_w);
            sized = robustness::WithAmfNumber(sized, "height", side, &set_h);
            EXPECT_GT(set_w * set_h, 0) << source.name;
            copies.push_back({"size" + std::to_string(side), &source, sized, true});
        }
    }
    return copies;
}

// The times a play run's slots showed, in milliseconds.
std::vector<int64_t> ShownTimes(const std::string& play_json) {
    std::vector<int64_t> times;
    for (const char* key : {"\"first_ms\":", "\"last_ms\":"}) {
        for (size_t at = play_json.find(key); at != std::string::npos;
             at = play_json.find(key, at + 1))
            times.push_back(std::atoll(play_json.c_str() + at + std::strlen(key)));
    }
    return times;
}

}  // namespace

// Metadata declaring absurd durations (-inf, -1e30, inf, 1e300, NaN) or
// picture sizes far beyond H.264's (65535, 2^31, inf, and one past the
// accepted 8192): every reader, decode and the player end in time, within
// bounded memory and without a sanitizer report; decode and the player
// refuse the oversized pictures with a message naming the file, before
// anything is allocated for them; and reverse play under a negative duration
// keeps its times within the recording.
TEST(DamagedFiles, HostileMetadataIsRefusedOrHarmless) {
    constexpr int64_t kPeakLimitKb = 512 * 1024;
    constexpr int64_t kRecordingMs = 3000;
    const auto sources = Sources(false);
    testsupport::TempDir work;
    const std::string peak = (work.path() / "peak").string();
    const std::string measure = "/usr/bin/time -f 'peak %M' -o '" + peak + "' ";
    const bool play = HasPlay();
    for (const Hostile& copy : HostileCopies(sources)) {
        SCOPED_TRACE(copy.source->name + " " + copy.label);
        ASSERT_FALSE(copy.bytes.empty());
        const auto file = work.path() / ("hostile" + copy.source->file.extension().string());
        testsupport::WriteFile(file, copy.bytes);
        std::vector<Command> commands(std::begin(kCommands), std::end(kCommands));
        commands.push_back({"decode", "decode --stream 0"});
        commands.push_back({"play-reverse", "play --untimed --reverse"});
        for (const Command& command : commands) {
            const std::string tag = command.tag;
            if (tag.rfind("play", 0) == 0 && !play) continue;
            SCOPED_TRACE(command.args);
            const ToolRun run = Tool(command.args, file, command.tag, measure);
            EXPECT_EQ(Fault(run, file), "");
            EXPECT_LT(Field(testsupport::ReadFile(peak), "peak "), kPeakLimitKb);
            if (copy.oversized && (tag == "decode" || tag.rfind("play", 0) == 0)) {
                EXPECT_NE(run.err.find("declares pictures of"), std::string::npos) << run.err;
                EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
            }
            const bool negative = copy.label.find("duration-") == 0;
            if (tag == "play-reverse" && negative && run.status == 0) {
                for (int64_t t : ShownTimes(run.out)) {
                    EXPECT_GE(t, 0) << run.out;
                    EXPECT_LE(t, kRecordingMs + 1000) << run.out;
                }
            }
        }
    }
}
