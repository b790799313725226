/*
 * Feeds recorded and live GPS records to a map panel and checks what its web page ends up holding
 * and drawing. Records go in through the panel's calls, and the results are read back by running
 * script against the page's MapPage.state. The page follows asynchronously, so a test first waits
 * for a condition that marks the update as complete and then compares values. Two tests skip the
 * record path and call the page's own functions, which lets them check splitting, headings and
 * colours with exact input.
 */
#include <string>

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/widgets/DialogTexts.h"
#include "map/widgets/CMapDlg.h"
#include "map_ui/MapPageSupport.h"

using namespace maptest;

// Checks one drive from both sides: 20 points form the route, then 13 live records (0 to 12) move
// the car along it. The live records carry times near 1700000000 while the route's start at 7201,
// so the travelled index cannot come from comparing equal GPS times.
TEST_F(MapPanelTest, RouteModeDrawsTheRouteTheTravelledPartAndTheCar) {
    Configure(1);
    const int kPoints = 20, kPlayed = 12;
    for (int i = 0; i < kPoints; ++i) {
        const Record r = Gps(DriveLat(i), kDriveLon, "", 7201 + i);
        ASSERT_EQ(panel_->AddTrackRecord(7201 + i, r.data(), r.size()), 1);
    }
    // A null record with time -1 is the end marker. It takes a place in the page's route, so the
    // wait below expects 21 entries for 20 positions.
    panel_->AddTrackRecord(-1, nullptr, 0);
    panel_->SetTrackComplete(true);
    ASSERT_TRUE(WaitTrue(View(), QString("MapPage.state.route.length === %1").arg(kPoints + 1)));

    // The quotes, the closing script tag and the bold tag would break out of a script string or
    // become elements if the label were pasted in as markup. It has to survive as plain text in
    // the car's key, label and caption.
    const std::string label = "Car \"7\" </script><b>bold</b>";
    // A return of 0 means the record was not taken, so the same one is offered again after the
    // event loop has run. Moving on instead would leave a gap and the index might never reach 12.
    for (int i = 0; i <= kPlayed; ++i) {
        const Record r = Gps(DriveLat(i), kDriveLon, label, 1700000000 + i);
        while (panel_->PutLiveRecord(i * 1000, r.data(), r.size()) == 0) Spin(5);
    }
    ASSERT_TRUE(WaitTrue(View(), QString("MapPage.state.travelledIndex === %1").arg(kPlayed)));
    // The car has to exist before its latitude is read: with an empty table, the first value is
    // undefined and the next script would fail instead of waiting.
    ASSERT_TRUE(WaitTrue(View(), "Object.keys(MapPage.state.cars).length === 1"));
    // The index can reach 12 before the car does, so the position gets its own wait. A lower bound
    // is enough because the drive's latitude grows with the index.
    ASSERT_TRUE(WaitTrue(View(), QString("Object.values(MapPage.state.cars)[0].lat > %1")
                                     .arg(DriveLat(kPlayed) - 1e-6, 0, 'f', 7)));

    // Everything is fetched in one evaluation, so that all the values compared below describe the
    // same moment on the page.
    const QJsonObject s = EvalJson(
        View(),
        "{routeLines: MapPage.state.routeLines.map(function (l) { return l.points.length; }),"
        " travelled: MapPage.state.travelled, cars: Object.keys(MapPage.state.cars),"
        " car: Object.values(MapPage.state.cars).map(function (c) {"
        "   return {lat: c.lat, lon: c.lon, heading: c.heading, label: c.label, time: c.time}; "
        "})[0],"
        " caption: document.querySelector('.map-car-label').textContent,"
        " injected: document.querySelectorAll('.map-car-label b, body > b').length}");
    EXPECT_EQ(s["routeLines"].toArray(), (QJsonArray{kPoints}));  // the end marker draws nothing
    // Fatal because the next line indexes the first travelled piece.
    ASSERT_EQ(s["travelled"].toArray().size(), 1);
    const QJsonArray travelled = s["travelled"].toArray()[0].toArray();
    // Both ends count: indices 0 to 12 make 13 points.
    EXPECT_EQ(travelled.size(), kPlayed + 1);
    EXPECT_NEAR(travelled.last().toArray()[0].toDouble(), DriveLat(kPlayed), 1e-6);
    EXPECT_EQ(s["cars"].toArray(), (QJsonArray{QString::fromStdString(label)}));
    const QJsonObject car = s["car"].toObject();
    EXPECT_NEAR(car["lat"].toDouble(), DriveLat(kPlayed), 1e-5);
    EXPECT_NEAR(car["lon"].toDouble(), kDriveLon, 1e-5);
    EXPECT_EQ(car["heading"].toInt(), 2);  // 95 degrees: east
    EXPECT_EQ(car["label"].toString(), QString::fromStdString(label));
    // 1700000000 is 22:13:20 UTC, and record 12 is 12 seconds later. The text is therefore in UTC
    // and does not depend on the machine's time zone.
    EXPECT_EQ(car["time"].toString(), "2023-11-14 22:13:32");
    EXPECT_EQ(s["caption"].toString(), QString::fromStdString(label + " 2023-11-14 22:13:32"));
    // Counts bold elements inside the caption or directly under the body, the two places where the
    // label's tags would show up if they had been parsed.
    EXPECT_EQ(s["injected"].toInt(), 0);
}

// Another folder's track replaces the route of the previous one, on the
// page and in the panel's track.
TEST_F(MapPanelTest, ClearedTrackRemovesTheRouteAndTheNextTrackStandsAlone) {
    Configure(1);
    // The index sets both position and time, so drives with overlapping ranges share points
    // exactly. A failed assertion in here leaves only the lambda, and the test goes on to its next
    // wait.
    auto add_drive = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            const Record r = Gps(DriveLat(i), kDriveLon, "", 7201 + i);
            ASSERT_EQ(panel_->AddTrackRecord(7201 + i, r.data(), r.size()), 1);
        }
        panel_->SetTrackComplete(true);
    };
    add_drive(0, 5);
    ASSERT_TRUE(WaitTrue(View(), "MapPage.state.route.length === 5"));
    panel_->ClearTrack();
    ASSERT_TRUE(WaitTrue(View(), "MapPage.state.route.length === 0"));
    {
        // The count is read under the track's lock, and the block releases it before more records
        // are added to the same track.
        ACGPSDataList& track = panel_->Feeder().Track();
        ACObjectLock lock(track);
        EXPECT_EQ(track.Count(), 0);
    }
    add_drive(4, 3);  // begins where the last drive was: still a point of the new track
    // The first drive ended at index 4 and this one covers 4, 5 and 6. If the last point of the
    // old track were still used to drop repeats, only two points would arrive.
    ASSERT_TRUE(WaitTrue(View(), "MapPage.state.route.length === 3"));
    const QJsonObject s = EvalJson(View(), "{first: MapPage.state.route[0]}");
    EXPECT_NEAR(s["first"].toArray()[0].toDouble(), DriveLat(4), 1e-6);
}

TEST_F(MapPanelTest, ClickOnTheRouteSignalsTheNearestPointsTime) {
    Configure(1);
    for (int i = 0; i < 5; ++i) {
        // Points lie 100 seconds apart, so the reported time identifies the point: 7201 for the
        // first, 7301 for the second.
        const Record r = Gps(DriveLat(i), kDriveLon, "", 7201 + 100 * i);
        panel_->AddTrackRecord(7201 + 100 * i, r.data(), r.size());
    }
    panel_->SetTrackComplete(true);
    ASSERT_TRUE(WaitTrue(View(), "MapPage.state.route.length === 5"));
    // The spy has to be connected before the click is fired, or the signal could pass unrecorded.
    QSignalSpy clicks(panel_.get(), &CMapDlg::routeClicked);
    // Fires the click on the line's own handle, a millionth of a degree (about 0.1 m) from point
    // 0, so point 0 is clearly the nearest.
    Eval(View(),
         QString("MapPage.state.routeLines[0].handle.fire('click', {latlng: L.latLng(%1, %2)});")
             .arg(DriveLat(0) + 1e-6, 0, 'f', 7)
             .arg(kDriveLon, 0, 'f', 7));
    // The click travels from the page back to the panel asynchronously, so the event loop must run
    // until the signal arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clicks.isEmpty(); }, kPageTimeoutMs));
    EXPECT_EQ(clicks[0][0].toLongLong(), 7201);
}

TEST_F(MapPanelTest, LiveModeDrawsTheLiveLineAndSeekClearsIt) {
    Configure(0);
    for (int i = 0; i < 3; ++i) {
        const Record r = Gps(DriveLat(i), kDriveLon, "B-1", 1700000000 + i);
        panel_->PutLiveRecord(i, r.data(), r.size());
    }
    // The first half guards the second: until the line exists, reading its points would throw.
    // Records with the same label extend one line, hence three points.
    ASSERT_TRUE(WaitTrue(
        View(), "MapPage.state.live['B-1'] && MapPage.state.live['B-1'].points.length === 3"));
    // Outside route mode there is no route to advance along, so the index keeps its value of -1.
    EXPECT_EQ(Eval(View(), "MapPage.state.travelledIndex").toInt(), -1);
    // The seek notice is a record of five bytes, the word and its terminating zero, sent through
    // the same call as positions.
    const uint8_t seek[] = {'S', 'e', 'e', 'k', 0};
    panel_->PutLiveRecord(3, seek, sizeof seek);
    ASSERT_TRUE(WaitTrue(View(), "Object.keys(MapPage.state.live).length === 0"));
    EXPECT_EQ(Eval(View(), "Object.keys(MapPage.state.cars).length").toInt(), 1);  // the car stays
}

TEST_F(MapPanelTest, ViewIsRestoredFromAndSavedToTempIni) {
    // The saved view is longitude, latitude and zoom separated by slashes, so 114.25/22.75/13 must
    // come back as latitude 22.75, longitude 114.25 and zoom 13.
    Configure(0, "rmmapLongCenter=114.25/22.75/13;expires=Thu, 31 Dec 2099 23:59:59 GMT");
    const QJsonObject view = EvalJson(View(), "MapPage.view()");
    EXPECT_NEAR(view["lat"].toDouble(), 22.75, 1e-3);  // the map centres on whole pixels
    EXPECT_NEAR(view["lon"].toDouble(), 114.25, 1e-3);
    EXPECT_EQ(view["zoom"].toInt(), 13);
    // A position far from the restored view makes the map move, which is what causes a new centre
    // to be saved.
    const Record r = Gps(30.5, 104.0, "C", 1700000000);
    panel_->PutLiveRecord(0, r.data(), r.size());
    ASSERT_TRUE(WaitTrue(View(), "Object.keys(MapPage.state.cars).length === 1"));
    // The car being on the page does not mean the file has been written, so the save gets half a
    // second.
    Spin(500);
    const std::string temp = testsupport::ReadFile(dir_ / "temp.ini");
    EXPECT_NE(temp.find("rmmapLongCenter=104"), std::string::npos) << temp;
    EXPECT_NE(temp.find("/30.5"), std::string::npos) << temp;
}

TEST_F(MapPanelTest, HostPublishesOnlyItsMethodsAndCannotBeDeleted) {
    Configure(0, "saved");
    // A second channel client on the page, as a hostile script would make one.
    Eval(View(),
         "new QWebChannel(qt.webChannelTransport, function (ch) {"
         "  var h = ch.objects.host;"
         "  window.hostMethods = Object.keys(h).filter(function (k) {"
         "    return typeof h[k] === 'function' && k.indexOf('(') < 0; }).sort();"
         "  h.deleteLater();"
         "  setTimeout(function () { h.mapstateinit(function (v) { window.afterDelete = v; }); }, "
         "200);"
         "});");
    // The list leaves out names containing a parenthesis, which are full signatures of methods
    // already listed by their short names.
    ASSERT_TRUE(WaitTrue(View(), "Array.isArray(window.hostMethods)"));
    // Besides its own, only the channel client's own helpers and the inherited
    // deleteLater, which the channel refuses for a registered object.
    EXPECT_EQ(Eval(View(), "window.hostMethods.join(',')").toString().toStdString(),
              "ClickLineCallBack,GoogleMapOK,deleteLater,isOffset,loadanothermap,mapstateinit,"
              "mapstatesave,pageSettings,propertyUpdate,signalEmitted,unwrapProperties,"
              "unwrapQObject");
    // This call is made 200 ms after the deletion request, so an answer with the saved state shows
    // that the host object is still alive.
    ASSERT_TRUE(WaitTrue(View(), "window.afterDelete === 'saved'"));
}

TEST_F(MapPanelTest, BuiltInPageIsShownOnRequestAndOnlyOnce) {
    Configure(0);
    // The script tag serves as the mark of the built-in page: absent at first, present once that
    // page has loaded.
    const QString google_page = "document.querySelector('script[src=\"MapKeys.js\"]') !== null";
    EXPECT_FALSE(Eval(View(), google_page).toBool());
    panel_->LoadBuiltInPage();
    ASSERT_TRUE(WaitTrue(View(), google_page));
    // A built-in page that cannot reach its service asks again; nothing reloads.
    Eval(View(), "window.notReloaded = true;");
    // A variable on the window is lost when a page loads again, so its survival proves that the
    // second request did nothing. The pause gives a reload time to happen.
    panel_->LoadBuiltInPage();
    Spin(1000);
    EXPECT_TRUE(Eval(View(), "window.notReloaded === true").toBool());
}

// Offline, the Google page asks for the built-in page, which cannot reach
// its service either and shows the offline map instead: shown once, never
// reloaded, and it draws the car.
TEST_F(MapPanelTest, UnreachableServiceFallsBackToTheBuiltInPagesOfflineMap) {
    Create(0, "", kMapGoogle);
    const QString built_in =
        "location.href.indexOf('MapDlg.html') < 0 && "
        "document.querySelector('script[src=\"MapKeys.js\"]') !== null";
    ASSERT_TRUE(WaitTrue(View(), built_in))
        << Eval(View(), "location.href").toString().toStdString();
    // The ready flag is tested first so that the adapter is not asked for its grid before the page
    // is set up.
    ASSERT_TRUE(WaitTrue(View(), "MapPage.state.ready && MapPage.adapter().grid().visible"));
    Eval(View(), "window.notReloaded = true;");
    const Record r = Gps(DriveLat(0), kDriveLon, "B-1", 1700000000);
    panel_->PutLiveRecord(0, r.data(), r.size());
    ASSERT_TRUE(WaitTrue(View(), "Object.keys(MapPage.state.cars).length === 1"));
    Spin(2000);
    EXPECT_TRUE(Eval(View(), "window.notReloaded === true").toBool());
}

TEST_F(MapPanelTest, ButtonsKeysAndNewSettings) {
    Configure(0);
    int wakes = 0;
    panel_->SetTrackScanWaker([&] { ++wakes; });
    QPushButton* clear_line = nullptr;
    QLabel* sat_used = nullptr;
    // The controls are looked up by numeric ID among the browser window's children.
    for (QWidget* w : panel_->BrowserWindow()->findChildren<QWidget*>()) {
        if (ControlId(w) == 1059) clear_line = qobject_cast<QPushButton*>(w);
        if (ControlId(w) == 1056) sat_used = qobject_cast<QLabel*>(w);
    }
    ASSERT_TRUE(clear_line && sat_used);
    Spin(300);  // the start timer shows "Clear line" outside route mode
    EXPECT_TRUE(clear_line->isVisible());

    // A second argument of 1 switches to route mode, which hides the button and wakes the track
    // scan once. Switching back shows the button but must not wake the scan, so the count stays at
    // 1.
    panel_->ApplySettings(0, 1);
    EXPECT_FALSE(clear_line->isVisible());
    EXPECT_EQ(wakes, 1);
    panel_->ApplySettings(0, 0);
    EXPECT_TRUE(clear_line->isVisible());
    EXPECT_EQ(wakes, 1);

    // The key press is handled by the panel, so it is activated and given focus first.
    panel_->activateWindow();
    panel_->setFocus();
    EXPECT_FALSE(sat_used->isVisible());
    QTest::keyClick(panel_.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(sat_used->isVisible());

    bool enlarged = false;
    QObject::connect(panel_.get(), &CMapDlg::enlargeToggled, [&](bool on) { enlarged = on; });
    for (QWidget* w : panel_->BrowserWindow()->findChildren<QWidget*>())
        if (ControlId(w) == 1060) qobject_cast<QAbstractButton*>(w)->click();
    EXPECT_TRUE(enlarged);
    EXPECT_TRUE(panel_->Enlarged());
}

TEST_F(MapPanelTest, PageSplitsTheRouteAndTheTravelledPart) {
    // Point strings go straight to the page, cut at 250, inside the first run of 300, to show that
    // a call boundary does not split a line.
    ConfigurePageOnly();
    // 300 points 11 m apart, a 2 km jump, 400 more, then an end marker.
    Eval(View(), R"(
        var pts = [];
        for (var i = 0; i < 300; ++i) pts.push((22.5 + i * 1e-4).toFixed(6) + ',113.900000,1');
        for (var i = 0; i < 400; ++i) pts.push((22.6 + i * 1e-4).toFixed(6) + ',113.900000,1');
        pts.push('0.000000,0.000000,1');
        CreateGpsBackLine('c', pts.slice(0, 250).join(';'));
        CreateGpsBackLine('c', pts.slice(250).join(';'));
        SetPlayBackIndex(600, 1);
        SetPlayBackIndex(100000, 1);
    )");
    const QJsonObject s = EvalJson(View(),
                                   "{route: MapPage.state.route.length,"
                                   " lines: MapPage.state.routeLines.map(function (l) { return "
                                   "l.points.length; }),"
                                   " index: MapPage.state.travelledIndex,"
                                   " pieces: MapPage.state.travelled.map(function (p) { return "
                                   "p.length; })}");
    // 300 + 400 points plus the end marker, which is stored but not drawn.
    EXPECT_EQ(s["route"].toInt(), 701);
    // One line continued across the two calls, a new one after the jump.
    EXPECT_EQ(QJsonDocument(s["lines"].toArray()).toJson(QJsonDocument::Compact).toStdString(),
              "[300,400]");
    EXPECT_EQ(s["index"].toInt(), 600);  // the index beyond is ignored
    // 601 travelled points: 300 before the jump, then pieces of at most 248
    // points, each starting where the last ended.
    EXPECT_EQ(QJsonDocument(s["pieces"].toArray()).toJson(QJsonDocument::Compact).toStdString(),
              "[248,53,248,54]");

    // With nothing but an end marker, index 0 is within the route but has no drawable point, so
    // neither a line nor a travelled piece may appear.
    Eval(View(),
         "OnlyClearLine('c'); CreateGpsBackLine('c', '0.000000,0.000000,1'); "
         "SetPlayBackIndex(0, 1);");
    EXPECT_EQ(EvalJson(View(),
                       "{n: MapPage.state.travelled.length, r: "
                       "MapPage.state.routeLines.length}"),
              (QJsonObject{{"n", 0}, {"r", 0}}));
}

TEST_F(MapPanelTest, PageHeadingsAndLiveLineColours) {
    ConfigurePageOnly();
    // Eight headings, each 45 degrees wide and centred on its direction: 22 still rounds to 0 and
    // 23 to 1. At the top, 337 belongs to 7, while 338 wraps round to 0.
    const struct {
        int course;
        int heading;
    } headings[] = {{0, 0}, {22, 0}, {23, 1}, {90, 2}, {180, 4}, {292, 6}, {337, 7}, {338, 0}};
    for (const auto& h : headings) {
        EXPECT_EQ(Eval(View(), QString("MapPage.headingIndex(%1)").arg(h.course)).toInt(),
                  h.heading)
            << h.course;
    }
    // The calls for the two labels are interleaved to show that points are gathered by label, not
    // by call order.
    Eval(View(),
         "DrawTrackLine('a', 22.5, 113.9); DrawTrackLine('b', 22.6, 113.9); "
         "DrawTrackLine('a', 22.5001, 113.9);");
    const QJsonObject live =
        EvalJson(View(),
                 "{a: MapPage.state.live.a.points.length, colours: [MapPage.state.live.a.colour, "
                 "MapPage.state.live.b.colour], zoom: MapPage.view().zoom}");
    EXPECT_EQ(live["a"].toInt(), 2);
    const QJsonArray colours = live["colours"].toArray();
    EXPECT_NE(colours[0], colours[1]);
    EXPECT_EQ(live["zoom"].toInt(), 16);  // brought close from the world view
}

// Car labels come from the recording: names that plain script objects
// inherit must still be ordinary labels on the page.
TEST_F(MapPanelTest, CarLabelsNamedLikeObjectMembersAreOrdinaryLabels) {
    Configure(0);
    const char* const labels[] = {"__proto__", "constructor", "hasOwnProperty", "toString"};
    // One counter runs through all eight records, so each has its own time and position, and every
    // label gets two points with the others in between.
    int time = 0;
    for (int i = 0; i < 2; ++i) {
        for (const char* label : labels) {
            const Record r = Gps(DriveLat(time), kDriveLon, label, 1700000000 + time);
            while (panel_->PutLiveRecord(time, r.data(), r.size()) == 0) Spin(5);
            ++time;
        }
    }
    // Own properties are inspected because a plain lookup of a name such as toString finds the
    // inherited function even when no line was stored.
    const QString all_drawn =
        "['__proto__', 'constructor', 'hasOwnProperty', 'toString'].every(function (k) {"
        "  var line = Object.getOwnPropertyDescriptor(MapPage.state.live, k);"
        "  return line && line.value.points && line.value.points.length === 2; })";
    ASSERT_TRUE(WaitTrue(View(), all_drawn))
        << Eval(View(), "JSON.stringify(Object.keys(MapPage.state.live))").toString().toStdString();
    // A caption is the label, a space and the time, so the part before the first space is the
    // label.
    const QJsonObject s =
        EvalJson(View(),
                 "{cars: Object.keys(MapPage.state.cars).sort(),"
                 " captions: Array.prototype.map.call(document.querySelectorAll('.map-car-label'),"
                 "   function (e) { return e.textContent.split(' ')[0]; }).sort()}");
    // Script sorting goes by character code, which puts the underscore before lower-case letters.
    const QJsonArray sorted{"__proto__", "constructor", "hasOwnProperty", "toString"};
    EXPECT_EQ(s["cars"].toArray(), sorted);
    EXPECT_EQ(s["captions"].toArray(), sorted);
    // Clearing has to remove these names too, so the seek must leave the table of live lines
    // empty.
    const uint8_t seek[] = {'S', 'e', 'e', 'k', 0};
    panel_->PutLiveRecord(time, seek, sizeof seek);
    ASSERT_TRUE(WaitTrue(View(), "Object.keys(MapPage.state.live).length === 0"));
}
