// Shared part of the map pages: the bridge to the player, the saved view,
// the script functions the player calls, and the state they keep. Each page
// supplies an adapter for its map service and calls MapPage.start(adapter).
//
// Adapter: init(view) -> boolean (false when the service is unavailable),
// view() -> {lat, lon, zoom}, setView(lat, lon, zoom), panTo(lat, lon),
// line(points, colour, width, onClick) -> handle, extend(handle, point),
// removeLine(handle), car(handle|null, lat, lon, heading, label, time) -> handle,
// isRoadMap() -> boolean, onViewChange(callback), optionally onKindChange(callback),
// fitBounds(points, paddingPx, maxZoom), placeControl(element), setTiles(tiles)
// (the offline tile sources changed) and showNotice(text).
//
// The player's page settings (host.pageSettings): {tiles, texts, notice}, where
// tiles describes the offline tile sources and texts holds the page's texts
// in the interface language.
(function () {
    'use strict';

    var EARTH_RADIUS_M = 6378137;  // sphere of the route's jump test
    var ROUTE_JUMP_M = 1000;       // a jump this long starts a new line
    var TRAVELLED_PIECE = 248;     // most points in one travelled-part line
    var NEAR_ZOOM_BELOW = 10;      // a farther view is brought close first
    var CLOSE_ZOOM = 16;
    var NO_FIX = 0.001;            // positions this near 0 are not drawn
    var DEFAULT_VIEW = {lon: 179.296875, lat: -0.703107, zoom: 1};
    var VIEW_ENTRY = 'rmmapLongCenter';
    var VIEW_EXPIRES = 'Thu, 31 Dec 2099 23:59:59 GMT';
    var ROUTE_COLOUR = '#0000ff', ROUTE_WIDTH = 5;
    var TRAVELLED_COLOUR = '#ff0000', TRAVELLED_WIDTH = 2;
    var LIVE_WIDTH = 3;
    var LIVE_COLOURS = [
        '#e6194b', '#3cb44b', '#4363d8', '#f58231', '#911eb4', '#46f0f0', '#f032e6', '#bcf60c',
        '#008080', '#9a6324', '#800000', '#808000', '#000075', '#808080', '#ffe119', '#fabebe',
        '#aaffc3', '#e6beff', '#fffac8', '#ffd8b1', '#000000', '#1f77b4', '#d62728', '#2ca02c'];

    var SAVE_INTERVAL_MS = 5000;   // the saved view is written at most this often
    var FIT_PADDING_PX = 24;       // "fit route" leaves this margin around the track
    var FIT_MAX_ZOOM = 17;         // and comes no closer than this
    var DEFAULT_TEXTS = {fitRoute: 'Fit route', fitRouteTip: 'Zoom to the whole route'};

    var adapter = null;
    var host = null;
    var lastSaved = '', lastSaveTime = 0, saveTimer = null;
    var settings = {tiles: null, texts: DEFAULT_TEXTS, notice: ''};
    var language = null;           // the interface language the texts are in
    var fitButton = null;

    // Everything drawn, kept so that the player's tests can read it back.
    var state = {
        ready: false,
        route: [],           // every received route point, [lat, lon]
        routeLines: [],      // {points, handle}
        travelledIndex: -1,
        travelled: [],       // point lists of the travelled-part lines
        // Keyed by the car label, text from the recording: objects without a
        // prototype, so a label such as "__proto__" or "constructor" is a key
        // like any other.
        live: Object.create(null),  // label -> {colour, points, handle}
        cars: Object.create(null),  // label -> {lat, lon, heading, label, time, handle}
        colourNext: 0
    };
    var travelledHandles = [];

    function nearZero(lat, lon) {
        return Math.abs(lat) < NO_FIX || Math.abs(lon) < NO_FIX;
    }

    function distanceM(a, b) {
        var rad = Math.PI / 180;
        var dLat = (b[0] - a[0]) * rad, dLon = (b[1] - a[1]) * rad;
        var h = Math.sin(dLat / 2) * Math.sin(dLat / 2) +
            Math.cos(a[0] * rad) * Math.cos(b[0] * rad) * Math.sin(dLon / 2) * Math.sin(dLon / 2);
        return 2 * EARTH_RADIUS_M * Math.asin(Math.min(1, Math.sqrt(h)));
    }

    // Splits points into lines at jumps of ROUTE_JUMP_M or more and at the
    // (0, 0) end-of-recording markers; pieceSize bounds a line's length.
    function splitLines(points, pieceSize) {
        var lines = [], current = null;
        points.forEach(function (p) {
            if (nearZero(p[0], p[1])) { current = null; return; }
            var last = current && current[current.length - 1];
            if (!current || distanceM(last, p) >= ROUTE_JUMP_M) {
                current = [p];
                lines.push(current);
            } else if (pieceSize && current.length >= pieceSize) {
                current = [last, p];
                lines.push(current);
            } else {
                current.push(p);
            }
        });
        return lines;
    }

    function headingIndex(course) {
        return Math.trunc((course + 22) / 45) & 7;
    }

    function parsePoints(text) {
        var out = [];
        String(text).split(';').forEach(function (item) {
            var f = item.split(',');
            if (f.length < 2) return;
            var lat = parseFloat(f[0]), lon = parseFloat(f[1]);
            if (isFinite(lat) && isFinite(lon)) out.push([lat, lon]);
        });
        return out;
    }

    function bringClose(lat, lon) {
        if (adapter.view().zoom < NEAR_ZOOM_BELOW) adapter.setView(lat, lon, CLOSE_ZOOM);
    }

    function routeClicked(lat, lon) {
        if (host) host.ClickLineCallBack(lat, lon);
    }

    // --- the script functions the player calls ---

    window.clearAllTrackLine = function (label) {
        Object.keys(state.live).forEach(function (k) { adapter.removeLine(state.live[k].handle); });
        state.live = Object.create(null);
    };

    window.DrawTrackLine = function (label, lat, lon) {
        bringClose(lat, lon);
        var line = state.live[label];
        if (!line) {
            var colour = LIVE_COLOURS[state.colourNext++ % LIVE_COLOURS.length];
            line = state.live[label] = {colour: colour, points: [], handle: null};
        }
        line.points.push([lat, lon]);
        if (line.handle) adapter.extend(line.handle, [lat, lon]);
        else line.handle = adapter.line([[lat, lon]], line.colour, LIVE_WIDTH, null);
    };

    window.MoveCar = function (label, lat, lon, course, time, languageName) {
        if (languageName !== undefined && language !== null && languageName !== language) {
            refreshSettings(false);
        }
        if (languageName !== undefined) language = languageName;
        bringClose(lat, lon);
        var car = state.cars[label] || {handle: null};
        car.lat = lat;
        car.lon = lon;
        car.heading = headingIndex(course);
        car.label = String(label);
        car.time = String(time);
        car.handle = adapter.car(car.handle, lat, lon, car.heading, car.label, car.time);
        state.cars[label] = car;
    };

    window.flyto = function (lat, lon) {
        adapter.panTo(lat, lon);
    };

    window.CreateGpsBackLine = function (label, pointsText) {
        parsePoints(pointsText).forEach(function (p) {
            var last = state.routeLines[state.routeLines.length - 1];
            var prev = state.route[state.route.length - 1];
            state.route.push(p);
            if (nearZero(p[0], p[1])) return;
            var continues = last && prev && !nearZero(prev[0], prev[1]) &&
                last.points[last.points.length - 1] === prev && distanceM(prev, p) < ROUTE_JUMP_M;
            if (continues) {
                last.points.push(p);
                adapter.extend(last.handle, p);
            } else {
                state.routeLines.push(
                    {points: [p], handle: adapter.line([p], ROUTE_COLOUR, ROUTE_WIDTH, routeClicked)});
            }
        });
    };

    window.SetPlayBackIndex = function (index, moveMap) {
        if (index < 0 || index >= state.route.length) return;
        travelledHandles.forEach(function (h) { adapter.removeLine(h); });
        travelledHandles = [];
        state.travelledIndex = index;
        state.travelled = splitLines(state.route.slice(0, index + 1), TRAVELLED_PIECE);
        state.travelled.forEach(function (points) {
            travelledHandles.push(adapter.line(points, TRAVELLED_COLOUR, TRAVELLED_WIDTH, null));
        });
        var p = state.route[index];
        if (moveMap && !nearZero(p[0], p[1])) adapter.panTo(p[0], p[1]);
    };

    window.OnlyClearLine = function (label) {
        state.routeLines.forEach(function (l) { adapter.removeLine(l.handle); });
        travelledHandles.forEach(function (h) { adapter.removeLine(h); });
        travelledHandles = [];
        state.route = [];
        state.routeLines = [];
        state.travelled = [];
        state.travelledIndex = -1;
    };

    // --- fit route ---

    // Every point the page shows: the route, the live lines and the cars.
    function shownPoints() {
        var points = [];
        var add = function (p) { if (!nearZero(p[0], p[1])) points.push(p); };
        state.route.forEach(add);
        Object.keys(state.live).forEach(function (k) { state.live[k].points.forEach(add); });
        Object.keys(state.cars).forEach(function (k) { add([state.cars[k].lat, state.cars[k].lon]); });
        return points;
    }

    // Brings the whole track into view; false when there is nothing to show.
    function fitRoute() {
        var points = shownPoints();
        if (!points.length || !adapter || !adapter.fitBounds) return false;
        adapter.fitBounds(points, FIT_PADDING_PX, FIT_MAX_ZOOM);
        return true;
    }

    function makeFitButton() {
        fitButton = document.createElement('button');
        fitButton.type = 'button';
        fitButton.className = 'map-fit';
        fitButton.addEventListener('click', function (e) {
            e.stopPropagation();
            fitRoute();
        });
        applyTexts();
        if (adapter.placeControl) adapter.placeControl(fitButton);
        else document.body.appendChild(fitButton);
    }

    function applyTexts() {
        var texts = settings.texts || DEFAULT_TEXTS;
        if (!fitButton) return;
        fitButton.textContent = texts.fitRoute || DEFAULT_TEXTS.fitRoute;  // data, never markup
        fitButton.title = texts.fitRouteTip || DEFAULT_TEXTS.fitRouteTip;
    }

    function readSettings(done) {
        if (!host || !host.pageSettings) { done(settings); return; }
        host.pageSettings(function (value) {
            if (value && typeof value === 'object') settings = value;
            done(settings);
        });
    }

    // The player changed the tile sources or the language: the page takes
    // the new settings; the tile layers are rebuilt only when asked.
    function refreshSettings(tilesChanged) {
        readSettings(function () {
            applyTexts();
            if (!state.ready) return;
            if (tilesChanged && adapter.setTiles) adapter.setTiles(settings.tiles);
            if (adapter.showNotice) adapter.showNotice(settings.notice || '');
        });
    }

    // --- the saved view ---

    function parseView(text) {
        var m = new RegExp(VIEW_ENTRY + '=([^;]*)').exec(String(text || ''));
        if (!m) return null;
        var f = decodeURIComponent(m[1]).split('/').map(parseFloat);
        if (f.length < 3 || !f.every(isFinite)) return null;
        return {lon: f[0], lat: f[1], zoom: f[2]};
    }

    function viewEntry() {
        var v = adapter.view();
        return VIEW_ENTRY + '=' + [v.lon, v.lat, v.zoom].join('/') + ';expires=' + VIEW_EXPIRES;
    }

    function saveView() {
        if (!adapter || !state.ready) return;
        var entry = viewEntry();
        if (entry === lastSaved) return;
        lastSaved = entry;
        lastSaveTime = Date.now();
        document.cookie = entry;
        if (host) host.mapstatesave(entry);
    }

    // The view is saved as it changes, since a message sent while the page
    // unloads may not arrive; while the car moves the map, at most every
    // SAVE_INTERVAL_MS, and always the last view.
    function viewChanged() {
        if (saveTimer) return;
        var wait = Math.max(0, lastSaveTime + SAVE_INTERVAL_MS - Date.now());
        saveTimer = setTimeout(function () { saveTimer = null; saveView(); }, wait);
    }

    function connectHost(done) {
        if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined') { done(null); return; }
        new QWebChannel(qt.webChannelTransport, function (channel) { done(channel.objects.host); });
    }

    function savedView(done) {
        var own = parseView(document.cookie);
        if (own || !host) { done(own || DEFAULT_VIEW); return; }
        host.mapstateinit(function (text) { done(parseView(text) || DEFAULT_VIEW); });
    }

    function start(pageAdapter) {
        adapter = pageAdapter;
        connectHost(function (h) {
            host = h;
            savedView(function (view) {
                readSettings(function () { startMap(view); });
            });
        });
        window.addEventListener('beforeunload', saveView);
    }

    function startMap(view) {
        if (!adapter.init(view, settings)) {
            if (host) host.loadanothermap();
            return;
        }
        adapter.onViewChange(viewChanged);
        makeFitButton();
        if (adapter.showNotice) adapter.showNotice(settings.notice || '');
        state.ready = true;
        if (!host) return;
        var reportKind = function () { host.isOffset(adapter.isRoadMap() ? 1 : 0); };
        if (adapter.onKindChange) adapter.onKindChange(reportKind);
        reportKind();
        host.GoogleMapOK();
    }

    // The car marker's picture: an arrow for one of eight headings, N first.
    function carElement(heading, label, time) {
        var box = document.createElement('div');
        box.className = 'map-car';
        var arrow = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
        arrow.setAttribute('viewBox', '-10 -10 20 20');
        arrow.setAttribute('width', '24');
        arrow.setAttribute('height', '24');
        var path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
        path.setAttribute('d', 'M0,-9 L7,8 L0,4 L-7,8 Z');
        path.setAttribute('fill', '#d00000');
        path.setAttribute('stroke', '#ffffff');
        path.setAttribute('transform', 'rotate(' + heading * 45 + ')');
        arrow.appendChild(path);
        var caption = document.createElement('div');
        caption.className = 'map-car-label';
        caption.textContent = time ? label + ' ' + time : label;  // data, never markup
        box.appendChild(arrow);
        box.appendChild(caption);
        return box;
    }

    // Loads a map service's script, then starts the page; a script that
    // cannot be loaded starts the fallback adapter when one is given, and
    // otherwise no map, which asks for the built-in page.
    function startWithService(url, callbackName, pageAdapter, fallbackAdapter) {
        var started = false;
        var go = function (available) {
            if (started) return;
            started = true;
            start(available ? pageAdapter : fallbackAdapter || {init: function () { return false; }});
        };
        if (!url) { go(false); return; }
        window[callbackName] = function () { go(true); };
        var script = document.createElement('script');
        script.src = url;
        script.async = true;
        script.onerror = function () { go(false); };
        document.head.appendChild(script);
    }

    // A heading arrow as an image address, for services that take marker pictures.
    function carImage(heading) {
        var svg = '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="-10 -10 20 20">' +
            '<path d="M0,-9 L7,8 L0,4 L-7,8 Z" fill="#d00000" stroke="#ffffff" transform="rotate(' +
            (heading & 7) * 45 + ')"/></svg>';
        return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
    }

    function keyOf(service) {
        return (typeof MAP_KEYS !== 'undefined' && MAP_KEYS[service]) ? String(MAP_KEYS[service]) : '';
    }

    window.MapPage = {
        state: state,
        view: function () { return adapter && state.ready ? adapter.view() : null; },
        start: start,
        fitRoute: fitRoute,
        reloadTiles: function () { refreshSettings(true); },
        refreshTexts: function () { refreshSettings(false); },
        settings: function () { return settings; },
        adapter: function () { return adapter; },
        startWithService: startWithService,
        carImage: carImage,
        keyOf: keyOf,
        carElement: carElement,
        headingIndex: headingIndex,
        splitLines: splitLines
    };
})();
