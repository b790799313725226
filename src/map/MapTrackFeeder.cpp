/*
 * Moves GPS data from the producers to the map page through two worker threads, each with its own
 * locked list: ring_ for live records, track_ for route points. Calls from the window only store
 * atomics and set events, which the loops pick up on their next pass. Neither list's lock is held
 * while the page is called, so a slow page does not block the producers.
 */
#include "map/MapTrackFeeder.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The length is explicit because the trailing zero belongs to the marker; without it the view
// would stop at four bytes and never equal the record.
constexpr std::string_view kSeekMarker("Seek\0", 5);  // the readers' reset marker
constexpr double kNoFix = 0.001;                      // positions this near 0 are never shown
constexpr int kScriptReadyPollMs = 100;  // how often a waiting thread checks the stop request

bool NearZero(GeoPosition p) {
    return (p.lat > -kNoFix && p.lat < kNoFix) || (p.lon > -kNoFix && p.lon < kNoFix);
}

// The page draws in single precision.
double Single(double value) {
    return static_cast<double>(static_cast<float>(value));
}

QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Latitude 22.5 and longitude 114 append "22.500000,114.000000,1;".
void AppendPoint(std::string& out, const GpsPoint& p) {
    char text[96];
    std::snprintf(text, sizeof text, "%.6f,%.6f,1;", p.latitude, p.longitude);
    out += text;
}

}  // namespace

// car_label_ can copy from live_ because live_ is declared earlier in the class and is therefore
// built first.
MapTrackFeeder::MapTrackFeeder(int map_type, int offset_setting, int route_mode, Hooks hooks)
    : map_type_(map_type),
      hooks_(std::move(hooks)),
      offset_setting_(offset_setting),
      route_mode_(route_mode),
      car_label_(live_.car_label) {}

MapTrackFeeder::~MapTrackFeeder() {
    Stop();
}

void MapTrackFeeder::Start(MapScript* script) {
    if (live_thread_.joinable()) return;
    // Stored before the threads are created, since they read it without a lock.
    script_ = script;
    live_thread_ = std::thread(&MapTrackFeeder::LiveLoop, this);
    route_thread_ = std::thread(&MapTrackFeeder::RouteLoop, this);
}

void MapTrackFeeder::Stop() {
    // The flag goes up before the event, so a thread woken by the event finds it set and leaves
    // its loop. It is never cleared, so threads started after a Stop would end at once. The
    // joinable checks let the destructor call this again after an explicit Stop.
    stop_.store(true);
    stop_event_.Set();
    if (live_thread_.joinable()) live_thread_.join();
    if (route_thread_.joinable()) route_thread_.join();
}

int MapTrackFeeder::PutLiveRecord(int64_t time, const uint8_t* data, int size) {
    if (!shown_.load()) return 1;
    int stored;
    {
        ACObjectLock lock(ring_);
        stored = ring_.Put(time, data, size);
    }
    if (stored) live_wake_.Set();
    return stored;
}

void MapTrackFeeder::ClearTrack() {
    {
        ACObjectLock lock(track_);
        track_.Clear();
    }
    // The loader's previous point belongs to the pre-scan thread and has no lock, so it is not
    // reset here; the flag asks AddTrackRecord to do it.
    track_restart_.store(true);
    track_complete_.store(false);
    resend_route_.Set();  // the route thread removes the route from the page
}

int MapTrackFeeder::AddTrackRecord(int64_t time, const uint8_t* data, int size) {
    // exchange takes the request and clears it in one step, so a ClearTrack arriving just
    // afterwards is kept for the next record.
    if (track_restart_.exchange(false)) {
        track_previous_raw_ = {};
        track_corrected_ = {};
    }
    if (time == -1) {
        ACObjectLock lock(track_);
        return track_.Add(-1, 0, 0);
    }
    ParseGpsRecord(data, size, track_values_, CodePage());
    const GeoPosition raw{track_values_.record.lat, track_values_.record.lon};
    // track_values_ keeps the values of earlier records, so a record without a position compares
    // equal here and is dropped too. The comparison uses the raw position, before any correction.
    if (raw.lat == track_previous_raw_.lat && raw.lon == track_previous_raw_.lon) return 0;
    track_corrected_ = CorrectPosition(raw, map_type_, page_offset_.load(), offset_setting_.load(),
                                       track_corrected_);
    track_previous_raw_ = raw;
    ACObjectLock lock(track_);
    return track_.Add(time, track_corrected_.lat, track_corrected_.lon);
}

void MapTrackFeeder::OnShown() {
    shown_.store(true);
    ACObjectLock lock(ring_);
    ring_.ResetWrite();
}

void MapTrackFeeder::OnPageOffset(int16_t flag) {
    page_offset_.store(flag);
    ClearLive();
    resend_route_.Set();
}

void MapTrackFeeder::OnScriptReady() {
    // The clear and resend requests are set before script_ready_, so threads still waiting for the
    // page find them on their first pass.
    ClearLive();
    resend_route_.Set();
    script_ready_.Set();
}

std::optional<int64_t> MapTrackFeeder::OnRouteClick(double latitude, double longitude) {
    ACObjectLock lock(track_);
    return track_.Nearest(latitude, longitude);
}

void MapTrackFeeder::ApplySettings(int offset_setting, int route_mode) {
    offset_setting_.store(offset_setting);
    route_mode_.store(route_mode);
    ClearLive();
    resend_route_.Set();
}

bool MapTrackFeeder::WaitScriptReady() {
    while (!stop_.load()) {
        // Waits in short slices because this event is not set by Stop; the loop then sees the stop
        // flag within about one slice.
        if (script_ready_.Wait(kScriptReadyPollMs)) return true;
    }
    return false;
}

void MapTrackFeeder::Call(MapFunction function, const QJsonArray& args) {
    if (script_) script_->Call(function, args);
}

std::string MapTrackFeeder::CarLabel() const {
    std::lock_guard lock(label_mutex_);
    return car_label_;
}

void MapTrackFeeder::SetCodePage(const QString& code_page) {
    std::lock_guard lock(label_mutex_);
    code_page_ = code_page;
}

QString MapTrackFeeder::CodePage() const {
    std::lock_guard lock(label_mutex_);
    return code_page_;
}

// Live thread: the playing recording's records, oldest first.
void MapTrackFeeder::LiveLoop() {
    if (!WaitScriptReady()) return;
    uint8_t record[ACAMFDataList::kSlotCapacity];
    while (!stop_.load()) {
        // Checked before each record, so a clear request takes effect before the next position is
        // drawn.
        if (clear_live_.Wait(0)) Call(MapFunction::kClearAllTrackLine, {Text(CarLabel())});
        int64_t time = 0;
        // Set on each pass, because Get receives its address and the value is afterwards used as
        // the record's size.
        int length = sizeof record;
        int taken;
        {
            ACObjectLock lock(ring_);
            taken = ring_.Get(&time, record, &length);
        }
        if (!taken) {
            WaitAny({&stop_event_, &live_wake_}, kLiveWaitMs);
            continue;
        }
        HandleLiveRecord(record, length);
    }
}

void MapTrackFeeder::HandleLiveRecord(const uint8_t* data, int length) {
    if (std::string_view(reinterpret_cast<const char*>(data), size_t(length)) == kSeekMarker) {
        Call(MapFunction::kClearAllTrackLine, {Text(CarLabel())});
        return;
    }
    ParseGpsRecord(data, length, live_, CodePage());
    {
        // live_ belongs to this thread alone, so the label is copied under the mutex for the route
        // thread to read.
        std::lock_guard lock(label_mutex_);
        car_label_ = live_.car_label;
    }
    const GeoPosition raw{live_.record.lat, live_.record.lon};
    // Only a changed raw position redraws the car; the diagnostics below are still reported for a
    // record that changes nothing else.
    if (raw.lat != previous_raw_.lat || raw.lon != previous_raw_.lon) {
        ShowLivePosition();
        previous_raw_ = raw;
    }
    ReportDiagnostics();
}

void MapTrackFeeder::ShowLivePosition() {
    shown_position_ = CorrectPosition({live_.record.lat, live_.record.lon}, map_type_,
                                      page_offset_.load(), offset_setting_.load(), shown_position_);
    const GeoPosition p = shown_position_;
    const QString label = Text(live_.car_label);
    if (route_mode_.load()) {
        int32_t index;
        {
            ACObjectLock lock(track_);
            // Searches with the corrected position, because AddTrackRecord stores corrected ones.
            index = track_.FindIndex(p.lat, p.lon);
        }
        Call(MapFunction::kSetPlayBackIndex, {index, 1});
    } else if (!NearZero(p)) {
        // A live line through (0, 0) would cross the globe to a position the car never had.
        Call(MapFunction::kDrawTrackLine, {label, Single(p.lat), Single(p.lon)});
    }
    // Without a fix the car marker and the view stay where they were last put.
    if (NearZero(p)) return;
    const std::string language = hooks_.language_name ? hooks_.language_name() : std::string();
    Call(MapFunction::kMoveCar,
         {label, Single(p.lat), Single(p.lon), static_cast<int>(live_.record.course),
          Text(live_.time_text), Text(language)});
    Call(MapFunction::kFlyTo, {Single(p.lat), Single(p.lon)});
}

void MapTrackFeeder::ReportDiagnostics() const {
    if (hooks_.diagnostics)
        hooks_.diagnostics({live_.record.sat_used, live_.record.sat_visible, live_.record.speed,
                            live_.record.course});
}

// Route thread: the pre-scanned track, in batches, from its first point.
void MapTrackFeeder::RouteLoop() {
    if (!WaitScriptReady()) return;
    while (!stop_.load()) {
        if (resend_route_.Wait(0)) {
            // The page's line is removed before the cursor goes back, so the points sent again do
            // not add to the old route. This also runs with route mode off, which is how a
            // switched-off route disappears.
            Call(MapFunction::kOnlyClearLine, {Text(CarLabel())});
            ACObjectLock lock(track_);
            track_.ResetCursor();
        }
        if (!route_mode_.load()) {
            // Waiting on the stop event instead of sleeping lets Stop end the pause at once.
            stop_event_.Wait(kRouteIdleMs);
            continue;
        }
        // After a sent batch the loop goes straight on, so a long track goes out back to back,
        // with stop and resend requests checked between batches.
        if (!SendRouteBatch()) stop_event_.Wait(kRouteWaitMs);
    }
}

// Sends up to kRouteBatch pending points; false when it is better to wait
// for more (the track is still growing, or everything was sent).
bool MapTrackFeeder::SendRouteBatch() {
    std::string points;
    {
        ACObjectLock lock(track_);
        const int32_t pending = track_.Count() - track_.Cursor();
        const bool all_sent = pending <= 0;
        // While the track grows, a batch needs at least 248 pending points; once it is complete,
        // any remainder goes out. With 500 points and a complete track the batches are 249, 249
        // and 2; on a growing track the last 2 wait. With nothing pending it returns false in both
        // cases.
        if ((!track_complete_.load() || all_sent) && pending < kRouteMinBatch) return false;
        GpsPoint p;
        // The count is tested before Next is called, so a full batch does not take a further point
        // from the cursor and lose it.
        for (int i = 0; i < kRouteBatch && track_.Next(&p.time, &p.latitude, &p.longitude); ++i)
            AppendPoint(points, p);
    }
    if (!points.empty()) points.pop_back();  // no ';' after the last point
    Call(MapFunction::kCreateGpsBackLine, {Text(CarLabel()), QString::fromStdString(points)});
    return true;
}
