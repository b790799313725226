/*
 * Renders a track document as GPX, KML, GeoJSON or CSV text, built wholly in memory. FormatTrack
 * picks the writer. The three map formats leave out points that IsWritablePosition rejects, while
 * CSV merges GPS and sensor records into rows by time. Values the recording has not set so far are
 * left out, null or empty, not written as zero. The writers only name the datum, so ApplyDatum
 * must have run on the tracks beforehand.
 */
#include "evidence/TrackFormats.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>
#include <nlohmann/json.hpp>

namespace {

// One metre per second is 3.6 km/h, so a recorded speed of 90 goes into GPX as 25.
constexpr double kKmhPerMs = 3.6;
constexpr int kPositionDecimals = 9;  // 1e-9 degree is about 0.1 mm
constexpr int kValueDecimals = 6;
constexpr int kRecordingSecondDecimals = 3;
constexpr int kXmlIndent = 2;
constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/1";
constexpr const char* kGpxSchema = "http://www.topografix.com/GPX/1/1/gpx.xsd";
constexpr const char* kTpxNamespace = "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";
constexpr const char* kTpxSchema = "http://www.garmin.com/xmlschemas/TrackPointExtensionv2.xsd";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kKmlNamespace = "http://www.opengis.net/kml/2.2";
constexpr const char* kKmlExtNamespace = "http://www.google.com/kml/ext/2.2";
constexpr const char* kKmlLineColour = "ff0000ff";  // aabbggrr: opaque red
constexpr const char* kKmlLineWidth = "3";

using K = GpsRecordValues;
using S = SensorRecordValues;

// Fixed-point text without trailing zeros; "" for a value that is not finite.
std::string Fixed(double value, int decimals) {
    if (!std::isfinite(value)) return "";
    char text[64];
    // to_chars ignores the locale, so the decimal mark is a point everywhere. A value too long for
    // the buffer, which fixed notation allows for very large doubles, comes back as an error and
    // is written as empty text.
    auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "";
    std::string out(text, result.ptr);
    // Zeros are stripped only behind a decimal point: 12.500 becomes 12.5 and 12.000 becomes 12.
    // Without this test, 100 printed with no decimals would shrink to 1.
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    // A tiny negative value rounds to zero but keeps its sign: -0.0000000001 at nine decimals
    // gives -0.000000000, which strips to -0.
    if (out == "-0") out = "0";
    return out;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Text from a recording as XML can carry it: characters XML 1.0 does not
// allow, even as references (controls other than tab, line feed and carriage
// return; U+FFFE and U+FFFF), become U+FFFD. Invalid UTF-8 becomes U+FFFD too.
QString XmlText(std::string_view text) {
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : out) {
        // The test looks at single UTF-16 units. Surrogate halves match none of its cases, so
        // characters above U+FFFF pass through unchanged.
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            c = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

std::string FileName(const std::string& path) {
    // Keeps only the last path component, so the folders of a recording do not end up in the
    // exported text.
    return std::filesystem::path(path).filename().string();
}

std::string TrackName(const RecordingTrack& track) {
    // The car label wins over the first file's name, and a fixed word covers a track with neither.
    // The text is returned raw, so XML callers must pass it through XmlText.
    if (!track.car.empty()) return track.car;
    return track.files.empty() ? std::string("track") : FileName(track.files.front());
}

std::string SourceNames(const RecordingTrack& track) {
    std::string names;
    for (const std::string& file : track.files)
        names += (names.empty() ? "" : ", ") + FileName(file);
    return names;
}

std::string DocumentTitle(const TrackDocument& document) {
    std::string names;
    for (const RecordingTrack& track : document.recordings)
        names += (names.empty() ? "" : "; ") + SourceNames(track);
    return "Track of " + names;
}

std::string DatumText(const TrackDatum& datum) {
    if (!datum.Corrected()) return "Positions in WGS-84, as recorded.";
    return std::string("Positions in ") + datum.Name() +
           ", corrected from the recorded WGS-84 for map type " + std::to_string(datum.map_type) +
           ".";
}

std::string TimesText(const RecordingTrack& track) {
    int64_t gps = 0, recording = 0, none = 0;
    for (const TrackPoint& p : track.points) {
        // Skips the same points as the map writers, so the three counts add up to the positions
        // they write.
        if (!IsWritablePosition(p.position)) continue;
        (p.time_source == TimeSource::kGps         ? gps
         : p.time_source == TimeSource::kRecording ? recording
                                                   : none)++;
    }
    // The GPS count is stated even when it is 0, and the other two only when they are not. Five
    // points timed from the file name give "0 point times from the GPS records, 5 from the
    // recording's start ...".
    std::string text = std::to_string(gps) + " point times from the GPS records";
    if (recording)
        text += ", " + std::to_string(recording) +
                " from the recording's start in its file name plus the record's time";
    if (none) text += ", " + std::to_string(none) + " without a known time";
    return text + ".";
}

// Maps the recorded mode to the words GPX allows for a fix. A mode other than exactly 1, 2 or 3
// gives "", and the caller then leaves the element out.
std::string GpxFix(double mode) {
    if (mode == 1) return "none";
    if (mode == 2) return "2d";
    if (mode == 3) return "3d";
    return "";
}

// The GPX schema fixes the order of a point's children: ele, time, fix, sat, then extensions. Keep
// that order when adding one. The values are those in force at the point, so an altitude may come
// from an earlier record.
void WriteGpxPoint(QXmlStreamWriter& xml, const TrackPoint& p) {
    xml.writeStartElement("trkpt");
    xml.writeAttribute("lat", Q(Fixed(p.position.lat, kPositionDecimals)));
    xml.writeAttribute("lon", Q(Fixed(p.position.lon, kPositionDecimals)));
    if ((p.gps.set & K::kAlt) && std::isfinite(p.gps.alt))
        xml.writeTextElement("ele", Q(Fixed(p.gps.alt, kValueDecimals)));
    if (p.utc_ms) xml.writeTextElement("time", Q(IsoUtc(*p.utc_ms)));
    if (p.gps.set & K::kMode) {
        const std::string fix = GpxFix(p.gps.mode);
        if (!fix.empty()) xml.writeTextElement("fix", Q(fix));
    }
    if ((p.gps.set & K::kSatUsed) && p.gps.sat_used >= 0)
        xml.writeTextElement("sat", QString::number(p.gps.sat_used));
    const bool speed = (p.gps.set & K::kSpeed) && std::isfinite(p.gps.speed) && p.gps.speed >= 0;
    // GPX degrees stop short of 360, so a course of exactly 360 is left out, as are negative ones.
    const bool course = (p.gps.set & K::kCourse) && std::isfinite(p.gps.course) &&
                        p.gps.course >= 0 && p.gps.course < 360;
    // The wrappers are opened only when they will have content. Inside, the extension's schema
    // wants speed before course.
    if (speed || course) {
        xml.writeStartElement("extensions");
        xml.writeStartElement(kTpxNamespace, "TrackPointExtension");
        if (speed)
            xml.writeTextElement(kTpxNamespace, "speed",
                                 Q(Fixed(p.gps.speed / kKmhPerMs, kValueDecimals)));
        if (course)
            xml.writeTextElement(kTpxNamespace, "course", Q(Fixed(p.gps.course, kValueDecimals)));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

struct Bounds {
    // The limits start inside out, so the first position replaces all four: after adding 10, 20
    // both latitudes are 10 and both longitudes 20. `any` tells an empty box from a real one, and
    // positions must be writable for the starting limits to work.
    double min_lat = 90, min_lon = 180, max_lat = -90, max_lon = -180;
    bool any = false;
    void Add(const GeoPosition& p) {
        min_lat = std::min(min_lat, p.lat);
        max_lat = std::max(max_lat, p.lat);
        min_lon = std::min(min_lon, p.lon);
        max_lon = std::max(max_lon, p.lon);
        any = true;
    }
};

std::string Gpx(const TrackDocument& doc) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(kXmlIndent);
    xml.writeStartDocument();
    // Namespaces declared before the first element is started are attached to that element. This
    // puts all of them on the root, and the nested writers can use the prefixes without declaring
    // them again.
    xml.writeDefaultNamespace(kGpxNamespace);
    xml.writeNamespace(kTpxNamespace, "gpxtpx");
    xml.writeNamespace(kXsiNamespace, "xsi");
    xml.writeStartElement(kGpxNamespace, "gpx");
    xml.writeAttribute("version", "1.1");
    xml.writeAttribute("creator", XmlText(doc.creator));
    // schemaLocation is a list of pairs, each a namespace followed by its schema, so the order of
    // the four arguments matters.
    xml.writeAttribute(
        kXsiNamespace, "schemaLocation",
        QString("%1 %2 %3 %4").arg(kGpxNamespace, kGpxSchema, kTpxNamespace, kTpxSchema));
    // The bounds go into the metadata, ahead of the tracks, so all points are walked once here
    // before any of them is written.
    Bounds bounds;
    for (const RecordingTrack& track : doc.recordings)
        for (const TrackPoint& p : track.points)
            if (IsWritablePosition(p.position)) bounds.Add(p.position);

    // The schema also orders the metadata children: name, desc, time, keywords, bounds.
    xml.writeStartElement("metadata");
    xml.writeTextElement("name", XmlText(DocumentTitle(doc)));
    xml.writeTextElement("desc", XmlText(DatumText(doc.datum)));
    if (doc.written_utc_s) xml.writeTextElement("time", Q(IsoUtc(*doc.written_utc_s * 1000)));
    xml.writeTextElement("keywords", Q(std::string("datum ") + doc.datum.Name()));
    if (bounds.any) {
        // An empty element takes attributes until the next write and needs no matching end call.
        xml.writeEmptyElement("bounds");
        xml.writeAttribute("minlat", Q(Fixed(bounds.min_lat, kPositionDecimals)));
        xml.writeAttribute("minlon", Q(Fixed(bounds.min_lon, kPositionDecimals)));
        xml.writeAttribute("maxlat", Q(Fixed(bounds.max_lat, kPositionDecimals)));
        xml.writeAttribute("maxlon", Q(Fixed(bounds.max_lon, kPositionDecimals)));
    }
    xml.writeEndElement();

    for (const RecordingTrack& track : doc.recordings) {
        xml.writeStartElement("trk");
        xml.writeTextElement("name", XmlText(TrackName(track)));
        xml.writeTextElement("desc", XmlText(DatumText(doc.datum) + " " + TimesText(track)));
        xml.writeTextElement("src", XmlText(SourceNames(track)));
        // A track without writable points still gets its trk and an empty segment, so its name and
        // source remain in the file.
        xml.writeStartElement("trkseg");
        for (const TrackPoint& p : track.points)
            if (IsWritablePosition(p.position)) WriteGpxPoint(xml, p);
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes.toStdString();
}

// KML puts longitude before latitude. For latitude 52.5, longitude 13.4 and altitude 30, a comma
// separator gives "13.4,52.5,30" and a space gives "13.4 52.5 30". An unknown altitude is dropped
// together with its separator.
std::string KmlCoordinate(const TrackPoint& p, char separator) {
    std::string text = Fixed(p.position.lon, kPositionDecimals) + separator +
                       Fixed(p.position.lat, kPositionDecimals);
    if ((p.gps.set & K::kAlt) && std::isfinite(p.gps.alt))
        text += separator + Fixed(p.gps.alt, kValueDecimals);
    return text;
}

void WriteKmlTrack(QXmlStreamWriter& xml, const RecordingTrack& track, const TrackDatum& datum) {
    // The pointers refer into track.points, which is const here and so cannot be resized while
    // they are in use.
    std::vector<const TrackPoint*> points;
    for (const TrackPoint& p : track.points)
        if (IsWritablePosition(p.position)) points.push_back(&p);
    const QString name = XmlText(TrackName(track));
    xml.writeStartElement("Folder");
    xml.writeTextElement("name", name);
    xml.writeTextElement("description", XmlText(SourceNames(track) + ". " + DatumText(datum) + " " +
                                                TimesText(track)));
    // With no position to draw, the folder keeps its name and description but gets no placemark.
    if (points.empty()) {
        xml.writeEndElement();
        return;
    }
    // Takes the smallest and largest time, not the first and last, because times may come from two
    // clocks and need not rise along the track. Both are set by the first timed point, so a known
    // `begin` means that `end` is known too.
    std::optional<int64_t> begin, end;
    for (const TrackPoint* p : points) {
        if (!p->utc_ms) continue;
        if (!begin || *p->utc_ms < *begin) begin = p->utc_ms;
        if (!end || *p->utc_ms > *end) end = p->utc_ms;
    }
    xml.writeStartElement("Placemark");
    xml.writeTextElement("name", name);
    if (begin) {
        xml.writeStartElement("TimeSpan");
        xml.writeTextElement("begin", Q(IsoUtc(*begin)));
        xml.writeTextElement("end", Q(IsoUtc(*end)));
        xml.writeEndElement();
    }
    xml.writeTextElement("styleUrl", "#track");
    // A LineString needs at least two positions, so a lone one is written as a Point.
    if (points.size() == 1) {
        xml.writeStartElement("Point");
        xml.writeTextElement("coordinates", Q(KmlCoordinate(*points.front(), ',')));
    } else {
        xml.writeStartElement("LineString");
        xml.writeTextElement("tessellate", "1");
        std::string coordinates;
        for (const TrackPoint* p : points)
            coordinates += (coordinates.empty() ? "" : " ") + KmlCoordinate(*p, ',');
        xml.writeTextElement("coordinates", Q(coordinates));
    }
    xml.writeEndElement();
    xml.writeEndElement();

    // Every point's own time, for the time slider of a viewer; only when all are known.
    const bool all_timed =
        std::all_of(points.begin(), points.end(), [](const TrackPoint* p) { return p->utc_ms; });
    if (all_timed) {
        xml.writeStartElement("Placemark");
        xml.writeTextElement("name", name + " (timed)");
        xml.writeTextElement("styleUrl", "#track");
        xml.writeStartElement(kKmlExtNamespace, "Track");
        // A gx:Track pairs the first `when` with the first `coord`, the second with the second,
        // and so on. Both loops must therefore run over the same list in the same order, and
        // *utc_ms may be read only because all_timed holds.
        for (const TrackPoint* p : points) xml.writeTextElement("when", Q(IsoUtc(*p->utc_ms)));
        for (const TrackPoint* p : points)
            xml.writeTextElement(kKmlExtNamespace, "coord", Q(KmlCoordinate(*p, ' ')));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

std::string Kml(const TrackDocument& doc) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(kXmlIndent);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(kKmlNamespace);
    xml.writeNamespace(kKmlExtNamespace, "gx");
    xml.writeStartElement(kKmlNamespace, "kml");
    xml.writeStartElement("Document");
    xml.writeTextElement("name", XmlText(DocumentTitle(doc)));
    // The sentence is put together first and cleaned as a whole by XmlText, which also covers the
    // creator text.
    std::string description = DatumText(doc.datum) + " Written by " + doc.creator;
    if (doc.written_utc_s) description += " at " + IsoUtc(*doc.written_utc_s * 1000);
    xml.writeTextElement("description", XmlText(description + "."));
    xml.writeStartElement("Style");
    // This id is what the "#track" style links in WriteKmlTrack point to, so the two must change
    // together.
    xml.writeAttribute("id", "track");
    xml.writeStartElement("LineStyle");
    xml.writeTextElement("color", kKmlLineColour);
    xml.writeTextElement("width", kKmlLineWidth);
    xml.writeEndElement();
    xml.writeEndElement();
    for (const RecordingTrack& track : doc.recordings) WriteKmlTrack(xml, track, doc.datum);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes.toStdString();
}

// Yields null instead of skipping the value, which keeps the GeoJSON property arrays the same
// length as the coordinates.
nlohmann::json OptionalNumber(bool set, double value) {
    return set && std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

std::string GeoJson(const TrackDocument& doc) {
    nlohmann::json features = nlohmann::json::array();
    for (const RecordingTrack& track : doc.recordings) {
        // These six arrays run in parallel: entry i of each belongs to the i-th written position.
        // Each point that passes the test below must add exactly one entry to every array.
        nlohmann::json coordinates = nlohmann::json::array();
        nlohmann::json times = nlohmann::json::array();
        nlohmann::json sources = nlohmann::json::array();
        nlohmann::json speeds = nlohmann::json::array();
        nlohmann::json courses = nlohmann::json::array();
        nlohmann::json satellites = nlohmann::json::array();
        for (const TrackPoint& p : track.points) {
            if (!IsWritablePosition(p.position)) continue;
            // GeoJSON also wants longitude first. A braced list that starts with a number becomes
            // a JSON array, not an object.
            nlohmann::json position = {p.position.lon, p.position.lat};
            if ((p.gps.set & K::kAlt) && std::isfinite(p.gps.alt)) position.push_back(p.gps.alt);
            coordinates.push_back(std::move(position));
            times.push_back(p.utc_ms ? nlohmann::json(IsoUtc(*p.utc_ms)) : nlohmann::json());
            sources.push_back(TimeSourceName(p.time_source));
            speeds.push_back(OptionalNumber(p.gps.set & K::kSpeed, p.gps.speed));
            courses.push_back(OptionalNumber(p.gps.set & K::kCourse, p.gps.course));
            satellites.push_back(p.gps.set & K::kSatUsed ? nlohmann::json(p.gps.sat_used)
                                                         : nlohmann::json());
        }
        nlohmann::json geometry;  // null: a feature without a position
        // One position makes a Point and two or more a LineString, which is not allowed to be
        // shorter.
        if (coordinates.size() == 1)
            geometry = {{"type", "Point"}, {"coordinates", coordinates[0]}};
        else if (coordinates.size() > 1)
            geometry = {{"type", "LineString"}, {"coordinates", coordinates}};
        nlohmann::json files = nlohmann::json::array();
        for (const std::string& file : track.files) files.push_back(FileName(file));
        // The library turns a list of pairs that each begin with a string into an object, so the
        // nested braces here build objects and not arrays.
        features.push_back({{"type", "Feature"},
                            {"geometry", geometry},
                            {"properties",
                             {{"name", TrackName(track)},
                              {"sources", files},
                              {"datum", doc.datum.Name()},
                              {"coordTimes", times},
                              {"time_sources", sources},
                              {"speed_kmh", speeds},
                              {"course", courses},
                              {"sats", satellites}}}});
    }
    nlohmann::json collection = {{"type", "FeatureCollection"},
                                 {"name", DocumentTitle(doc)},
                                 {"datum", doc.datum.Name()},
                                 {"description", DatumText(doc.datum)},
                                 {"creator", doc.creator}};
    if (doc.written_utc_s) collection["written"] = IsoUtc(*doc.written_utc_s * 1000);
    collection["features"] = std::move(features);
    // By default dump throws on invalid UTF-8. The replace handler writes U+FFFD instead, so an
    // odd label or file name does not stop the export. The indent of -1 keeps the document on one
    // line.
    return collection.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The order must match `cells` in AppendCsvRows, since nothing else ties a value to its heading.
constexpr const char* kCsvColumns[] = {
    "time_utc",  "lat",         "lon",          "alt",
    "speed_kmh", "course",      "sats",         "gx",
    "gy",        "gz",          "temp",         "recording_s",
    "recording", "time_source", "sats_visible", "sensor_speed_kmh",
    "car",       "datum"};

std::string CsvNumber(bool set, double value, int decimals) {
    return set ? Fixed(value, decimals) : "";
}

// One row per record time: every timed record of the recording in file
// order, records at the same time joined, each row with the GPS and the
// sensor values in force.
void AppendCsvRows(std::string& out, const RecordingTrack& track, const TrackDatum& datum) {
    // Names the file the records were read from, or the first given file when that is unknown, so
    // track.files must not be empty in that case.
    const std::string recording =
        CsvText(FileName(track.records_file.empty() ? track.files.front() : track.records_file));
    const std::string datum_name = CsvText(datum.Name());
    size_t g = 0, s = 0;
    // These two stay set from row to row and hold the latest record of each kind. Before the first
    // record of a kind its columns are empty.
    const TrackPoint* gps = nullptr;
    const SensorPoint* sensor = nullptr;
    while (g < track.points.size() || s < track.sensors.size()) {
        // Merges the two lists by sequence number, which restores the file order across GPS and
        // sensor records. The record chosen here sets the row's time.
        const bool take_gps =
            s >= track.sensors.size() ||
            (g < track.points.size() && track.points[g].sequence < track.sensors[s].sequence);
        const int64_t ms = take_gps ? track.points[g].recording_ms : track.sensors[s].recording_ms;
        const TrackPoint* row_gps = nullptr;
        // Take every record of this time that follows in file order.
        for (;;) {
            // Take GPS record 0 at 1000 ms, sensor record 1 at 1000 ms and sensor record 2 at 1200
            // ms. The first row joins records 0 and 1; the second takes record 2 and repeats the
            // GPS values of record 0. When one row takes two records of the same kind, the later
            // one wins.
            const bool next_gps =
                g < track.points.size() &&
                (s >= track.sensors.size() || track.points[g].sequence < track.sensors[s].sequence);
            if (next_gps && track.points[g].recording_ms == ms) {
                gps = row_gps = &track.points[g++];
            } else if (!next_gps && s < track.sensors.size() &&
                       track.sensors[s].recording_ms == ms) {
                sensor = &track.sensors[s++];
            } else {
                // The next record in file order has another time, or there is none. The first pass
                // always takes the record that gave `ms`, so the outer loop moves on with each
                // row.
                break;
            }
        }
        std::optional<int64_t> utc;
        TimeSource source = TimeSource::kNone;
        // Only a GPS record taken in this row may give its time; the carried-over one would be
        // stale. A sensor row is timed from the recording's start instead: start 100 s and 1200 ms
        // give 101200 ms.
        if (row_gps) {
            utc = row_gps->utc_ms;
            source = row_gps->time_source;
        } else if (track.start_utc_s) {
            utc = *track.start_utc_s * 1000 + ms;
            source = TimeSource::kRecording;
        }
        const GpsRecordValues* v = gps ? &gps->gps : nullptr;
        const SensorRecordValues* sv = sensor ? &sensor->values : nullptr;
        const auto gv = [&](uint32_t key, double value, int decimals) {
            return CsvNumber(v && (v->set & key), value, decimals);
        };
        const auto svv = [&](uint32_t key, double value) {
            return CsvNumber(sv && (sv->set & key), value, kValueDecimals);
        };
        // Arguments are evaluated before the lambdas test the key, so each one guards the null
        // pointer itself. The 0 used there is never printed, because without a record the cell is
        // empty.
        const std::vector<std::string> cells = {
            utc ? IsoUtc(*utc) : "",
            gps ? Fixed(gps->position.lat, kPositionDecimals) : "",
            gps ? Fixed(gps->position.lon, kPositionDecimals) : "",
            gv(K::kAlt, v ? v->alt : 0, kValueDecimals),
            gv(K::kSpeed, v ? v->speed : 0, kValueDecimals),
            gv(K::kCourse, v ? v->course : 0, kValueDecimals),
            v && (v->set & K::kSatUsed) ? std::to_string(v->sat_used) : "",
            svv(S::kX, sv ? sv->x : 0),
            svv(S::kY, sv ? sv->y : 0),
            svv(S::kZ, sv ? sv->z : 0),
            svv(S::kTemperature, sv ? sv->temperature : 0),
            Fixed(static_cast<double>(ms) / 1000, kRecordingSecondDecimals),
            recording,
            TimeSourceName(source),
            v && (v->set & K::kSatVisible) ? std::to_string(v->sat_visible) : "",
            svv(S::kSpeed, sv ? sv->speed : 0),
            v && (v->set & K::kCarInfo) ? CsvText(v->car_info) : "",
            datum_name};
        // Cells are joined as they are. The text taken from recordings has already been quoted by
        // CsvText, and the remaining cells are numbers, times or fixed words without commas.
        for (size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + cells[i];
        out += "\r\n";
    }
}

std::string Csv(const TrackDocument& doc) {
    std::string out;
    // One header serves all recordings; the recording column tells their rows apart.
    for (const char* column : kCsvColumns) out += (out.empty() ? "" : ",") + std::string(column);
    out += "\r\n";
    for (const RecordingTrack& track : doc.recordings) AppendCsvRows(out, track, doc.datum);
    return out;
}

}  // namespace

std::optional<TrackFormat> ParseTrackFormat(std::string_view name) {
    std::string lower(name);
    // tolower is undefined for negative values other than EOF, so bytes above 127 must go through
    // unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "gpx") return TrackFormat::kGpx;
    if (lower == "kml") return TrackFormat::kKml;
    if (lower == "geojson") return TrackFormat::kGeoJson;
    if (lower == "csv") return TrackFormat::kCsv;
    return std::nullopt;
}

std::optional<TrackFormat> TrackFormatForPath(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (ext.empty()) return std::nullopt;
    // The extension comes with its dot: "trip.GPX" gives ".GPX", then "GPX", which
    // ParseTrackFormat lowers. A name ending in a bare dot leaves empty text, which matches no
    // format.
    ext.erase(0, 1);
    // This alias holds for paths only; ParseTrackFormat does not accept "json" as a format name.
    if (ext == "json" || ext == "JSON") return TrackFormat::kGeoJson;
    return ParseTrackFormat(ext);
}

const char* TrackFormatName(TrackFormat format) {
    switch (format) {
        case TrackFormat::kGpx:
            return "gpx";
        case TrackFormat::kKml:
            return "kml";
        case TrackFormat::kGeoJson:
            return "geojson";
        case TrackFormat::kCsv:
            // CSV leaves the switch for the shared return, so the function has a result on every
            // path. FormatTrack is built the same way.
            break;
    }
    return "csv";
}

std::string FormatTrack(const TrackDocument& document, TrackFormat format) {
    switch (format) {
        case TrackFormat::kGpx:
            return Gpx(document);
        case TrackFormat::kKml:
            return Kml(document);
        case TrackFormat::kGeoJson:
            return GeoJson(document);
        case TrackFormat::kCsv:
            break;
    }
    return Csv(document);
}

// Applies the same test as the GPX, KML and GeoJSON writers, so the count equals the positions
// they write.
int64_t WritablePointCount(const RecordingTrack& track) {
    return std::count_if(track.points.begin(), track.points.end(),
                         [](const TrackPoint& p) { return IsWritablePosition(p.position); });
}

std::string IsoUtc(int64_t utc_ms) {
    // Rounds down for times before 1970 so that the millisecond part stays within 0 to 999. For -1
    // this gives second -1 and 999 ms, written as 1969-12-31T23:59:59.999Z; plain division would
    // give second 0 and -1 ms.
    const int64_t seconds = utc_ms >= 0 ? utc_ms / 1000 : (utc_ms - 999) / 1000;
    const int millis = static_cast<int>(utc_ms - seconds * 1000);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[48];
    // The fraction appears only when there is one: 1500 ends in "01.500Z" and 2000 in "02Z".
    if (millis)
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string CsvText(std::string_view raw) {
    // Invalid UTF-8 and NUL, which many readers stop at, become U+FFFD.
    QString clean = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    clean.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
    const std::string text = clean.toStdString();
    std::string out = "\"";
    // Spreadsheets may take a cell that starts with one of these characters as a formula. The
    // leading apostrophe keeps it text, so =1+1 is written as "'=1+1".
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        out += '\'';
    for (char c : text) {
        // A quote inside a quoted CSV field is doubled, so a"b becomes "a""b". Commas and line
        // breaks need nothing more than the surrounding quotes.
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}
