/*
 * Drives a MapTrackFeeder without a map page: RecordingScript takes the page calls and the tests
 * wait for the ones they expect. The Feeder fixture starts the feeder and reports the page as
 * ready; after that a test adds track points or puts live records. Route mode 1 sends the track in
 * batches, mode 0 draws live records. Calls can arrive on another thread while a test waits, so
 * the recorder guards its list with a mutex. That something does not happen is checked after a
 * sleep or after a later call has come in.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QJsonDocument>

#include "fixture/DriveRecords.h"
#include "map/MapTrackFeeder.h"

namespace {

using namespace std::chrono_literals;

// Records the page calls; waits for one of a function.
class RecordingScript : public MapScript {
  public:
    // The method of the same name hides this type inside the class, so later uses have to say
    // struct Call.
    struct Call {
        MapFunction function;
        QJsonArray args;
    };
    void Call(MapFunction function, const QJsonArray& args) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({function, args});
        // Any call wakes the waiting test; the predicate in WaitFor decides whether it is the one
        // looked for.
        cv_.notify_all();
    }
    std::vector<struct Call> Of(MapFunction f) const {
        std::lock_guard lock(mutex_);
        std::vector<struct Call> out;
        for (const auto& c : calls_)
            if (c.function == f) out.push_back(c);
        return out;
    }
    std::vector<struct Call> All() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The n-th call (from 1) of f, or an empty array after the time-out.
    QJsonArray WaitFor(MapFunction f, size_t n = 1, int timeout_ms = 5000) {
        std::unique_lock lock(mutex_);
        QJsonArray found;
        // The predicate also runs before the first wait, so a call recorded earlier is found at
        // once. It counts from the start each time: with n = 2 and the calls f, g, f, seen reaches
        // 2 at the third call and its arguments are copied. A call without arguments looks the
        // same as a time-out.
        cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
            size_t seen = 0;
            for (const auto& c : calls_)
                if (c.function == f && ++seen == n) found = c.args;
            return seen >= n;
        });
        return found;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<struct Call> calls_;
};

// A record's bytes as the readers hand them on.
struct Record {
    std::string bytes;
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }
    int size() const { return static_cast<int>(bytes.size()); }
};

Record Gps(double lat, double lon, double course = 0, int time = 0) {
    fixture::GpsSample g;
    g.lat = lat;
    g.lon = lon;
    g.course = course;
    g.time = time;
    // The quotes have to reach kMoveCar unchanged, which the live test checks.
    g.carInfo = "Car \"7\"";
    return {fixture::GpsRecord(g)};
}

// Points are separated by semicolons, so "a;b;c" has two of them and counts as 3. The empty array
// of a timed-out WaitFor has no element 1, which reads as empty text and gives 0.
int PointsIn(const QJsonArray& args) {
    const QString text = args.at(1).toString();
    return text.isEmpty() ? 0 : int(text.count(';')) + 1;
}

struct Feeder {
    explicit Feeder(int route_mode, int map_type = kMapOsm, int offset = 0)
        : feeder(map_type, offset, route_mode, {[] { return std::string("English"); }, nullptr}) {
        feeder.Start(&script);
        feeder.OnScriptReady();
    }
    void AddPoints(int n, int first = 0) {
        for (int i = first; i < first + n; ++i) {
            // Locked for one point at a time, so the feeder can read the track in between, as it
            // would while a file is still loading.
            ACObjectLock lock(feeder.Track());
            feeder.Track().Add(1000 + i, 22.0 + i * 1e-4, 113.0);
        }
    }
    // Declared before feeder and so destroyed after it: the feeder was given a pointer to the
    // script.
    RecordingScript script;
    MapTrackFeeder feeder;
};

}  // namespace

TEST(MapTrackFeeder, RouteWaitsForACompleteTrackBelowOneBatch) {
    Feeder f(1);
    f.AddPoints(100);
    // 100 points are fewer than a batch of 249. The sleep gives a send that comes too early the
    // time to show up.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(f.script.Of(MapFunction::kCreateGpsBackLine).empty());
    f.feeder.SetTrackComplete(true);
    const QJsonArray args = f.script.WaitFor(MapFunction::kCreateGpsBackLine);
    EXPECT_EQ(PointsIn(args), 100);
    EXPECT_TRUE(args.at(1).toString().startsWith("22.000000,113.000000,1;22.000100,113.000000,1;"));
    // No semicolon follows the last point; PointsIn relies on that.
    EXPECT_TRUE(args.at(1).toString().endsWith(",1"));
}

TEST(MapTrackFeeder, RouteSendsFullBatchesWhileTheTrackGrows) {
    Feeder f(1);
    f.AddPoints(300);
    // 300 points fill one batch of 249; the 51 left over are too few for a second until the track
    // is complete.
    EXPECT_EQ(PointsIn(f.script.WaitFor(MapFunction::kCreateGpsBackLine)), 249);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(f.script.Of(MapFunction::kCreateGpsBackLine).size(), 1u);  // 51 wait
    f.feeder.SetTrackComplete(true);
    EXPECT_EQ(PointsIn(f.script.WaitFor(MapFunction::kCreateGpsBackLine, 2)), 51);
}

TEST(MapTrackFeeder, PageOffsetReportAndANewPageResendTheRoute) {
    Feeder f(1);
    // With the track already complete, even 3 points go out without waiting for a full batch.
    f.feeder.SetTrackComplete(true);
    f.AddPoints(3);
    ASSERT_EQ(PointsIn(f.script.WaitFor(MapFunction::kCreateGpsBackLine)), 3);
    // A new offset makes the positions already sent wrong, so both kinds of lines are cleared and
    // the route goes out again from its first point.
    f.feeder.OnPageOffset(1);
    EXPECT_FALSE(f.script.WaitFor(MapFunction::kOnlyClearLine).isEmpty());
    EXPECT_FALSE(f.script.WaitFor(MapFunction::kClearAllTrackLine).isEmpty());
    EXPECT_EQ(PointsIn(f.script.WaitFor(MapFunction::kCreateGpsBackLine, 2)), 3);
    // A newly loaded page gets the whole route as well.
    f.feeder.OnScriptReady();
    EXPECT_EQ(PointsIn(f.script.WaitFor(MapFunction::kCreateGpsBackLine, 3)), 3);
}

TEST(MapTrackFeeder, RouteClickTakesTheNearestPointsTime) {
    Feeder f(1);
    EXPECT_FALSE(f.feeder.OnRouteClick(22, 113).has_value());
    {
        ACObjectLock lock(f.feeder.Track());
        f.feeder.Track().Add(7201, 22.5, 113.5);
        f.feeder.Track().Add(9000, 23.5, 114.5);
    }
    // The click is 0.01 degrees off the first point on both axes and about one degree off the
    // second; the answer is the near point's time, not its index.
    EXPECT_EQ(f.feeder.OnRouteClick(22.51, 113.49), 7201);
    EXPECT_EQ(f.feeder.OnRouteClick(23.4, 114.6), 9000);
}

TEST(MapTrackFeeder, RecordsBeforeTheFirstShowAreRefused) {
    Feeder f(0);
    const Record r = Gps(22.5, 113.5);
    // The call answers 1 although the record is dropped, so the test has to look into the ring
    // itself.
    EXPECT_EQ(f.feeder.PutLiveRecord(1, r.data(), r.size()), 1);
    int64_t t;
    uint8_t b[256];
    int n = sizeof b;
    ACObjectLock lock(f.feeder.Ring());
    EXPECT_EQ(f.feeder.Ring().Get(&t, b, &n), 0);
}

TEST(MapTrackFeeder, LiveRecordsDrawMoveAndFly) {
    Feeder f(0);
    f.feeder.OnShown();
    f.script.WaitFor(MapFunction::kOnlyClearLine);  // the fresh page's route reset
    const Record first = Gps(22.5, 113.5, 271.9, 1700000000);
    ASSERT_EQ(f.feeder.PutLiveRecord(1, first.data(), first.size()), 1);
    const QJsonArray move = f.script.WaitFor(MapFunction::kMoveCar);
    ASSERT_EQ(move.size(), 6);
    EXPECT_EQ(move.at(0).toString(), "Car \"7\"");
    // Live positions are compared at float precision. 22.5 has an exact float, so the casts change
    // nothing here, but they would for a value such as 22.6.
    EXPECT_EQ(move.at(1).toDouble(), double(float(22.5)));
    EXPECT_EQ(move.at(3).toInt(), 271);
    EXPECT_EQ(move.at(4).toString(), "2023-11-14 22:13:20");
    EXPECT_EQ(move.at(5).toString(), "English");
    EXPECT_EQ(f.script.WaitFor(MapFunction::kFlyTo).at(1).toDouble(), double(float(113.5)));
    const QJsonArray draw = f.script.WaitFor(MapFunction::kDrawTrackLine);
    EXPECT_EQ(draw.at(2).toDouble(), double(float(113.5)));

    // A repeat moves nothing; a position near (0, 0) is neither drawn nor marked;
    // the marker clears the live lines.
    const Record zero = Gps(0.0004, 113.5);
    // The explicit length keeps the zero byte, at which a string built from the literal alone
    // would end.
    const Record seek{std::string("Seek\0", 5)};
    // The marker goes last: once its clearing call arrives, the two records before it have been
    // handled and the counts below are final. A latitude of 0.0004 is enough to rule a position
    // out, even with a longitude of 113.5.
    for (const Record* r : {&first, &zero, &seek}) f.feeder.PutLiveRecord(2, r->data(), r->size());
    f.script.WaitFor(MapFunction::kClearAllTrackLine, 2);  // once when ready, once for the marker
    EXPECT_EQ(f.script.Of(MapFunction::kMoveCar).size(), 1u);
    EXPECT_EQ(f.script.Of(MapFunction::kFlyTo).size(), 1u);
    EXPECT_EQ(f.script.Of(MapFunction::kDrawTrackLine).size(), 1u);
    EXPECT_EQ(f.script.Of(MapFunction::kOnlyClearLine).size(), 1u);  // the route stays
}

TEST(MapTrackFeeder, LiveRecordsInRouteModeMoveThePlayBackIndex) {
    Feeder f(1);
    f.AddPoints(10);
    f.feeder.OnShown();
    // AddPoints puts point 7 at 22.0 + 7 * 0.0001 = 22.0007, so this position has to give index 7.
    const Record r = Gps(22.0 + 7e-4, 113.0);
    f.feeder.PutLiveRecord(1, r.data(), r.size());
    const QJsonArray args = f.script.WaitFor(MapFunction::kSetPlayBackIndex);
    EXPECT_EQ(args, (QJsonArray{7, 1}));
    EXPECT_TRUE(f.script.Of(MapFunction::kDrawTrackLine).empty());
}

TEST(MapTrackFeeder, TrackLoaderCorrectsAndSkipsRepeats) {
    // This feeder is never started and has no script: AddTrackRecord fills the track directly.
    MapTrackFeeder feeder(kMapGoogle, 1, 1, {});
    feeder.OnPageOffset(1);
    const Record a = Gps(23.5, 113.5);
    EXPECT_EQ(feeder.AddTrackRecord(100, a.data(), a.size()), 1);
    // The time differs but the position is the same, which makes it a repeat: 0 is returned and
    // nothing is added.
    EXPECT_EQ(feeder.AddTrackRecord(101, a.data(), a.size()), 0);
    // A time of -1 without a record is still added, as an entry of its own, and brings the count
    // to 2.
    EXPECT_EQ(feeder.AddTrackRecord(-1, nullptr, 0), 1);
    ACObjectLock lock(feeder.Track());
    ASSERT_EQ(feeder.Track().Count(), 2);
    const GeoPosition want = WgsToGcj({23.5, 113.5});
    EXPECT_EQ(feeder.Track().At(0).latitude, want.lat);
    EXPECT_EQ(feeder.Track().At(0).longitude, want.lon);
    EXPECT_EQ(feeder.Track().At(1).time, -1);
}
