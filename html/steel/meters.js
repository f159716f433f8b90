// The meter panel's script: six meters drawn as SVG, each showing one sensor.
//
// The program calls (see ../README.md for the argument forms):
//   setAllMeters(type, name, unit, precision, min, max, demo, ... six times)
//   setValues(v0, v1, v2, v3, v4, v5)
//   setMetersNumber(n)            show the first n meters (1, 2, 4 or 6)
//   setMeterSensor(i, type, name, unit, precision, min, max, demo)
//   setMeterType(i, type)
//   setMetersColumn(), setMetersNoColumn(n), doResize()
// A tap on meter i sets the document title to "meterTapped,i,x,y" (x, y: the tap in
// page pixels); the title returns to "Meters" shortly after, so the same tap twice
// is reported twice. Values that are not numbers show as a dash.
"use strict";

(function () {
  var MAX_METERS = 6;
  var TYPES = ["radial", "gauge", "linear", "bar", "redbulb", "bluebulb", "display"];
  var SVG_NS = "http://www.w3.org/2000/svg";
  var PAGE_TITLE = "Meters";
  var decimalComma = window.METER_DECIMAL_COMMA === true;

  var meters = [];
  var shown = MAX_METERS;
  var column = false;
  var titleTimer = null;

  function defaultMeter(i) {
    return {type: TYPES[[0, 6, 2, 1, 0, 3][i]], name: "", unit: "", precision: 1,
            min: 0, max: 100, value: NaN};
  }
  for (var i = 0; i < MAX_METERS; i++)
    meters.push(defaultMeter(i));

  // ---- numbers and texts ----

  function toNumber(x) {
    if (x === null || x === undefined || x === "")
      return NaN;
    var v = Number(x);
    return isFinite(v) ? v : NaN;
  }

  function typeName(t) {
    if (typeof t === "number" || /^[0-9]+$/.test(String(t)))
      return TYPES[Number(t)] || TYPES[0];
    t = String(t);
    return TYPES.indexOf(t) >= 0 ? t : TYPES[0];
  }

  function format(v, decimals) {
    if (!isFinite(v))
      return "\u2014";
    decimals = Math.max(0, Math.min(6, Math.round(decimals) || 0));
    var text = v.toFixed(decimals);
    if (/^-0(\.0*)?$/.test(text))
      text = text.substring(1);
    return decimalComma ? text.replace(".", ",") : text;
  }

  // Decimals that show the scale labels of a range without noise.
  function labelDecimals(min, max) {
    var step = Math.abs(max - min) / 4;
    var d = 0;
    while (d < 4 && Math.abs(Math.round(step * Math.pow(10, d)) - step * Math.pow(10, d)) > 1e-6)
      d++;
    return d;
  }

  function range(m) {
    var lo = m.min, hi = m.max;
    if (!isFinite(lo)) lo = 0;
    if (!isFinite(hi) || hi <= lo) hi = lo + 1;
    return {lo: lo, hi: hi};
  }

  // Position of the value between the meter's ends, kept inside 0..1; NaN for no value.
  function fraction(m) {
    if (!isFinite(m.value))
      return NaN;
    var r = range(m);
    return Math.max(0, Math.min(1, (m.value - r.lo) / (r.hi - r.lo)));
  }

  // ---- SVG helpers ----

  function el(name, attrs, parent) {
    var e = document.createElementNS(SVG_NS, name);
    for (var k in attrs)
      e.setAttribute(k, attrs[k]);
    if (parent)
      parent.appendChild(e);
    return e;
  }

  function text(parent, x, y, content, cls, size) {
    var t = el("text", {x: x, y: y, "class": cls, "text-anchor": "middle", "font-size": size}, parent);
    t.textContent = content;
    return t;
  }

  function polar(cx, cy, r, deg) {
    var a = (deg - 90) * Math.PI / 180;
    return {x: cx + r * Math.cos(a), y: cy + r * Math.sin(a)};
  }

  function arcPath(cx, cy, r, from, to) {
    var a = polar(cx, cy, r, from), b = polar(cx, cy, r, to);
    var large = Math.abs(to - from) > 180 ? 1 : 0;
    return "M " + a.x + " " + a.y + " A " + r + " " + r + " 0 " + large + " 1 " + b.x + " " + b.y;
  }

  function gradient(defs, id, stops, radial) {
    var g = el(radial ? "radialGradient" : "linearGradient", radial ? {id: id, cx: "40%", cy: "35%", r: "65%"}
                                                                     : {id: id, x1: 0, y1: 0, x2: 0, y2: 1}, defs);
    stops.forEach(function (s) { el("stop", {offset: s[0], "stop-color": s[1]}, g); });
  }

  // ---- the seven meters ----
  // Each draws into a 200 x 200 box and returns an update function for the value.

  function dial(svg, m, i, from, to, cy, radius, bands) {
    var r = range(m), dec = labelDecimals(r.lo, r.hi);
    var cx = 100;
    var rim = radius + 12;
    var face = {fill: "url(#face" + i + ")", stroke: "#5d6670", "stroke-width": 3};
    if (to - from > 180) {
      face.cx = cx;
      face.cy = cy;
      face.r = rim;
      el("circle", face, svg);
    } else {
      // A half dial: the upper half of the face over a narrow foot.
      face.d = "M " + (cx - rim) + " " + (cy + 14) + " L " + (cx - rim) + " " + cy + " A " + rim + " " + rim
               + " 0 0 1 " + (cx + rim) + " " + cy + " L " + (cx + rim) + " " + (cy + 14) + " Z";
      el("path", face, svg);
    }
    bands.forEach(function (b) {
      el("path", {d: arcPath(cx, cy, radius - 6, from + (to - from) * b[0], from + (to - from) * b[1]),
                  fill: "none", stroke: b[2], "stroke-width": 8}, svg);
    });
    for (var k = 0; k <= 20; k++) {
      var deg = from + (to - from) * k / 20;
      var major = k % 5 === 0;
      var a = polar(cx, cy, radius - (major ? 18 : 12), deg), b = polar(cx, cy, radius - 2, deg);
      el("line", {x1: a.x, y1: a.y, x2: b.x, y2: b.y, stroke: "#222", "stroke-width": major ? 2 : 1}, svg);
      if (major) {
        var p = polar(cx, cy, radius - 32, deg);
        text(svg, p.x, p.y + 4, format(r.lo + (r.hi - r.lo) * k / 20, dec), "scale", 11);
      }
    }
    var needle = el("g", {"class": "needle"}, svg);
    el("path", {d: "M " + (cx - 3) + " " + cy + " L " + cx + " " + (cy - radius + 8) + " L " + (cx + 3) + " " + cy + " Z",
                fill: "#c0262d"}, needle);
    el("circle", {cx: cx, cy: cy, r: 7, fill: "#333"}, svg);
    return function () {
      var f = fraction(m);
      var deg = isFinite(f) ? from + (to - from) * f : from;
      needle.setAttribute("transform", "rotate(" + deg.toFixed(2) + " " + cx + " " + cy + ")");
      needle.setAttribute("data-angle", deg.toFixed(2));
      needle.style.visibility = isFinite(f) ? "visible" : "hidden";
    };
  }

  var draw = {
    radial: function (svg, m, i) {
      return dial(svg, m, i, -135, 135, 106, 66, [[0.75, 1, "#e8a0a0"]]);
    },
    gauge: function (svg, m, i) {
      return dial(svg, m, i, -90, 90, 128, 80, [[0, 0.6, "#7cc47f"], [0.6, 0.85, "#f3d25b"], [0.85, 1, "#e06060"]]);
    },
    linear: function (svg, m, i) {
      var r = range(m), dec = labelDecimals(r.lo, r.hi);
      var top = 30, bottom = 150, x = 84, w = 18;
      el("rect", {x: x - 4, y: top - 6, width: w + 8, height: bottom - top + 12, rx: 13, fill: "#eef3f7",
                  stroke: "#5d6670", "stroke-width": 2}, svg);
      var fill = el("rect", {x: x, width: w, fill: "url(#column" + i + ")", "class": "fill"}, svg);
      for (var k = 0; k <= 4; k++) {
        var y = bottom - (bottom - top) * k / 4;
        el("line", {x1: x + w + 6, y1: y, x2: x + w + 16, y2: y, stroke: "#222", "stroke-width": 1.5}, svg);
        var t = text(svg, x + w + 20, y + 4, format(r.lo + (r.hi - r.lo) * k / 4, dec), "scale", 11);
        t.setAttribute("text-anchor", "start");
      }
      return function () {
        var f = fraction(m);
        var h = isFinite(f) ? (bottom - top) * f : 0;
        fill.setAttribute("y", bottom - h);
        fill.setAttribute("height", h);
        fill.setAttribute("data-fraction", isFinite(f) ? f.toFixed(4) : "");
      };
    },
    bar: function (svg, m, i) {
      var r = range(m), dec = labelDecimals(r.lo, r.hi);
      var left = 20, right = 180, y = 70, h = 30;
      el("rect", {x: left - 3, y: y - 3, width: right - left + 6, height: h + 6, rx: 4, fill: "#eef3f7",
                  stroke: "#5d6670", "stroke-width": 2}, svg);
      var fill = el("rect", {x: left, y: y, height: h, fill: "url(#bar" + i + ")", "class": "fill"}, svg);
      for (var k = 0; k <= 4; k++) {
        var x = left + (right - left) * k / 4;
        el("line", {x1: x, y1: y + h + 5, x2: x, y2: y + h + 13, stroke: "#222", "stroke-width": 1.5}, svg);
        text(svg, x, y + h + 27, format(r.lo + (r.hi - r.lo) * k / 4, dec), "scale", 11);
      }
      return function () {
        var f = fraction(m);
        var w = isFinite(f) ? (right - left) * f : 0;
        fill.setAttribute("width", w);
        fill.setAttribute("data-fraction", isFinite(f) ? f.toFixed(4) : "");
      };
    },
    redbulb: function (svg, m, i) { return bulb(svg, m, i, "#ff2a1a"); },
    bluebulb: function (svg, m, i) { return bulb(svg, m, i, "#1a6bff"); },
    display: function (svg, m, i) {
      el("rect", {x: 16, y: 55, width: 168, height: 70, rx: 8, fill: "#1d2b1f", stroke: "#5d6670", "stroke-width": 3},
         svg);
      el("rect", {x: 24, y: 63, width: 152, height: 54, rx: 4, fill: "#bfd8b0"}, svg);
      var r = range(m);
      var t = text(svg, 100, 140, format(r.lo, m.precision) + " \u2026 " + format(r.hi, m.precision), "scale", 11);
      return function () {};
    }
  };

  // A lamp that glows brighter the higher the value lies in its range.
  function bulb(svg, m, i, colour) {
    el("circle", {cx: 100, cy: 88, r: 52, fill: "#2a2f35"}, svg);
    var glow = el("circle", {cx: 100, cy: 88, r: 48, fill: "url(#lamp" + i + ")", "class": "fill"}, svg);
    el("circle", {cx: 82, cy: 70, r: 12, fill: "#ffffff", opacity: 0.35}, svg);
    el("rect", {x: 84, y: 138, width: 32, height: 10, rx: 3, fill: "#8a9096"}, svg);
    return function () {
      var f = fraction(m);
      var o = isFinite(f) ? 0.08 + 0.92 * f : 0;
      glow.setAttribute("opacity", o.toFixed(3));
      glow.setAttribute("data-fraction", isFinite(f) ? f.toFixed(4) : "");
    };
  }

  // ---- building and updating the meters ----

  function meterBox(i) {
    return document.getElementById("meter" + i);
  }

  function build(i) {
    var m = meters[i];
    var box = meterBox(i);
    box.textContent = "";
    var svg = el("svg", {viewBox: "0 0 200 200", preserveAspectRatio: "xMidYMid meet", "data-type": m.type}, box);
    var defs = el("defs", {}, svg);
    gradient(defs, "face" + i, [["0%", "#ffffff"], ["100%", "#dfe6ec"]], true);
    gradient(defs, "column" + i, [["0%", "#ff5a4f"], ["100%", "#b01d16"]], false);
    gradient(defs, "bar" + i, [["0%", "#6fb6ff"], ["100%", "#1f64b8"]], false);
    gradient(defs, "lamp" + i, [["0%", "#ffffff"], ["45%", m.type === "bluebulb" ? "#1a6bff" : "#ff2a1a"],
                                ["100%", m.type === "bluebulb" ? "#0b2f80" : "#7a0c05"]], true);
    var name = text(svg, 100, 18, m.name, "name", 14);
    name.setAttribute("font-weight", "bold");
    var update = draw[m.type](svg, m, i);
    var big = m.type === "display";
    var valueText = text(svg, 100, big ? 104 : (m.type === "gauge" ? 166 : 184), "", big ? "value lcd" : "value",
                         big ? 34 : 20);
    var unitText = text(svg, 100, big ? 160 : 197, m.unit, "unit", 12);
    if (m.type === "gauge")
      unitText.setAttribute("y", 184);
    m.refresh = function () {
      update();
      valueText.textContent = format(m.value, m.precision);
    };
    m.refresh();
  }

  function layout() {
    var panel = document.getElementById("panel");
    var n = column ? MAX_METERS : shown;
    var cols = column ? 1 : (n >= 6 ? 3 : (n >= 2 ? 2 : 1));
    var rows = Math.ceil(n / cols);
    panel.style.gridTemplateColumns = "repeat(" + cols + ", 1fr)";
    panel.style.gridTemplateRows = "repeat(" + rows + ", 1fr)";
    for (var i = 0; i < MAX_METERS; i++)
      meterBox(i).style.display = i < n ? "" : "none";
  }

  // ---- what the program calls ----

  window.setAllMeters = function () {
    var a = arguments;
    for (var i = 0; i < MAX_METERS && 7 * i + 6 < a.length; i++) {
      var g = 7 * i;
      var m = meters[i];
      m.type = typeName(a[g]);
      m.name = a[g + 1] === undefined || a[g + 1] === null ? "" : String(a[g + 1]);
      m.unit = a[g + 2] === undefined || a[g + 2] === null ? "" : String(a[g + 2]);
      m.precision = toNumber(a[g + 3]);
      if (!isFinite(m.precision)) m.precision = 1;
      m.min = toNumber(a[g + 4]);
      m.max = toNumber(a[g + 5]);
      m.value = toNumber(a[g + 6]);
      build(i);
    }
  };

  window.setValues = function () {
    for (var i = 0; i < MAX_METERS && i < arguments.length; i++) {
      meters[i].value = toNumber(arguments[i]);
      if (meters[i].refresh)
        meters[i].refresh();
    }
  };

  window.setMetersNumber = function (n) {
    n = Math.round(toNumber(n));
    if (!(n >= 1))
      return;
    shown = Math.min(MAX_METERS, n);
    column = false;
    layout();
  };

  window.setMeterSensor = function (i, type, name, unit, precision, min, max, demo) {
    i = Math.round(toNumber(i));
    if (!(i >= 0 && i < MAX_METERS))
      return;
    var m = meters[i];
    m.type = typeName(type);
    m.name = name === undefined || name === null ? "" : String(name);
    m.unit = unit === undefined || unit === null ? "" : String(unit);
    m.precision = toNumber(precision);
    if (!isFinite(m.precision)) m.precision = 1;
    m.min = toNumber(min);
    m.max = toNumber(max);
    m.value = toNumber(demo);
    build(i);
  };

  window.setMeterType = function (i, type) {
    i = Math.round(toNumber(i));
    if (!(i >= 0 && i < MAX_METERS))
      return;
    meters[i].type = typeName(type);
    build(i);
  };

  window.setMetersColumn = function () {
    column = true;
    layout();
  };

  window.setMetersNoColumn = function (n) {
    column = false;
    window.setMetersNumber(n);
  };

  window.doResize = function () {
    layout();
  };

  // What the page shows, read back by tests.
  window.meterState = function () {
    return JSON.stringify({
      count: shown,
      column: column,
      meters: meters.map(function (m, i) {
        var box = meterBox(i);
        var svg = box.querySelector("svg");
        var needle = box.querySelector(".needle");
        var fill = box.querySelector(".fill");
        return {
          type: m.type, name: m.name, unit: m.unit, precision: m.precision,
          min: isFinite(m.min) ? m.min : null, max: isFinite(m.max) ? m.max : null,
          value: isFinite(m.value) ? m.value : null,
          visible: box.style.display !== "none" && box.getBoundingClientRect().width > 0,
          drawnType: svg ? svg.getAttribute("data-type") : null,
          drawnName: box.querySelector(".name") ? box.querySelector(".name").textContent : null,
          drawnUnit: box.querySelector(".unit") ? box.querySelector(".unit").textContent : null,
          valueText: box.querySelector(".value") ? box.querySelector(".value").textContent : null,
          angle: needle ? Number(needle.getAttribute("data-angle")) : null,
          fraction: fill && fill.getAttribute("data-fraction") !== "" ? Number(fill.getAttribute("data-fraction")) : null,
          scale: Array.prototype.map.call(box.querySelectorAll(".scale"), function (t) { return t.textContent; })
        };
      })
    });
  };

  function tapped(i, event) {
    if (titleTimer)
      clearTimeout(titleTimer);
    document.title = "meterTapped," + i + "," + event.clientX + "," + event.clientY;
    titleTimer = setTimeout(function () { document.title = PAGE_TITLE; titleTimer = null; }, 300);
  }

  function setUp() {
    document.title = PAGE_TITLE;
    var panel = document.getElementById("panel");
    for (var i = 0; i < MAX_METERS; i++) {
      var box = document.createElement("div");
      box.id = "meter" + i;
      box.className = "meter";
      box.addEventListener("click", tapped.bind(null, i));
      panel.appendChild(box);
      build(i);
    }
    layout();
    window.addEventListener("resize", layout);
  }

  if (document.readyState === "loading")
    document.addEventListener("DOMContentLoaded", setUp);
  else
    setUp();
})();
