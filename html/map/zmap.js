// The map page's script: GPS positions of an experiment as coloured points.
//
// The program calls, one statement at a time:
//   cleanPoints()                         remove every point and the route
//   AddPointM(lat, lng, "#rrggbb", "title") one coloured point with its title
//   AddPointP(lat, lng)                   one plain point of a route
//   setBounds()                           fit the view to the points
// It never reads anything back; mapState() is there for tests and for debugging.
//
// The map is drawn with Leaflet from the system's libjs-leaflet package. With a
// network, OpenStreetMap's standard tiles lie under the points, credited once a tile
// has arrived; without one, the points still show over a labelled coordinate grid, and
// nothing complains.
"use strict";

(function () {
  var points = [];        // {lat, lng, color, title}
  var routePoints = [];   // {lat, lng}
  var boundsCalls = 0;
  var gridDraws = 0;      // for tests: grids drawn, and whether the view is on the move
  var moving = false;
  var tileState = "none"; // none | requested | loaded | failed
  var map = null;
  var pointLayer = null;
  var routeLayer = null;
  var routeLine = null;
  var gridLayer = null;
  var tiles = null;
  var credit = null;      // the tiles' attribution control, there while tiles show

  var OSM_URL = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
  var OSM_ATTRIBUTION = "&copy; <a href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a> contributors";

  function finite(x) {
    return typeof x === "number" && isFinite(x);
  }

  // A step between grid lines that gives about six lines across `span` degrees.
  function gridStep(span) {
    var steps = [45, 30, 15, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001,
                 0.0005, 0.0002, 0.0001, 0.00005, 0.00002, 0.00001];
    for (var i = 0; i < steps.length; i++)
      if (span / steps[i] >= 4)
        return steps[i];
    return steps[steps.length - 1];
  }

  function degreesText(v, step) {
    var decimals = 0;
    while (decimals < 6 && Math.abs(Math.round(step * Math.pow(10, decimals)) - step * Math.pow(10, decimals)) > 1e-9)
      decimals++;
    return v.toFixed(decimals) + "\u00b0";
  }

  // Size of a grid label, measured in the map itself so that it inherits the same font.
  function labelSize(content) {
    var probe = document.createElement("div");
    probe.className = "grid-label";
    probe.style.position = "absolute";
    probe.style.visibility = "hidden";
    probe.textContent = content;
    map.getContainer().appendChild(probe);
    var size = {w: probe.offsetWidth, h: probe.offsetHeight};
    probe.parentNode.removeChild(probe);
    return size;
  }

  // The map's own controls (zoom buttons, scale, credit) in map pixels, with a margin.
  function controlBoxes() {
    var origin = map.getContainer().getBoundingClientRect();
    return Array.prototype.map.call(map.getContainer().querySelectorAll(".leaflet-control"), function (c) {
      var r = c.getBoundingClientRect();
      return {x: r.left - origin.left - 3, y: r.top - origin.top - 3, w: r.width + 6, h: r.height + 6};
    }).filter(function (b) { return b.w > 6 && b.h > 6; });
  }

  function meet(a, b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  }

  // Grid labels stand inside the view beside their lines, clear of the controls and of
  // one another: latitudes at the left edge, moved right past the zoom buttons when
  // these are in the way; longitudes along the bottom. A label that cannot stand by
  // its line so is left out.
  function placeLabels(lats, lngs, step) {
    var view = map.getSize();
    var controls = controlBoxes();
    var placed = [];
    var inside = function (b) { return b.x >= 2 && b.y >= 2 && b.x + b.w <= view.x - 2 && b.y + b.h <= view.y - 2; };
    var clear = function (b) {
      return inside(b) && !controls.some(function (c) { return meet(b, c); })
             && !placed.some(function (p) { return meet(b, p.box); });
    };
    var add = function (box, content, kind) {
      placed.push({box: box, text: content});
      gridLayer.addLayer(L.marker(map.containerPointToLatLng([box.x, box.y]), {
        icon: L.divIcon({className: "grid-label " + kind, html: content, iconSize: null, iconAnchor: [0, 0]}),
        pane: "gridPane", interactive: false, keyboard: false}));
    };
    var centre = map.getCenter();
    lats.forEach(function (lat) {
      var content = degreesText(lat, step), size = labelSize(content);
      var y = map.latLngToContainerPoint([lat, centre.lng]).y;
      var box = {x: 2, y: Math.round(y - size.h / 2), w: size.w, h: size.h};
      controls.forEach(function (c) {
        if (meet(box, c))
          box.x = Math.ceil(c.x + c.w);
      });
      if (clear(box))
        add(box, content, "grid-lat");
    });
    lngs.forEach(function (lng) {
      var content = degreesText(lng, step), size = labelSize(content);
      var x = map.latLngToContainerPoint([centre.lat, lng]).x;
      var box = {x: Math.round(x - size.w / 2), y: view.y - 2 - size.h, w: size.w, h: size.h};
      if (clear(box))
        add(box, content, "grid-lng");
    });
  }

  function drawGrid() {
    if (!map || !gridLayer)
      return;
    gridLayer.clearLayers();
    var b = map.getBounds();
    var south = Math.max(b.getSouth(), -85), north = Math.min(b.getNorth(), 85);
    var west = b.getWest(), east = b.getEast();
    var step = gridStep(Math.max(north - south, (east - west) / 2));
    var style = {pane: "gridPane", color: "#7a8a99", weight: 1, opacity: 0.6, interactive: false};
    var lats = [], lngs = [];
    for (var lat = Math.ceil(south / step) * step; lat <= north; lat += step) {
      gridLayer.addLayer(L.polyline([[lat, west], [lat, east]], style));
      lats.push(lat);
    }
    for (var lng = Math.ceil(west / step) * step; lng <= east; lng += step) {
      gridLayer.addLayer(L.polyline([[south, lng], [north, lng]], style));
      lngs.push(lng);
    }
    placeLabels(lats, lngs, step);
    gridDraws++;
  }

  // The tiles' credit shows once a tile is on the map, and goes with the tiles.
  function showCredit() {
    if (credit || !map)
      return;
    credit = L.control.attribution().addAttribution(OSM_ATTRIBUTION).addTo(map);
    drawGrid();
  }

  function addTiles() {
    if (!map || tiles)
      return;
    tiles = L.tileLayer(OSM_URL, {maxZoom: 19});
    tileState = "requested";
    tiles.on("tileload", function () {
      tileState = "loaded";
      showCredit();
    });
    // A tile that cannot be fetched leaves the grid visible; no message.
    tiles.on("tileerror", function () { if (tileState !== "loaded") tileState = "failed"; });
    tiles.addTo(map);
  }

  function removeTiles() {
    if (map && tiles) {
      map.removeLayer(tiles);
      tiles = null;
      tileState = "none";
    }
    if (map && credit) {
      map.removeControl(credit);
      credit = null;
      drawGrid();
    }
  }

  function setUp() {
    var box = document.getElementById("map");
    if (typeof L === "undefined") {
      box.textContent = "The map library is missing (install the libjs-leaflet package). "
                        + "Points are kept and shown once it is there.";
      box.className = "missing";
      return;
    }
    // Canvas draws thousands of points far faster than one SVG element each.
    map = L.map(box, {worldCopyJump: true, zoomSnap: 0.25, preferCanvas: true, attributionControl: false})
      .setView([20, 0], 2);
    map.createPane("gridPane");
    map.getPane("gridPane").style.zIndex = 150; // under the tiles (200): the tiles hide it
    gridLayer = L.layerGroup().addTo(map);
    routeLayer = L.layerGroup().addTo(map);
    pointLayer = L.featureGroup().addTo(map);
    L.control.scale({imperial: false}).addTo(map);
    map.on("movestart zoomstart", function () { moving = true; });
    map.on("moveend", function () { moving = false; });
    map.on("moveend zoomend resize", drawGrid);
    drawGrid();
    if (navigator.onLine)
      addTiles();
    window.addEventListener("online", addTiles);
    window.addEventListener("offline", removeTiles);
  }

  window.cleanPoints = function () {
    points = [];
    routePoints = [];
    routeLine = null;
    if (pointLayer) pointLayer.clearLayers();
    if (routeLayer) routeLayer.clearLayers();
  };

  window.AddPointM = function (lat, lng, color, title) {
    if (!finite(lat) || !finite(lng))
      return;
    color = String(color);
    if (!/^#[0-9a-fA-F]{6}$/.test(color))
      color = "#808080";
    title = String(title);
    points.push({lat: lat, lng: lng, color: color, title: title});
    if (!pointLayer)
      return;
    var m = L.circleMarker([lat, lng], {radius: 7, color: "#202020", weight: 1, fillColor: color, fillOpacity: 0.9});
    // A tooltip takes text, not markup: a title can never become part of the page.
    var tip = document.createElement("span");
    tip.textContent = title;
    m.bindTooltip(tip, {direction: "top"});
    pointLayer.addLayer(m);
  };

  window.AddPointP = function (lat, lng) {
    if (!finite(lat) || !finite(lng))
      return;
    routePoints.push({lat: lat, lng: lng});
    if (!routeLayer)
      return;
    if (!routeLine) {
      routeLine = L.polyline([], {color: "#1f5fbf", weight: 3});
      routeLayer.addLayer(routeLine);
    }
    routeLine.addLatLng([lat, lng]);
    routeLayer.addLayer(L.circleMarker([lat, lng], {radius: 3, color: "#1f5fbf", weight: 1, fillOpacity: 1}));
  };

  window.setBounds = function () {
    boundsCalls++;
    var all = points.concat(routePoints);
    if (!map || all.length === 0)
      return;
    var bounds = L.latLngBounds(all.map(function (p) { return [p.lat, p.lng]; }));
    if (all.length === 1)
      map.setView(bounds.getCenter(), 15);
    else
      map.fitBounds(bounds, {padding: [30, 30], maxZoom: 18});
  };

  window.mapState = function () {
    var b = map ? map.getBounds() : null;
    return JSON.stringify({
      leaflet: map !== null,
      points: points,
      route: routePoints,
      shownPoints: pointLayer ? pointLayer.getLayers().length : 0,
      boundsCalls: boundsCalls,
      view: b ? {south: b.getSouth(), west: b.getWest(), north: b.getNorth(), east: b.getEast()} : null,
      gridLines: gridLayer ? gridLayer.getLayers().filter(function (l) { return l instanceof L.Polyline; }).length : 0,
      gridDraws: gridDraws,
      moving: moving,
      tiles: tileState,
      credit: credit ? credit.getContainer().textContent : ""
    });
  };

  if (document.readyState === "loading")
    document.addEventListener("DOMContentLoaded", setUp);
  else
    setUp();
})();
