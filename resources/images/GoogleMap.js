// The map-service adapter of the Google Maps pages (see MapPage.js). Its
// road map is drawn in the GCJ-02 datum inside China, so the page reports the
// road map as needing the offset.
(function () {
    'use strict';

    function at(lat, lon) { return new google.maps.LatLng(lat, lon); }

    function create(elementId) {
        var map = null;
        return {
            init: function (view) {
                if (typeof google === 'undefined' || !google.maps) return false;
                map = new google.maps.Map(document.getElementById(elementId),
                    {center: at(view.lat, view.lon), zoom: view.zoom, scaleControl: true});
                return true;
            },
            view: function () {
                var c = map.getCenter();
                return {lat: c.lat(), lon: c.lng(), zoom: map.getZoom()};
            },
            setView: function (lat, lon, zoom) {
                map.setZoom(zoom);
                map.setCenter(at(lat, lon));
            },
            panTo: function (lat, lon) { map.panTo(at(lat, lon)); },
            fitBounds: function (points, padding, maxZoom) {
                var bounds = new google.maps.LatLngBounds();
                points.forEach(function (p) { bounds.extend(at(p[0], p[1])); });
                map.fitBounds(bounds, padding);
                google.maps.event.addListenerOnce(map, 'idle', function () {
                    if (map.getZoom() > maxZoom) map.setZoom(maxZoom);
                });
            },
            placeControl: function (element) {
                element.style.margin = '10px';
                map.controls[google.maps.ControlPosition.LEFT_TOP].push(element);
            },
            line: function (points, colour, width, onClick) {
                var line = new google.maps.Polyline({
                    path: points.map(function (p) { return at(p[0], p[1]); }),
                    strokeColor: colour, strokeWeight: width, map: map
                });
                if (onClick) line.addListener('click', function (e) { onClick(e.latLng.lat(), e.latLng.lng()); });
                return line;
            },
            extend: function (line, p) { line.getPath().push(at(p[0], p[1])); },
            removeLine: function (line) { if (line) line.setMap(null); },
            car: function (marker, lat, lon, heading, label, time) {
                marker = marker || new google.maps.Marker({map: map});
                marker.setPosition(at(lat, lon));
                marker.setIcon({url: MapPage.carImage(heading), anchor: new google.maps.Point(12, 12)});
                marker.setTitle(time ? label + ' ' + time : label);  // plain text
                marker.setLabel({text: label});
                return marker;
            },
            isRoadMap: function () { return map.getMapTypeId() === google.maps.MapTypeId.ROADMAP; },
            onViewChange: function (callback) { map.addListener('idle', callback); },
            onKindChange: function (callback) { map.addListener('maptypeid_changed', callback); }
        };
    }

    // The address of the service's script, with the key of MapKeys.js when there is one.
    function serviceUrl(callbackName) {
        var key = MapPage.keyOf('google');
        return 'https://maps.googleapis.com/maps/api/js?callback=' + callbackName +
            (key ? '&key=' + encodeURIComponent(key) : '');
    }

    window.GoogleMap = {create: create, serviceUrl: serviceUrl};
})();
