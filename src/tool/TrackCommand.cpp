/*
 * Merges the GPS and sensor records of one or more recordings into one track document and writes
 * it in the chosen format. RunTrack checks the options first, reads everything, formats the whole
 * text in memory and only then writes, so a failure before that point leaves no partial output. A
 * track sent to standard output goes there alone; one written to a file is followed by a JSON
 * report on standard output. Warnings about empty tracks go to standard error in both cases.
 */
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "evidence/StagedFile.h"
#include "evidence/TrackData.h"
#include "evidence/TrackFile.h"
#include "evidence/TrackFormats.h"
#include "platform/RecorderText.h"
#include "tool/ToolCommand.h"

namespace {

constexpr int kMsPerSecond = 1000;

// The optional fields tell an option left out from a given 0, which is a valid second and a valid
// map type.
struct TrackOptions {
    std::vector<std::string> files;
    std::string format;
    std::optional<double> from;
    std::optional<double> to;
    std::string out;
    std::optional<int> map;
    int offset = 0;
    bool overwrite = false;
    std::string code_page = kDefaultRecorderCodePage;
};

// An explicit --format wins over the file name, so --format csv with --out a.kml writes CSV, and
// an unknown word there is an error. An extension that is not recognised is no error: it falls
// through to GPX.
TrackFormat ChooseFormat(const TrackOptions& o) {
    if (!o.format.empty()) {
        if (std::optional<TrackFormat> format = ParseTrackFormat(o.format)) return *format;
        throw ToolError("--format must be gpx, kml, geojson or csv");
    }
    if (!o.out.empty() && o.out != "-")
        if (std::optional<TrackFormat> format = TrackFormatForPath(o.out)) return *format;
    return TrackFormat::kGpx;
}

nlohmann::json RecordingJson(const RecordingTrack& track) {
    int64_t gps_times = 0, recording_times = 0;
    for (const TrackPoint& p : track.points) {
        // Keeps the two time counters to points whose position can be written.
        if (!IsWritablePosition(p.position)) continue;
        if (p.time_source == TimeSource::kGps) ++gps_times;
        // A point with neither time source is counted in neither, so the two counters may add up
        // to less than "points".
        if (p.time_source == TimeSource::kRecording) ++recording_times;
    }
    // The unwritable positions are what remains: 100 points of which 97 are writable report 3.
    const int64_t points = WritablePointCount(track);
    return {{"files", track.files},
            {"records_file", track.records_file},
            {"points", points},
            {"gps_times", gps_times},
            {"recording_times", recording_times},
            {"unwritable_positions", static_cast<int64_t>(track.points.size()) - points},
            {"sensor_records", track.sensors.size()},
            {"malformed_records", track.malformed_records}};
}

int RunTrack(const TrackOptions& o) {
    // Every file is checked before the first is read, so a wrong last name fails at once instead
    // of after a long read.
    for (const std::string& file : o.files) RequireFile(file);
    // The end is not part of the span, so equal bounds would select nothing and are refused as
    // well.
    if (o.from && o.to && *o.to <= *o.from) throw ToolError("--to must be after --from");
    // The offset reaches the datum only together with a map type; without this check it would be
    // ignored in silence.
    if (o.offset == 1 && !o.map) throw ToolError("--offset 1 needs --map");
    const TrackFormat format = ChooseFormat(o);
    if (!IsKnownCodePage(QString::fromStdString(o.code_page)))
        throw ToolError("unknown code page: " + o.code_page);

    TrackSpan span;
    // Rounded, not cut: 1.005 * 1000 can come out just under 1005 in floating point, and cutting
    // would then start a millisecond early. A bound not given keeps the default of TrackSpan.
    if (o.from) span.from_ms = std::llround(*o.from * kMsPerSecond);
    if (o.to) span.to_ms = std::llround(*o.to * kMsPerSecond);
    TrackDatum datum;
    if (o.map) datum = {*o.map, o.offset};
    TrackDocument document;
    // Reading is all or nothing for the set: one failure ends the run before anything is written.
    if (std::string error; !ReadTrackDocument(o.files, span, datum, &document, &error, o.code_page))
        throw ToolError(error);

    int64_t points = 0;
    for (const RecordingTrack& track : document.recordings) {
        const int64_t n = WritablePointCount(track);
        points += n;
        // An empty track is only a warning; the document is still written and the command still
        // returns 0. The message names the first file of the recording, so the list must not be
        // empty.
        if (n == 0)
            std::cerr << "varrow-tool track: " << track.files.front() << ": no GPS records"
                      << (o.from || o.to ? " in the span" : "") << "; its track is empty\n";
    }
    const std::string bytes = FormatTrack(document, format);
    // Returns without the JSON report, which would otherwise be mixed into the track text on the
    // same stream.
    if (o.out.empty() || o.out == "-") {
        std::cout << bytes;
        std::cout.flush();
        return 0;
    }
    std::string error;
    // Without --overwrite the writer is told never to replace, so the decision about an existing
    // file is left to the write itself and not to an earlier check.
    if (!WriteFileAtomically(
            o.out, bytes, o.overwrite ? StagedFile::Replace::kAllowed : StagedFile::Replace::kNever,
            &error))
        throw ToolError(error + (o.overwrite ? "" : " (--overwrite replaces it)"));
    nlohmann::json recordings = nlohmann::json::array();
    for (const RecordingTrack& track : document.recordings)
        recordings.push_back(RecordingJson(track));
    PrintJson({{"out", o.out},
               {"format", TrackFormatName(format)},
               {"datum", document.datum.Name()},
               {"points", points},
               {"recordings", recordings}});
    return 0;
}

ToolCommand track_command(
    "track", "Write the GPS track and sensor readings of recordings as GPX, KML, GeoJSON or CSV",
    [](CLI::App& app) -> ToolRun {
        auto o = std::make_shared<TrackOptions>();
        app.add_option("FILE", o->files, "KVR files, or the AVI or FLV files of recordings")
            ->required();
        app.add_option("--format", o->format,
                       "gpx, kml, geojson or csv (default: by --out's extension, else gpx)");
        app.add_option("--from", o->from, "first second of the span on the recording's time line")
            ->check(CLI::NonNegativeNumber);
        app.add_option("--to", o->to, "end second of the span (not included)")
            ->check(CLI::NonNegativeNumber);
        app.add_option("--out", o->out, "file to write (default: standard output)");
        app.add_option("--map", o->map,
                       "map type whose datum to write: 0 Google, 1 Baidu, 2 OSM, 3 Bing")
            ->check(CLI::Range(0, 3));
        app.add_option("--offset", o->offset, "1: apply the map's datum correction")
            ->check(CLI::Range(0, 1));
        app.add_flag("--overwrite", o->overwrite, "replace an existing --out file");
        app.add_option("--code-page", o->code_page,
                       "code page of car labels that are not UTF-8 (default GB18030)");
        return [o] { return RunTrack(*o); };
    });

}  // namespace
