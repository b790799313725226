// The map-service adapter of the Leaflet pages (see MapPage.js). Tiles come
// from the player through the "varrow-tile:" scheme: an offline source
// (an MBTiles file or a tile folder) drawn over the online tiles the player
// fetches and caches. Where no tile shows, a labelled latitude/longitude grid
// is drawn; a scale bar and the "fit route" button are always there.
(function () {
    'use strict';

    var LOCAL_TILES = 'varrow-tile:local/{z}/{x}/{y}';
    var ONLINE_TILES = 'varrow-tile:online/{z}/{x}/{y}';
    var MAX_ZOOM = 19;
    var GRID_PANE = 'mapGrid';
    var GRID_PANE_Z = 350;  // above the tiles (200), below the lines (400) and the car (600)
    // Grid spacings in degrees, widest first; the finest one whose lines lie
    // at least GRID_MIN_SPACING_PX apart is drawn.
    var GRID_STEPS = [90, 45, 30, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002,
        0.001, 0.0005, 0.0002, 0.0001];
    var GRID_MIN_SPACING_PX = 90;
    var GRID_MAX_LINES = 100;  // per direction, whatever the window size
    var GRID_LAT_LIMIT = 85;   // the map's projection ends near here
    var LABEL_INSET_PX = 4;
    var GRID_COLOUR = '#606060';

    function escapeText(text) {
        return String(text).replace(/[&<>"']/g, function (c) {
            return {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'}[c];
        });
    }

    function decimalsOf(step) {
        return Math.max(0, Math.ceil(-Math.log10(step) - 1e-9));
    }

    // "22.5°N", "113.25°E", "0°".
    function degreeText(value, step, positive, negative) {
        if (Math.abs(value) < step / 2) return '0°';
        var text = Math.abs(value).toFixed(decimalsOf(step)) + '°';
        return text + (value > 0 ? positive : negative);
    }

    function normalLongitude(lon) {
        return ((lon + 180) % 360 + 360) % 360 - 180;
    }

    function gridStep(map) {
        var bounds = map.getBounds(), width = map.getSize().x;
        var degreesPerPx = (bounds.getEast() - bounds.getWest()) / Math.max(1, width);
        for (var i = GRID_STEPS.length - 1; i >= 0; --i) {
            if (GRID_STEPS[i] / degreesPerPx >= GRID_MIN_SPACING_PX) return GRID_STEPS[i];
        }
        return GRID_STEPS[0];
    }

    // The latitude/longitude grid, drawn whenever no tile is shown.
    function Grid(map) {
        var group = L.layerGroup().addTo(map);
        var shown = false;
        var info = {visible: false, step: 0, latitudes: [], longitudes: []};

        function label(latlng, text, className) {
            var element = document.createElement('div');
            element.className = 'map-grid-label ' + className;
            element.textContent = text;
            return L.marker(latlng, {
                pane: GRID_PANE, interactive: false, keyboard: false,
                icon: L.divIcon({html: element, className: '', iconSize: null})
            });
        }

        function line(points) {
            return L.polyline(points, {
                pane: GRID_PANE, interactive: false, color: GRID_COLOUR, weight: 1, opacity: 0.7
            });
        }

        function draw() {
            group.clearLayers();
            info = {visible: shown, step: 0, latitudes: [], longitudes: []};
            if (!shown) return;
            var step = gridStep(map), bounds = map.getBounds(), size = map.getSize();
            info.step = step;
            var west = bounds.getWest(), east = bounds.getEast();
            var south = Math.max(-GRID_LAT_LIMIT, bounds.getSouth());
            var north = Math.min(GRID_LAT_LIMIT, bounds.getNorth());
            var labelLon = map.containerPointToLatLng([LABEL_INSET_PX, 0]).lng;
            var labelLat = map.containerPointToLatLng([0, size.y - LABEL_INSET_PX]).lat;
            var first = Math.ceil(south / step), last = Math.floor(north / step);
            for (var i = first; i <= last && i - first < GRID_MAX_LINES; ++i) {
                var lat = i * step;
                var text = degreeText(lat, step, 'N', 'S');
                group.addLayer(line([[lat, west], [lat, east]]));
                group.addLayer(label([lat, labelLon], text, 'map-grid-lat'));
                info.latitudes.push(text);
            }
            first = Math.ceil(west / step);
            last = Math.floor(east / step);
            for (var j = first; j <= last && j - first < GRID_MAX_LINES; ++j) {
                var lon = j * step;
                var normal = normalLongitude(lon);
                var lonText = Math.abs(Math.abs(normal) - 180) < step / 2 ? '180°' :
                    degreeText(normal, step, 'E', 'W');
                group.addLayer(line([[south, lon], [north, lon]]));
                group.addLayer(label([labelLat, lon], lonText, 'map-grid-lon'));
                info.longitudes.push(lonText);
            }
        }

        map.on('moveend zoomend resize', draw);
        return {
            show: function (on) {
                if (on === shown) return;
                shown = on;
                draw();
            },
            info: function () { return info; }
        };
    }

    // The tile layers of the player's sources; tells the grid whether any
    // tile is on screen.
    function Tiles(map, grid) {
        var layers = [];
        var loaded = {};  // layer index -> set of tile keys on screen

        function count() {
            return Object.keys(loaded).reduce(function (n, i) {
                return n + Object.keys(loaded[i]).length;
            }, 0);
        }

        function update() { grid.show(count() === 0); }

        function add(url, options, index) {
            var layer = L.tileLayer(url, options);
            loaded[index] = Object.create(null);
            var key = function (e) { return e.coords.z + '/' + e.coords.x + '/' + e.coords.y; };
            layer.on('tileload', function (e) { loaded[index][key(e)] = true; update(); });
            layer.on('tileunload tileerror', function (e) { delete loaded[index][key(e)]; update(); });
            layer.addTo(map);
            layers.push(layer);
        }

        function attribution(source) {
            return source && source.attribution ? escapeText(source.attribution) : '';
        }

        return {
            set: function (tiles) {
                layers.forEach(function (l) { map.removeLayer(l); });
                layers = [];
                loaded = {};
                tiles = tiles || {};
                // The online tiles lie under the offline ones, so where the
                // offline source has no tile the online one shows through.
                if (tiles.online) {
                    add(ONLINE_TILES, {
                        maxZoom: MAX_ZOOM, maxNativeZoom: tiles.online.maxZoom || MAX_ZOOM,
                        attribution: attribution(tiles.online)
                    }, 0);
                }
                // Below the offline source's coarsest level the layer stands
                // back (drawing its tiles smaller would ask for a great many);
                // beyond its finest level its tiles are drawn enlarged.
                if (tiles.local) {
                    add(LOCAL_TILES, {
                        maxZoom: MAX_ZOOM, minZoom: tiles.local.minZoom || 0,
                        maxNativeZoom: tiles.local.maxZoom || MAX_ZOOM,
                        attribution: attribution(tiles.local)
                    }, 1);
                }
                update();
            },
            count: count
        };
    }

    function create(elementId) {
        var map = null, grid = null, tiles = null, notice = null;

        function control(position, element) {
            var Control = L.Control.extend({
                onAdd: function () {
                    L.DomEvent.disableClickPropagation(element);
                    return element;
                }
            });
            new Control({position: position}).addTo(map);
        }

        return {
            init: function (view, settings) {
                if (typeof L === 'undefined') return false;
                // The map's own zoom range, not the narrower one of an
                // offline source, so that the user can zoom out beyond it.
                map = L.map(elementId, {
                    zoomControl: true, worldCopyJump: true, minZoom: 0, maxZoom: MAX_ZOOM
                })
                    .setView([view.lat, view.lon], view.zoom);
                map.createPane(GRID_PANE).style.zIndex = GRID_PANE_Z;
                L.control.scale({position: 'bottomright', metric: true, imperial: true}).addTo(map);
                grid = Grid(map);
                tiles = Tiles(map, grid);
                tiles.set(settings && settings.tiles);
                notice = document.createElement('div');
                notice.className = 'map-notice';
                control('topleft', notice);
                return true;
            },
            view: function () {
                var c = map.getCenter();
                return {lat: c.lat, lon: c.lng, zoom: map.getZoom()};
            },
            setView: function (lat, lon, zoom) { map.setView([lat, lon], zoom); },
            // The car's position moves the map once a second: a jump of a few
            // pixels, where a glide would draw the whole map some fifteen
            // times in software for each move.
            panTo: function (lat, lon) { map.panTo([lat, lon], {animate: false}); },
            fitBounds: function (points, padding, maxZoom) {
                map.fitBounds(L.latLngBounds(points), {padding: [padding, padding], maxZoom: maxZoom});
            },
            placeControl: function (element) { control('topleft', element); },
            setTiles: function (sources) { tiles.set(sources); },
            showNotice: function (text) {
                notice.textContent = text;  // data, never markup
                notice.style.display = text ? '' : 'none';
            },
            line: function (points, colour, width, onClick) {
                var line = L.polyline(points, {color: colour, weight: width}).addTo(map);
                if (onClick) line.on('click', function (e) { onClick(e.latlng.lat, e.latlng.lng); });
                return line;
            },
            extend: function (line, point) { line.addLatLng(point); },
            removeLine: function (line) { if (line) map.removeLayer(line); },
            car: function (marker, lat, lon, heading, label, time) {
                var icon = L.divIcon({
                    html: MapPage.carElement(heading, label, time),
                    className: '', iconSize: [24, 24], iconAnchor: [12, 12]
                });
                if (!marker) return L.marker([lat, lon], {icon: icon}).addTo(map);
                marker.setLatLng([lat, lon]);
                marker.setIcon(icon);
                return marker;
            },
            isRoadMap: function () { return true; },
            onViewChange: function (callback) { map.on('moveend', callback); },
            // For the player's tests: the map, the grid and the tiles on screen.
            map: function () { return map; },
            grid: function () { return grid.info(); },
            tilesShown: function () { return tiles.count(); }
        };
    }

    window.LeafletMap = {create: create, degreeText: degreeText};
})();
