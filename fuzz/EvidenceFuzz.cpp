// Outside bytes of the evidence files: a SHA256SUMS list a user hands over,
// and recorder records that end up in track files.
#include <cstdlib>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QXmlStreamReader>
#include <nlohmann/json.hpp>

#include "FuzzTargets.h"
#include "evidence/Sha256Sums.h"
#include "evidence/TrackBuilder.h"
#include "evidence/TrackFormats.h"

namespace {

// Every well-formed XML document: the file's structure held whatever the records said.
void RequireWellFormed(const std::string& xml) {
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    while (!reader.atEnd()) reader.readNext();
    if (reader.hasError()) std::abort();
}

// Every CSV row has as many cells as the header once quotes are honoured.
void RequireCsvRows(const std::string& csv) {
    size_t expected = 0, cells = 1;
    bool quoted = false, header = true;
    for (size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            ++cells;
        } else if (!quoted && c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
            if (header) expected = cells;
            if (cells != expected) std::abort();
            header = false;
            cells = 1;
            ++i;
        }
    }
    if (quoted) std::abort();
}

}  // namespace

// A checksum list: every line read back the same after it is written again.
int FuzzSumsList(const uint8_t* data, size_t size) {
    const SumsText sums = ParseSums(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const SumEntry& entry : sums.entries) {
        IsNameInsideFolder(entry.name);
        const SumsText again = ParseSums(FormatSumLine(entry));
        if (again.entries.size() != 1 || again.entries[0].name != entry.name ||
            again.entries[0].hex != entry.hex)
            std::abort();
    }
    return 0;
}

// Records as a recording carries them (2-byte big-endian length, then the
// AMF0 record; each 100 ms after the one before): the track files of every
// format stay well formed.
int FuzzTrackFiles(const uint8_t* data, size_t size) {
    RecordingTrack track;
    track.files = {"20260314081500_1000.kvr"};
    track.start_utc_s = 1773476100;
    TrackBuilder builder(track, {});
    int64_t time_ms = 0;
    for (size_t at = 0; at + 2 <= size;) {
        const size_t length = std::min<size_t>(size - at - 2, size_t{data[at]} << 8 | data[at + 1]);
        builder.Add(data + at + 2, static_cast<int>(length), time_ms);
        at += 2 + length;
        time_ms += 100;
    }
    for (const int map_type : {0, 1, 2}) {
        TrackDocument document;
        document.datum = {map_type, 1};
        ApplyDatum(track, document.datum);
        document.recordings = {track};
        document.creator = "fuzz";
        RequireWellFormed(FormatTrack(document, TrackFormat::kGpx));
        RequireWellFormed(FormatTrack(document, TrackFormat::kKml));
        RequireCsvRows(FormatTrack(document, TrackFormat::kCsv));
        if (!nlohmann::json::accept(FormatTrack(document, TrackFormat::kGeoJson))) std::abort();
    }
    return 0;
}
