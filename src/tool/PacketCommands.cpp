/*
 * Three subcommands that look into a recording through whichever container ContainerFor picks for
 * it. One prints the probed parameters; the other two pull packets from a source until Next
 * returns false, and print either the packets themselves or the GPS and sensor values inside data
 * packets. Packet lines go through a buffered printer of their own, the rest through PrintJson.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/AmfRecord.h"
#include "platform/RecorderText.h"
#include "tool/ContainerSource.h"
#include "tool/ToolCommand.h"

namespace {

ToolCommand probe_command("probe", "Print the stream parameters of a recording",
                          [](CLI::App& app) -> ToolRun {
                              // Shared because the option writes into the string after this setup
                              // function has returned, and the run reads it later still; the
                              // returned closure keeps it alive.
                              auto file = std::make_shared<std::string>();
                              app.add_option("FILE", *file, "recording file")->required();
                              return [file] {
                                  RequireFile(*file);
                                  PrintJson(ContainerFor(*file).probe(*file));
                                  return 0;
                              };
                          });

// Packet lines are many (hundreds of thousands per hour of recording), so
// they are formatted by hand into a large buffer instead of one JSON object
// and one flush per line.
class PacketPrinter {
  public:
    // Print tests the fill level only after a whole line, so the buffer needs room for one more
    // line beyond the threshold. With 1,048,575 bytes used, a line of 256 ends at 1,048,831,
    // inside the 1,048,832 allocated.
    PacketPrinter() : out_(kFlushAt + kLineMax) {}
    // Writes the lines still below the threshold, also when a run stops at --limit or an exception
    // unwinds through it.
    ~PacketPrinter() { Flush(); }

    void Print(const ToolPacket& p) {
        Text("{\"stream\":");
        Number(p.stream);
        Text(",\"type\":\"");
        Text(p.type);
        Text("\",\"time_us\":");
        Number(p.time_us);
        Text(",\"size\":");
        Number(p.size);
        Text(p.key ? ",\"key\":1,\"pos\":" : ",\"key\":0,\"pos\":");
        Number(p.pos);
        Text("}\n");
        if (used_ >= kFlushAt) Flush();
    }

    void Flush() {
        std::fwrite(out_.data(), 1, used_, stdout);
        std::fflush(stdout);
        used_ = 0;
    }

  private:
    static constexpr size_t kFlushAt = 1 << 20;
    static constexpr size_t kLineMax = 256;  // longer than any packet line

    // Neither escapes quotes nor checks for room: callers pass text that is valid inside JSON as
    // it stands, and a complete line must stay within kLineMax.
    void Text(std::string_view text) {
        std::memcpy(out_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }

    // 24 characters hold every int64_t, the longest being -9223372036854775808 with 20, so the
    // conversion cannot run out of room and its end pointer gives the new fill level.
    void Number(int64_t value) {
        char* at = out_.data() + used_;
        used_ = static_cast<size_t>(std::to_chars(at, at + 24, value).ptr - out_.data());
    }

    std::vector<char> out_;
    size_t used_ = 0;
};

// The furthest seek target accepted, in seconds (about 31 years): far beyond
// any recording, and small enough that it converts to microseconds exactly.
constexpr double kMaxSeekSeconds = 1e9;

// --seek takes a finite number of seconds from 0 to kMaxSeekSeconds; "nan",
// "inf" and 1e300 are refused rather than turned into undefined integers.
const CLI::Validator kSeekSeconds(
    [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // The first test refuses text with no number at all, the second anything left over, so
        // "1.5" passes and "12s" does not. The isfinite test is needed for NaN, which compares
        // false with both bounds and would slip through them.
        if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || value < 0 ||
            value > kMaxSeekSeconds)
            return "needs a number of seconds from 0 to 1000000000, got \"" + text + "\"";
        // An empty string tells CLI11 that the value is valid; any other text is the error
        // message.
        return {};
    },
    "SECONDS");

// The optional fields keep "not given" apart from 0: without --limit the listing runs to the end,
// while --limit 0 prints nothing.
struct PacketArgs {
    std::string file;
    bool reverse = false;
    std::optional<double> seek;
    std::optional<int64_t> limit;
};

ToolCommand packets_command(
    "packets", "Print one line per packet in the order the reader returns them",
    [](CLI::App& app) -> ToolRun {
        auto args = std::make_shared<PacketArgs>();
        app.add_option("FILE", args->file, "recording file")->required();
        app.add_flag("--reverse", args->reverse, "read backwards, group of pictures by group");
        app.add_option("--seek", args->seek, "seek to this second first")
            ->check(kSeekSeconds)
            ->excludes("--reverse");
        app.add_option("--limit", args->limit, "stop after this many packets")
            ->check(CLI::NonNegativeNumber);
        return [args] {
            RequireFile(args->file);
            auto source =
                ContainerFor(args->file).open_packets(args->file, {args->reverse, args->seek});
            ToolPacket p;
            PacketPrinter printer;
            // The limit is tested before Next, so no packet is read just to be dropped: with
            // --limit 3, a fourth is never fetched.
            for (int64_t n = 0; (!args->limit || n < *args->limit) && source->Next(&p); ++n)
                printer.Print(p);
            return 0;
        };
    });

// carInfo that is not UTF-8 is read in code_page, as the map panel reads it.
nlohmann::json GpsJson(const GpsRecordValues& g, const QString& code_page) {
    nlohmann::json v = nlohmann::json::object();
    using K = GpsRecordValues;
    // Each bit of the mask says that the record carried that value. A speed of 0 that was recorded
    // is therefore printed, while an absent one leaves its key out.
    if (g.set & K::kLat) v["lat"] = g.lat;
    if (g.set & K::kLon) v["lon"] = g.lon;
    if (g.set & K::kAlt) v["alt"] = g.alt;
    if (g.set & K::kSpeed) v["speed"] = g.speed;
    if (g.set & K::kCourse) v["course"] = g.course;
    if (g.set & K::kMode) v["mode"] = g.mode;
    if (g.set & K::kSatUsed) v["sat_used"] = g.sat_used;
    if (g.set & K::kSatVisible) v["sat_visible"] = g.sat_visible;
    if (g.set & K::kTime) v["time"] = g.time;
    if (g.set & K::kCarInfo) v["carInfo"] = RecorderTextUtf8(g.car_info, code_page);
    return v;
}

nlohmann::json SensorJson(const SensorRecordValues& s) {
    nlohmann::json v = nlohmann::json::object();
    using K = SensorRecordValues;
    if (s.set & K::kX) v["x"] = s.x;
    if (s.set & K::kY) v["y"] = s.y;
    if (s.set & K::kZ) v["z"] = s.z;
    if (s.set & K::kTemperature) v["temperature"] = s.temperature;
    if (s.set & K::kSpeed) v["speed"] = s.speed;
    return v;
}

// Starts from fresh values for each record, so a line shows nothing carried over from earlier
// ones. Whatever is not GPS is handled as a sensor record, so the caller has to drop
// TimedRecordType::None first.
nlohmann::json RecordValues(TimedRecordType type, const ToolPacket& p, const QString& code_page) {
    if (type == TimedRecordType::Gps) {
        GpsRecordValues g;
        ApplyGpsRecord(p.data, static_cast<size_t>(p.size), g);
        return GpsJson(g, code_page);
    }
    SensorRecordValues s;
    ApplySensorRecord(p.data, static_cast<size_t>(p.size), s);
    return SensorJson(s);
}

ToolCommand records_command(
    "records", "Print one line per GPS or sensor record with the values it sets",
    [](CLI::App& app) -> ToolRun {
        auto file = std::make_shared<std::string>();
        auto code_page = std::make_shared<std::string>(kDefaultRecorderCodePage);
        app.add_option("FILE", *file, "recording file")->required();
        app.add_option("--code-page", *code_page, "code page of car labels that are not UTF-8")
            ->capture_default_str();
        return [file, code_page] {
            const QString page = QString::fromStdString(*code_page);
            // Checked before the file is opened, so a mistyped code page fails even for a
            // recording without car labels.
            if (!IsKnownCodePage(page)) throw ToolError("unknown code page: " + *code_page);
            RequireFile(*file);
            auto source = ContainerFor(*file).open_packets(*file, {});
            ToolPacket p;
            while (source->Next(&p)) {
                if (std::string_view(p.type) != "data") continue;
                TimedRecordType type = RecognizeTimedRecord(p.data, static_cast<size_t>(p.size));
                if (type == TimedRecordType::None) continue;
                // Whole division drops the rest of the millisecond: 1,999 microseconds print as 1.
                PrintJson({{"name", TimedRecordName(type)},
                           {"time_ms", p.time_us / 1000},
                           {"values", RecordValues(type, p, page)}});
            }
            return 0;
        };
    });

}  // namespace
