/*
 * Runs the track command on recordings written by the fixtures and reads its GPX, CSV, KML and
 * GeoJSON back with readers of the test's own or Qt's. Expected values come from a DriveSimulator
 * given the recording's start and car, from the records command, or from CorrectPosition. ParseGpx
 * and ParseCsv report structural faults as test failures while they read, so a test that uses them
 * for the data gets those checks too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include "EvidenceTestSupport.h"
#include "fixture/AmfWriter.h"
#include "fixture/DriveRecords.h"
#include "fixtures/TestSupport.h"
#include "map/MapCorrection.h"

namespace {

using namespace evidencetest;
namespace fs = std::filesystem;

// In degrees; a millionth of a degree of latitude is about 11 cm on the ground.
constexpr double kPositionTolerance = 1e-6;

// One trkpt as a GPX reader sees it.
struct GpxPoint {
    double lat = 0, lon = 0;
    // Optional, so that an element absent from the file is not mistaken for a value of zero.
    std::optional<double> ele, speed, course;
    std::optional<int64_t> time;  // seconds since 1970
    std::optional<int> sat;
};

// Points of all tracks and segments are put in one list in file order, so segment breaks cannot be
// seen here.
struct Gpx {
    std::vector<std::string> track_names;
    std::vector<GpxPoint> points;
    std::string metadata_desc;
};

// The children each GPX 1.1 element may have, in the order the schema
// requires (the elements this program writes and their siblings).
const std::map<QString, std::vector<QString>> kGpxOrder = {
    {"gpx", {"metadata", "wpt", "rte", "trk", "extensions"}},
    {"metadata",
     {"name", "desc", "author", "copyright", "link", "time", "keywords", "bounds", "extensions"}},
    {"trk", {"name", "cmt", "desc", "src", "link", "number", "type", "extensions", "trkseg"}},
    {"trkseg", {"trkpt", "extensions"}},
    {"trkpt",
     {"ele", "time", "magvar", "geoidheight", "name", "cmt", "desc", "src", "link", "sym", "type",
      "fix", "sat", "hdop", "vdop", "pdop", "ageofdgpsdata", "dgpsid", "extensions"}},
};
// Namespaces are compared as plain strings, so these must match the written file character for
// character.
constexpr const char* kGpxNs = "http://www.topografix.com/GPX/1/1";
constexpr const char* kTpxNs = "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";

std::optional<int64_t> IsoSeconds(const QString& text) {
    // Accepts times with or without milliseconds. The text needs its Z or offset, since Qt reads
    // one without as local time. The fraction is dropped: 08:15:02.500Z gives the second of
    // 08:15:02.
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    return t.toSecsSinceEpoch();
}

// Parses a GPX file with Qt's XML reader and checks it against the GPX 1.1
// structure: namespace, version, child order, attribute ranges, value types.
Gpx ParseGpx(const std::string& bytes) {
    Gpx gpx;
    QXmlStreamReader xml(QByteArray::fromStdString(bytes));
    // Names of the open elements from the root inward. It is pushed and popped together with
    // order_at, so the last entries of both describe the same element.
    std::vector<QString> stack;
    std::vector<size_t> order_at;  // per open element: index reached in its child order
    // Set from the start of a trkpt to its end, which also tells a name or time inside a point
    // from one elsewhere.
    std::optional<GpxPoint> point;
    bool in_tpx = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            const QString ns = xml.namespaceUri().toString();
            if (stack.empty()) {
                EXPECT_EQ(name, "gpx");
                EXPECT_EQ(ns.toStdString(), kGpxNs);
                EXPECT_EQ(xml.attributes().value("version").toString().toStdString(), "1.1");
                EXPECT_FALSE(xml.attributes().value("creator").isEmpty());
            } else if (name == "TrackPointExtension") {
                EXPECT_EQ(ns.toStdString(), kTpxNs);
                // Children of the extension, such as speed and course, are not in the GPX
                // namespace or in kGpxOrder, so both checks are off until its end tag.
                in_tpx = true;
            } else if (!in_tpx) {
                const auto rule = kGpxOrder.find(stack.back());
                // Parents that are not in the table, such as extensions, may hold any child in any
                // order.
                if (rule != kGpxOrder.end()) {
                    const auto& allowed = rule->second;
                    // The search starts at the place the previous sibling reached and never goes
                    // back. In a trkpt, ele is at 0, time at 1 and sat at 12; a time after sat
                    // would search from 12, run off the end and fail. The place then stays at the
                    // end, so later siblings in that parent fail as well.
                    size_t at = order_at.back();
                    while (at < allowed.size() && allowed[at] != name) ++at;
                    EXPECT_LT(at, allowed.size())
                        << name.toStdString() << " out of order in " << stack.back().toStdString();
                    // Elements that may repeat keep their place.
                    order_at.back() = at;
                }
                EXPECT_EQ(ns.toStdString(), kGpxNs) << name.toStdString();
            }
            if (name == "trkpt") {
                point.emplace();
                bool lat_ok = false, lon_ok = false;
                point->lat = xml.attributes().value("lat").toDouble(&lat_ok);
                point->lon = xml.attributes().value("lon").toDouble(&lon_ok);
                EXPECT_TRUE(lat_ok && lon_ok);
                EXPECT_TRUE(point->lat >= -90 && point->lat <= 90);
                // GPX leaves 180 itself out of the longitude range; that meridian is written as
                // -180.
                EXPECT_TRUE(point->lon >= -180 && point->lon < 180);
            }
            // Pushed before the element is handled, so the depth tests below count it: gpx, trk,
            // name makes 3.
            stack.push_back(name);
            order_at.push_back(0);
            if (!point && name == "name" && stack.size() == 3 && stack[1] == "trk")
                gpx.track_names.push_back(xml.readElementText().toStdString());
            else if (name == "desc" && stack.size() == 3 && stack[1] == "metadata")
                gpx.metadata_desc = xml.readElementText().toStdString();
            else if (point && (name == "ele" || name == "time" || name == "sat" ||
                               name == "speed" || name == "course" || name == "fix")) {
                // Fails with an XML error if the element has children, which the check after the
                // loop reports.
                const QString text = xml.readElementText();
                bool ok = true;
                if (name == "ele") point->ele = text.toDouble(&ok);
                if (name == "speed") point->speed = text.toDouble(&ok);
                if (name == "course") point->course = text.toDouble(&ok);
                if (name == "sat") point->sat = text.toInt(&ok);
                // Stores the time and tests it in one step, so an unreadable time is both reported
                // and left empty.
                if (name == "time") ok = (point->time = IsoSeconds(text)).has_value();
                // The fix type is checked against the values GPX permits but not kept.
                if (name == "fix")
                    ok = std::set<QString>{"none", "2d", "3d", "dgps", "pps"}.count(text) == 1;
                EXPECT_TRUE(ok) << name.toStdString() << " = " << text.toStdString();
            } else {
                // A container element stays on both stacks until its own end tag removes it.
                continue;
            }
            // readElementText consumed the end element.
            stack.pop_back();
            order_at.pop_back();
        } else if (xml.isEndElement()) {
            if (xml.name() == QString("trkpt")) {
                // Stored at the end tag, when the children have been read.
                gpx.points.push_back(*point);
                point.reset();
            }
            if (xml.name() == QString("TrackPointExtension")) in_tpx = false;
            stack.pop_back();
            order_at.pop_back();
        }
    }
    // The loop also ends at an error, so malformed or truncated XML shows up here while the points
    // read so far are still returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return gpx;
}

// Rows are keyed by column name, so tests do not depend on the column order. A row that is too
// short lacks its last keys, and at() then throws.
struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
};

// RFC 4180 reader: quoted cells with doubled quotes, CRLF rows.
CsvTable ParseCsv(const std::string& text) {
    // Starts with one record holding one empty cell, so there is a current cell from the first
    // character on.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Taken anew for each character, because adding a cell or record can move the storage it
        // refers to.
        std::string& cell = records.back().back();
        if (quoted) {
            // Inside quotes a doubled quote stands for one, so "a""b" reads as a"b, and the second
            // is stepped over. Commas and line breaks in there are plain text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Only CRLF ends a record. A lone carriage return or line feed goes into the cell, so
            // a file written with bare line feeds would come out as one long record.
            ++i;
            records.emplace_back(1);
        } else {
            cell += c;
        }
    }
    // The CRLF after the last row has already opened another record; it is dropped so that it does
    // not count as a row.
    if (records.back().size() == 1 && records.back()[0].empty()) records.pop_back();
    CsvTable table;
    table.header = records.at(0);
    for (size_t r = 1; r < records.size(); ++r) {
        // A row of the wrong width is reported, and the cells it does have are still stored.
        EXPECT_EQ(records[r].size(), table.header.size()) << "row " << r;
        std::map<std::string, std::string> row;
        for (size_t c = 0; c < table.header.size() && c < records[r].size(); ++c)
            row[table.header[c]] = records[r][c];
        table.rows.push_back(std::move(row));
    }
    return table;
}

// The GPS records of a file as the records subcommand lists them (the
// tool's own container readers, not the track code).
std::vector<nlohmann::json> GpsRecords(const std::vector<std::string>& files) {
    // Lists the first file alone, while the tests give track all the files. Their counts must
    // agree, so a record taken once per channel file would be noticed.
    ToolRun run = Tool("records " + Quote(files.front()));
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<nlohmann::json> gps;
    for (const nlohmann::json& line : run.Lines())
        if (line["name"] == "GPS") gps.push_back(line);
    return gps;
}

std::string Files(const std::vector<std::string>& files) {
    std::string args;
    // Puts a space before each file, so callers write the subcommand without one after it.
    for (const std::string& f : files) args += " " + Quote(f);
    return args;
}

std::string ReadOut(const fs::path& path) {
    return testsupport::ReadFile(path);
}

}  // namespace

// A GPX file of each container's recording holds one point per GPS record,
// with the drive's positions and times, and the GPX 1.1 structure.
TEST(TrackExport, GpxOfEachContainerHoldsEveryGpsRecord) {
    testsupport::TempDir dir;
    const fixture::RecordingSpec spec = SmallSpec(4);
    for (Container container : {Container::kKvr, Container::kFlv, Container::kAvi}) {
        SCOPED_TRACE(ContainerName(container));
        const fs::path root = dir / ContainerName(container);
        const std::vector<std::string> files = WriteRecording(root, container, spec);
        const std::vector<nlohmann::json> records = GpsRecords(files);
        // One GPS record per second for 4 seconds. Without this check an empty list would match an
        // empty track and the loop would test nothing.
        ASSERT_GE(records.size(), 4u);
        const fs::path out = root / "track.gpx";
        ToolRun run = Tool("track" + Files(files) + " --out " + Quote(out));
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.Lines().size(), 1u);
        EXPECT_EQ(run.Lines()[0]["points"], records.size());
        EXPECT_EQ(run.Lines()[0]["datum"], "WGS-84");

        const Gpx gpx = ParseGpx(ReadOut(out));
        ASSERT_EQ(gpx.points.size(), records.size());
        EXPECT_EQ(gpx.track_names, std::vector<std::string>{spec.car});
        // Given the same start and car as the recording, so it yields the values the fixture
        // wrote.
        fixture::DriveSimulator drive(spec.start.UnixSeconds(), spec.car);
        for (size_t i = 0; i < gpx.points.size(); ++i) {
            SCOPED_TRACE(i);
            // The records come one second apart from the start, so the index of a point is also
            // its second.
            const fixture::GpsSample expected = drive.GpsAt(static_cast<double>(i));
            const GpxPoint& p = gpx.points[i];
            EXPECT_NEAR(p.lat, expected.lat, kPositionTolerance);
            EXPECT_NEAR(p.lon, expected.lon, kPositionTolerance);
            EXPECT_EQ(p.time, expected.time);
            // Stops before the optionals are dereferenced below.
            ASSERT_TRUE(p.ele && p.speed && p.course && p.sat);
            EXPECT_NEAR(*p.ele, expected.alt, 1e-3);
            // The record holds km/h and GPX wants m/s: 36 km/h is written as 10.
            EXPECT_NEAR(*p.speed, expected.speed / 3.6, 1e-3);  // m/s
            EXPECT_NEAR(*p.course, expected.course, 1e-3);
            EXPECT_EQ(*p.sat, expected.satUsed);
        }
    }
}

// CSV: the named columns, one row per record time with GPS and sensor values
// joined; KML and GeoJSON parse and hold the same points; a span keeps only
// the records inside it.
TEST(TrackExport, CsvKmlAndGeoJsonOfASpan) {
    testsupport::TempDir dir;
    const fixture::RecordingSpec spec = SmallSpec(4);
    const std::vector<std::string> files = WriteRecording(dir.path(), Container::kKvr, spec);
    const std::string span = " --from 1 --to 3";

    ToolRun csv_run = Tool("track" + Files(files) + span + " --format csv");
    ASSERT_EQ(csv_run.status, 0) << csv_run.err;
    const CsvTable csv = ParseCsv(csv_run.out);
    for (const char* column :
         {"time_utc", "lat", "lon", "alt", "speed_kmh", "course", "sats", "gx", "gy", "gz", "temp"})
        EXPECT_NE(std::find(csv.header.begin(), csv.header.end(), column), csv.header.end())
            << column;
    // GSensor ten times a second, GPS and otherSensors with it each whole second.
    ASSERT_EQ(csv.rows.size(), 20u);
    fixture::DriveSimulator drive(spec.start.UnixSeconds(), spec.car);
    drive.GpsAt(0);
    for (size_t r = 0; r < csv.rows.size(); ++r) {
        SCOPED_TRACE(r);
        const auto& row = csv.rows[r];
        const double t = 1.0 + 0.1 * static_cast<double>(r);
        EXPECT_NEAR(std::stod(row.at("recording_s")), t, 1e-9);
        const fixture::SensorSample sensor = drive.SensorAt(t);
        EXPECT_NEAR(std::stod(row.at("gx")), sensor.x, 1e-6);
        EXPECT_NEAR(std::stod(row.at("gz")), sensor.z, 1e-6);
        // The position in force: that of the last whole second's GPS record.
        const fixture::GpsSample gps = drive.GpsAt(std::floor(t + 1e-9));
        EXPECT_NEAR(std::stod(row.at("lat")), gps.lat, kPositionTolerance);
        EXPECT_NEAR(std::stod(row.at("lon")), gps.lon, kPositionTolerance);
        // Rows 0 and 10, at 1.0 and 2.0 s, have a GPS record of their own and take its time. The
        // rows between are timed from the recording, and both ways must give the same UTC second.
        const bool whole = r % 10 == 0;
        EXPECT_EQ(row.at("time_source"), whole ? "gps" : "recording");
        EXPECT_EQ(IsoSeconds(QString::fromStdString(row.at("time_utc"))),
                  spec.start.UnixSeconds() + static_cast<int64_t>(std::floor(t + 1e-9)));
    }

    ToolRun kml_run = Tool("track" + Files(files) + span + " --format kml");
    ASSERT_EQ(kml_run.status, 0) << kml_run.err;
    QXmlStreamReader kml(QByteArray::fromStdString(kml_run.out));
    QStringList coordinates, whens;
    while (!kml.atEnd()) {
        if (kml.readNext() != QXmlStreamReader::StartElement) continue;
        if (kml.name() == QString("coordinates"))
            coordinates = kml.readElementText().split(' ', Qt::SkipEmptyParts);
        else if (kml.name() == QString("when"))
            whens << kml.readElementText();
    }
    ASSERT_FALSE(kml.hasError()) << kml.errorString().toStdString();
    // Seconds 1 and 2; the record at 3 is outside the span.
    ASSERT_EQ(coordinates.size(), 2);
    ASSERT_EQ(whens.size(), 2);
    const fixture::GpsSample second1 =
        fixture::DriveSimulator(spec.start.UnixSeconds(), spec.car).GpsAt(1);
    // KML writes longitude before latitude, and so does GeoJSON below.
    const QStringList first = coordinates[0].split(',');
    EXPECT_NEAR(first[0].toDouble(), second1.lon, kPositionTolerance);
    EXPECT_NEAR(first[1].toDouble(), second1.lat, kPositionTolerance);
    // The second time belongs to the second position, one second after the first.
    EXPECT_EQ(IsoSeconds(whens[1]), second1.time + 1);

    ToolRun json_run = Tool("track" + Files(files) + span + " --format geojson");
    ASSERT_EQ(json_run.status, 0) << json_run.err;
    QJsonParseError error;
    const QJsonDocument geo =
        QJsonDocument::fromJson(QByteArray::fromStdString(json_run.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(geo["type"].toString(), "FeatureCollection");
    // A missing key gives an empty Qt value instead of an error, so a wrong structure fails the
    // comparisons below and does not crash.
    const QJsonObject feature = geo["features"][0].toObject();
    EXPECT_EQ(feature["geometry"]["type"].toString(), "LineString");
    const QJsonArray line = feature["geometry"]["coordinates"].toArray();
    ASSERT_EQ(line.size(), 2);
    EXPECT_NEAR(line[0][0].toDouble(), second1.lon, kPositionTolerance);
    EXPECT_NEAR(line[0][1].toDouble(), second1.lat, kPositionTolerance);
    // coordTimes runs parallel to the coordinates, so its first entry is the time of the first
    // point.
    EXPECT_EQ(IsoSeconds(feature["properties"]["coordTimes"][0].toString()), second1.time);
}

// Text from the recording cannot change the files' structure: markup and
// quotes are escaped in GPX and KML, characters XML cannot hold are
// replaced, and CSV cells are quoted with formulas defused. Records without
// a GPS time are timed from the file name's start plus the packet time.
TEST(TrackExport, RecordTextIsEscapedAndMissingGpsTimesComeFromTheRecording) {
    testsupport::TempDir dir;
    // Begins like a spreadsheet formula and holds quotes, markup, an entity that must come back as
    // the literal text &amp;, and two control characters that XML 1.0 forbids.
    const std::string car = "=HYPERLINK(\"http://x\")<b>&amp;'\x01\x1f";
    // The 0 before the car text is the GPS time, which stands for none, so this record has to be
    // timed from the recording.
    fixture::GpsSample a{22.5, 114.05, 10, 36, 90, 3, 8, 11, 0, car};
    fixture::GpsSample b = a;
    b.lat += 0.001;
    b.time = 1773476160;  // 2026-03-14T08:16:00Z, the record's own time
    // The literal is in two parts because a hex escape takes all hex digits that follow it, and
    // the A and the digits would be read as part of \xC1.
    b.carInfo =
        "\xD4\xC1"
        "A12345";  // GB18030, as older recorders write it
    const fs::path flv = dir / "20260314081500_1000_01.flv";
    WriteRecordsFlv(flv, {{2500, fixture::GpsRecord(a)}, {3000, fixture::GpsRecord(b)}});

    ToolRun gpx_run = Tool("track " + Quote(flv));
    ASSERT_EQ(gpx_run.status, 0) << gpx_run.err;
    const Gpx gpx = ParseGpx(gpx_run.out);
    ASSERT_EQ(gpx.points.size(), 2u);
    ASSERT_EQ(gpx.track_names.size(), 1u);
    // The records carry different car texts, but there is one track, named after the first. Each
    // control character becomes one U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(gpx.track_names[0], "=HYPERLINK(\"http://x\")<b>&amp;'\xEF\xBF\xBD\xEF\xBF\xBD");
    // 08:15:00 from the name plus 2.5 s of packet time; then the GPS time.
    EXPECT_EQ(gpx.points[0].time, 1773476100 + 2);
    EXPECT_EQ(gpx.points[1].time, 1773476160);
    // Searches the raw output, so the result does not depend on how the XML reader treats the
    // character.
    EXPECT_EQ(gpx_run.out.find('\x01'), std::string::npos);

    ToolRun kml_run = Tool("track " + Quote(flv) + " --format kml");
    ASSERT_EQ(kml_run.status, 0);
    QXmlStreamReader kml(QByteArray::fromStdString(kml_run.out));
    QStringList names;
    while (!kml.atEnd())
        if (kml.readNext() == QXmlStreamReader::StartElement && kml.name() == QString("name"))
            names << kml.readElementText();
    ASSERT_FALSE(kml.hasError()) << kml.errorString().toStdString();
    // Looks for the name among all name elements, since KML allows one at several levels.
    EXPECT_TRUE(names.contains(QString::fromUtf8("=HYPERLINK(\"http://x\")<b>&amp;'\uFFFD\uFFFD")));

    ToolRun csv_run = Tool("track " + Quote(flv) + " --format csv");
    ASSERT_EQ(csv_run.status, 0);
    const CsvTable csv = ParseCsv(csv_run.out);
    ASSERT_EQ(csv.rows.size(), 2u);
    // The apostrophe in front makes a spreadsheet take the cell as text. Unlike in XML, the
    // control characters are kept as they are.
    EXPECT_EQ(csv.rows[0].at("car"), "'" + car);
    EXPECT_EQ(csv.rows[0].at("time_source"), "recording");
    // The CSV keeps the half second of the 2500 ms packet time, which IsoSeconds drops for the GPX
    // point above.
    EXPECT_EQ(csv.rows[0].at("time_utc"), "2026-03-14T08:15:02.500Z");
    EXPECT_EQ(csv.rows[1].at("time_source"), "gps");
    // The two GB18030 bytes D4 C1 come out as one character of three UTF-8 bytes.
    EXPECT_EQ(csv.rows[1].at("car"),
              "\xE7\xB2\xA4"
              "A12345");                         // read in the code page
    EXPECT_EQ(csv.rows[0].at("lon"), "114.05");  // a number keeps its form
}

// With a map's datum the positions are those the map draws, and the file
// names the datum; without, they are as recorded.
TEST(TrackExport, MapDatumIsAppliedAndNamed) {
    testsupport::TempDir dir;
    // A place in mainland China, where GCJ-02 and BD-09 differ from WGS-84 by hundreds of metres,
    // so a missing or wrong correction is plain to see.
    fixture::GpsSample a{23.5, 113.5, 10, 36, 90, 3, 8, 11, 1773476100, "car"};
    const fs::path flv = dir / "20260314081500_1000_01.flv";
    WriteRecordsFlv(flv, {{0, fixture::GpsRecord(a)}});
    struct Case {
        std::string args;
        int map_type;
        int offset;
        const char* datum;
    };
    // The two numbers are what CorrectPosition gets for the expected position and repeat those in
    // the arguments. The first row passes no options and expects WGS-84.
    const Case cases[] = {{"", 2, 0, "WGS-84"},
                          {" --map 0 --offset 1", 0, 1, "GCJ-02"},
                          {" --map 1 --offset 1", 1, 1, "BD-09"},
                          {" --map 2 --offset 1", 2, 1, "WGS-84"},
                          {" --map 3 --offset 0", 3, 0, "WGS-84"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The row's index makes the file name unique, as the command refuses an output that
        // exists. It works because c is a reference into the array; a copy would have an unrelated
        // address.
        const fs::path out = dir / ("t" + std::to_string(&c - cases) + ".gpx");
        ToolRun run = Tool("track " + Quote(flv) + c.args + " --out " + Quote(out));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.Lines().at(0)["datum"], c.datum);
        const Gpx gpx = ParseGpx(ReadOut(out));
        ASSERT_EQ(gpx.points.size(), 1u);
        const GeoPosition shown = CorrectPosition({a.lat, a.lon}, c.map_type, 1, c.offset, {});
        // Much tighter than kPositionTolerance, because both sides should be the same calculation.
        // The file must therefore carry enough decimals for the shifted position.
        EXPECT_NEAR(gpx.points[0].lat, shown.lat, 1e-9);
        EXPECT_NEAR(gpx.points[0].lon, shown.lon, 1e-9);
        EXPECT_NE(gpx.metadata_desc.find(c.datum), std::string::npos) << gpx.metadata_desc;
    }
}

// No GPS records: an empty track, a message, success. Bad input: a message
// naming the problem and exit 1, and an existing file is not replaced.
TEST(TrackExport, EmptyTrackAndBadInput) {
    testsupport::TempDir dir;
    fixture::RecordingSpec spec = SmallSpec(2);
    // Leaves the drive's records out, so the recording has pictures but no positions.
    spec.records = false;
    const std::vector<std::string> files = WriteRecording(dir.path(), Container::kKvr, spec);
    ToolRun empty = Tool("track" + Files(files));
    EXPECT_EQ(empty.status, 0);
    // The message goes to standard error, so standard output is still a GPX file that parses, with
    // no points in it.
    EXPECT_NE(empty.err.find("no GPS records"), std::string::npos) << empty.err;
    EXPECT_EQ(ParseGpx(empty.out).points.size(), 0u);

    const fs::path existing = dir / "kept.gpx";
    testsupport::WriteFile(existing, "keep me");
    struct Case {
        std::string args;
        std::string message;
    };
    // The existing file serves twice: as an output that must not be overwritten and as an input
    // with the wrong extension.
    const Case cases[] = {
        {"track " + Quote(dir / "absent.kvr"), "absent.kvr: no such file"},
        {"track" + Files(files) + " --from 3 --to 2", "--to must be after --from"},
        {"track" + Files(files) + " --format shp", "--format must be"},
        {"track" + Files(files) + " --offset 1", "--offset 1 needs --map"},
        {"track" + Files(files) + " --out " + Quote(existing), "exists already"},
        {"track " + Quote(existing), "not a .kvr, .avi or .flv file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun run = Tool(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Checked after all the cases, so none of them may have touched the file.
    EXPECT_EQ(testsupport::ReadFile(existing), "keep me");
    // No .part file may be left beside the outputs, whether a run succeeded or was refused.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}
