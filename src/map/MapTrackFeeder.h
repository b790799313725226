#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "map/ACAMFDataList.h"
#include "map/ACGPSDataList.h"
#include "map/GpsRecord.h"
#include "map/MapCorrection.h"
#include "map/MapScript.h"
#include "platform/Event.h"
#include "playback/TrackPreScan.h"

// The map panel's work without its window: the record ring fed by the
// readers, the track fed by the pre-scan, and the two threads that feed the
// page. The live thread follows the playing recording's GPS records; the
// route thread sends the pre-scanned track in batches so the page can draw
// the whole route and highlight the travelled part. Both reach the page only
// through MapScript, and wait until the page has reported ready.
class MapTrackFeeder : public TrackLoader {
  public:
    static constexpr int kRouteBatch = 249;     // points per CreateGpsBackLine call
    static constexpr int kRouteMinBatch = 248;  // fewer pending points wait for more
    static constexpr int kRouteWaitMs = 1000;   // wait for more track points
    static constexpr int kRouteIdleMs = 400;    // poll while route mode is off
    // An empty record ring is waited on until a record or a clear request
    // comes; the time-out only bounds the wait.
    static constexpr int kLiveWaitMs = 100;

    // Values shown in the panel's diagnostic fields.
    struct Diagnostics {
        int32_t sat_used;
        int32_t sat_visible;
        double speed;
        double course;
    };

    struct Hooks {
        std::function<std::string()> language_name;           // current interface language
        std::function<void(const Diagnostics&)> diagnostics;  // called on the live thread
    };

    MapTrackFeeder(int map_type, int offset_setting, int route_mode, Hooks hooks);
    ~MapTrackFeeder() override;
    MapTrackFeeder(const MapTrackFeeder&) = delete;
    MapTrackFeeder& operator=(const MapTrackFeeder&) = delete;

    // Starts the live and route threads; they wait for ScriptReady.
    void Start(MapScript* script);
    // Sets the stop request and waits for both threads.
    void Stop();

    // From the reader threads. 1 without storing before the panel was first
    // shown; otherwise the ring's Put result (0: full, retry).
    int PutLiveRecord(int64_t time, const uint8_t* data, int size);
    // From the track pre-scan: time -1 marks the end of a file. 0 for a
    // repeated position (not stored) or a failed growth.
    int AddTrackRecord(int64_t time, const uint8_t* data, int size) override;
    // The pre-scan has delivered the last file's points.
    void SetTrackComplete(bool complete) override { track_complete_.store(complete); }
    // Another folder's track follows: the track is emptied and the page's
    // route removed. The caller keeps the pre-scan from adding points of
    // the previous folder afterwards.
    void ClearTrack() override;

    // The window was shown: records are taken from now on, the ring restarts empty.
    void OnShown();
    // The page's host methods.
    void OnPageOffset(int16_t flag);
    // The page (the first or a newly loaded one) can take calls: it gets the
    // live lines cleared and the whole route sent from its first point.
    void OnScriptReady();
    // The time (seconds since 1970) of the track point nearest to a click
    // on the route; none for an empty track.
    std::optional<int64_t> OnRouteClick(double latitude, double longitude);
    // New "MapOffset" and "MapPlayBack" values; clears and resends the lines.
    void ApplySettings(int offset_setting, int route_mode);
    // The "Clear line" button.
    void ClearLive() {
        clear_live_.Set();
        live_wake_.Set();
    }
    // Code page of car labels that are not UTF-8; applies to records parsed from now on.
    void SetCodePage(const QString& code_page);

    int RouteMode() const { return route_mode_.load(); }
    int MapType() const { return map_type_; }
    // Positions are drawn corrected: the offset setting is on and the page's
    // map needs it.
    bool Corrected() const { return offset_setting_.load() != 0 && page_offset_.load() != 0; }
    ACGPSDataList& Track() { return track_; }
    ACAMFDataList& Ring() { return ring_; }

  private:
    void LiveLoop();
    void HandleLiveRecord(const uint8_t* data, int length);
    void ShowLivePosition();
    void RouteLoop();
    bool SendRouteBatch();
    bool WaitScriptReady();
    void Call(MapFunction function, const QJsonArray& args);
    std::string CarLabel() const;
    QString CodePage() const;
    void ReportDiagnostics() const;

    const int map_type_;
    const Hooks hooks_;
    MapScript* script_ = nullptr;  // set by Start before the threads run

    ACAMFDataList ring_;   // its object lock guards it
    ACGPSDataList track_;  // its object lock guards it

    // Written by the window thread, read by the workers.
    std::atomic<int> offset_setting_;
    std::atomic<int> route_mode_;
    std::atomic<int16_t> page_offset_{0};
    std::atomic<bool> shown_{false};
    std::atomic<bool> track_complete_{false};
    std::atomic<bool> stop_{false};

    Event clear_live_{Event::Reset::Auto};
    Event live_wake_{Event::Reset::Auto};  // the live thread: a record or a clear request
    Event resend_route_{Event::Reset::Auto};
    Event script_ready_{Event::Reset::Manual};
    Event stop_event_{Event::Reset::Manual};  // wakes the threads' waits at Stop

    // Live thread only.
    GpsValues live_;
    GeoPosition shown_position_;
    GeoPosition previous_raw_;

    // Set by ClearTrack: the loader forgets its previous point first.
    std::atomic<bool> track_restart_{false};
    // Track loader only (the pre-scan thread).
    GpsValues track_values_;
    GeoPosition track_previous_raw_;
    GeoPosition track_corrected_;

    mutable std::mutex label_mutex_;  // guards car_label_ and code_page_
    std::string car_label_;           // written by the live thread, read by both threads
    QString code_page_ = QString::fromLatin1(kDefaultRecorderCodePage);  // written by the window

    std::thread live_thread_;
    std::thread route_thread_;
};
