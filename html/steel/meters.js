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

  function decimalsOf(m) {
    return Math.max(0, Math.min(6, Math.round(m.precision) || 0));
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

  function range(m) {
    var lo = m.min, hi = m.max;
    if (!isFinite(lo)) lo = 0;
    if (!isFinite(hi) || hi <= lo) hi = lo + 1;
    return {lo: lo, hi: hi};
  }

  // The texts of a scale of `steps` equal steps, with the sensor's decimals; more only
  // where the sensor's would write two neighbours alike (0 … 1 without decimals).
  function scaleTexts(m, steps) {
    var r = range(m);
    var texts = [];
    for (var d = decimalsOf(m); d <= 6; d++) {
      texts = [];
      var alike = false;
      for (var k = 0; k <= steps; k++) {
        texts.push(format(r.lo + (r.hi - r.lo) * k / steps, d));
        if (k > 0 && texts[k] === texts[k - 1])
          alike = true;
      }
      if (!alike)
        break;
    }
    return texts;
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

  // Texts are measured in an invisible drawing of their own: a meter that is not shown
  // has no boxes to measure, yet is laid out when it is built. Laying out a dial tries
  // many sizes, so the measures are kept.
  var ruler = null;
  var measured = {};

  function measure(content, cls, size) {
    var key = cls + "|" + size + "|" + content;
    if (measured[key])
      return measured[key];
    if (!ruler) {
      ruler = el("svg", {width: 1, height: 1, "aria-hidden": "true"});
      ruler.style.position = "absolute";
      ruler.style.left = "-100px";
      ruler.style.top = "-100px";
      ruler.style.visibility = "hidden";
      document.body.appendChild(ruler);
    }
    var t = el("text", {x: 0, y: 0, "class": cls, "font-size": size}, ruler);
    t.textContent = content;
    var b = t.getBBox();
    ruler.removeChild(t);
    measured[key] = {x: b.x, y: b.y, w: b.width, h: b.height};
    return measured[key];
  }

  // A text whose box is centred on (cx, cy).
  function centre(t, cx, cy) {
    var b = measure(t.textContent, t.getAttribute("class"), Number(t.getAttribute("font-size")));
    t.setAttribute("x", (cx - b.x - b.w / 2).toFixed(2));
    t.setAttribute("y", (cy - b.y - b.h / 2).toFixed(2));
    return {w: b.w, h: b.h};
  }

  function text(parent, content, cls, size, cx, cy) {
    var t = el("text", {"class": cls, "font-size": size}, parent);
    t.textContent = content;
    centre(t, cx, cy);
    return t;
  }

  // Font size at which a text fits `width`: `size` when it fits, never below `least`.
  function fittingSize(content, cls, size, width, least) {
    var w = measure(content, cls, size).w;
    return w <= width ? size : Math.max(least, Math.floor(size * width / w * 10) / 10);
  }

  // Shortens a text with an ellipsis until it fits `width` at `size`.
  function shortened(content, cls, size, width) {
    var s = content;
    while (s.length > 1 && measure(s + "\u2026", cls, size).w > width)
      s = s.substring(0, s.length - 1);
    return s === content ? s : s.replace(/\s+$/, "") + "\u2026";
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

  function boxesMeet(a, b, gap) {
    return a.x < b.x + b.w + gap && b.x < a.x + a.w + gap && a.y < b.y + b.h + gap && b.y < a.y + a.h + gap;
  }

  // ---- the name ----
  // Across the top band (0..NAME_BAND): one line, smaller when long, two lines when
  // longer still, shortened with an ellipsis only past that; the whole name is then
  // the meter's tooltip.

  var NAME_BAND = 26, NAME_WIDTH = 190;

  function drawName(svg, name) {
    var size = fittingSize(name, "name", 14, NAME_WIDTH, 10);
    if (measure(name, "name", size).w <= NAME_WIDTH) {
      text(svg, name, "name", size, 100, NAME_BAND / 2);
      return;
    }
    // Two lines, broken at the space (or after the hyphen or slash) that makes the
    // longer one shortest.
    var best = null;
    for (var k = 1; k < name.length; k++) {
      var c = name.charAt(k);
      if (c !== " " && c !== "-" && c !== "/")
        continue;
      var cut = c === " " ? k : k + 1;
      var a = name.substring(0, cut).replace(/\s+$/, ""), b = name.substring(cut).replace(/^\s+/, "");
      if (!a || !b)
        continue;
      var w = Math.max(measure(a, "name", 10).w, measure(b, "name", 10).w);
      if (!best || w < best.w)
        best = {lines: [a, b], w: w};
    }
    var lines = best ? best.lines : [name];
    size = best ? Math.max(8, Math.min(10, Math.floor(10 * NAME_WIDTH / best.w * 10) / 10)) : 8;
    var shortenedAny = false;
    lines = lines.map(function (l) {
      var s = shortened(l, "name", size, NAME_WIDTH);
      shortenedAny = shortenedAny || s !== l;
      return s;
    });
    if (lines.length === 1) {
      text(svg, lines[0], "name", size, 100, NAME_BAND / 2);
    } else {
      var h = measure(lines[0], "name", size).h;
      text(svg, lines[0], "name", size, 100, NAME_BAND / 2 - h / 2 - 0.5);
      text(svg, lines[1], "name", size, 100, NAME_BAND / 2 + h / 2 + 0.5);
    }
    if (shortenedAny)
      el("title", {}, svg).textContent = name;
  }

  // ---- the seven meters ----
  // Each draws into a 200 x 200 box below the name band and returns how to show the
  // value: an update function and where the value and unit texts go, with the widths
  // they may take.

  // A dial: the scale's numbers stand outside its ticks, beyond the reach of the
  // needle, and inside the rim, clear of the value; the scale shrinks to make room
  // for long numbers.
  function dial(svg, m, i, g) {
    var cx = 100, cy = g.cy, R = g.rim;
    var labels = scaleTexts(m, 4);
    var face = {fill: "url(#face" + i + ")", stroke: "#5d6670", "stroke-width": 3};
    if (g.to - g.from > 180) {
      face.cx = cx;
      face.cy = cy;
      face.r = R;
      el("circle", face, svg);
    } else {
      // A half dial: the upper half of the face over a narrow foot.
      face.d = "M " + (cx - R) + " " + (cy + g.foot) + " L " + (cx - R) + " " + cy + " A " + R + " " + R
               + " 0 0 1 " + (cx + R) + " " + cy + " L " + (cx + R) + " " + (cy + g.foot) + " Z";
      el("path", face, svg);
    }

    // The numbers: the largest scale radius T at which every number, GAP beyond the
    // ticks, stays clear of the rim and of its neighbours, leaving the value its room.
    var GAP = 5, inner = R - 5;
    var place = function (size, T) {
      var out = [];
      for (var k = 0; k < labels.length; k++) {
        var deg = g.from + (g.to - g.from) * k / 4;
        var ux = Math.sin(deg * Math.PI / 180), uy = -Math.cos(deg * Math.PI / 180);
        var b = measure(labels[k], "scale", size);
        var d = T + GAP + Math.abs(ux) * b.w / 2 + Math.abs(uy) * b.h / 2;
        var x = cx + d * ux, y = cy + d * uy;
        var box = {x: x - b.w / 2, y: y - b.h / 2, w: b.w, h: b.h};
        var far = Math.hypot(Math.abs(d * ux) + b.w / 2, Math.abs(d * uy) + b.h / 2);
        if (far > inner || (k > 0 && boxesMeet(box, out[k - 1].box, 2)))
          return null;
        if (g.foot !== undefined && box.y + box.h > cy + g.foot - 2)
          return null;
        out.push({x: x, y: y, box: box});
      }
      return out;
    };
    var size = 10, T = 0, spots = null, shows = null;
    for (; size >= 6 && !shows; size--) {
      for (T = g.scale; T >= 24 && !shows; T--) {
        spots = place(size, T);
        shows = spots && g.values(m, spots, false);
      }
    }
    size++;
    T++;
    if (!shows) { // nothing fits: the smallest scale, whatever its numbers do
      size = 6;
      T = 24;
      spots = labels.map(function (l, k) {
        var p = polar(cx, cy, T + 12, g.from + (g.to - g.from) * k / 4);
        return {x: p.x, y: p.y, box: {x: p.x, y: p.y, w: 0, h: 0}};
      });
      shows = g.values(m, spots, true);
    }

    g.bands.forEach(function (b) {
      el("path", {d: arcPath(cx, cy, T - 4, g.from + (g.to - g.from) * b[0], g.from + (g.to - g.from) * b[1]),
                  fill: "none", stroke: b[2], "stroke-width": 7}, svg);
    });
    for (var k = 0; k <= 20; k++) {
      var deg = g.from + (g.to - g.from) * k / 20;
      var major = k % 5 === 0;
      var a = polar(cx, cy, T - (major ? 11 : 6), deg), b = polar(cx, cy, T, deg);
      el("line", {x1: a.x, y1: a.y, x2: b.x, y2: b.y, stroke: "#222", "stroke-width": major ? 2 : 1}, svg);
    }
    labels.forEach(function (l, k) { text(svg, l, "scale", size, spots[k].x, spots[k].y); });

    var needle = el("g", {"class": "needle"}, svg);
    el("path", {d: "M " + (cx - 3) + " " + cy + " L " + cx + " " + (cy - T + 1) + " L " + (cx + 3) + " " + cy + " Z",
                fill: "#c0262d"}, needle);
    el("circle", {cx: cx, cy: cy, r: 6, fill: "#333"}, svg);

    shows.update = function () {
      var f = fraction(m);
      var deg = isFinite(f) ? g.from + (g.to - g.from) * f : g.from;
      needle.setAttribute("transform", "rotate(" + deg.toFixed(2) + " " + cx + " " + cy + ")");
      needle.setAttribute("data-angle", deg.toFixed(2));
      needle.style.visibility = isFinite(f) ? "visible" : "hidden";
    };
    return shows;
  }

  // The widest text the value of a meter takes at `size`: that of either end.
  function widestValue(m, cls, size) {
    var r = range(m);
    return Math.max(measure(format(r.lo, m.precision), cls, size).w, measure(format(r.hi, m.precision), cls, size).w);
  }

  var draw = {
    // 240 degrees; the value and unit stand in the open third at the bottom of the
    // face, where the needle never goes (inside the lines 30 degrees below the hub),
    // clear of the end numbers; the value no smaller than 15 unless nothing else fits.
    radial: function (svg, m, i) {
      var cy = 113, rim = 84;
      return dial(svg, m, i, {from: -120, to: 120, cy: cy, rim: rim, scale: 60, bands: [[0.75, 1, "#e8a0a0"]],
        values: function (m, spots, anyway) {
          var valueY = cy + 49, unitY = valueY + 20;
          var valueH = measure("0", "value", 20).h, unitH = measure("0", "unit", 12).h;
          var top = valueY - valueH / 2, bottom = valueY + valueH / 2;
          var inside = function (y) { return 2 * Math.sqrt(Math.pow(rim - 6, 2) - Math.pow(y - cy, 2)); };
          var cone = 2 * (top - cy - 6) * Math.tan(60 * Math.PI / 180);
          var widest = widestValue(m, "value", 20);
          var valueWidth = Math.max(20, Math.min(widest, inside(bottom), cone));
          var unitWidth = inside(unitY + unitH / 2);
          var unitW = Math.min(unitWidth, measure(m.unit, "unit", 12).w);
          var boxes = [{x: 100 - valueWidth / 2, y: top, w: valueWidth, h: valueH},
                       {x: 100 - unitW / 2, y: unitY - unitH / 2, w: unitW, h: unitH}];
          if (!anyway) {
            if (widest * 15 / 20 > valueWidth)
              return null;
            for (var k = 0; k < spots.length; k++)
              if (boxesMeet(spots[k].box, boxes[0], 3) || boxesMeet(spots[k].box, boxes[1], 3))
                return null;
          }
          return {valueY: valueY, valueSize: 20, valueWidth: valueWidth, unitY: unitY, unitWidth: unitWidth};
        }});
    },
    // A half dial over a foot; the value and unit below it.
    gauge: function (svg, m, i) {
      var cy = 124, foot = 12;
      return dial(svg, m, i, {from: -90, to: 90, cy: cy, rim: 90, foot: foot, scale: 62,
                              bands: [[0, 0.6, "#7cc47f"], [0.6, 0.85, "#f3d25b"], [0.85, 1, "#e06060"]],
        values: function () {
          return {valueY: cy + foot + 22, valueSize: 20, valueWidth: 190, unitY: cy + foot + 43, unitWidth: 190};
        }});
    },
    linear: function (svg, m, i) {
      var labels = scaleTexts(m, 4);
      var top = 40, bottom = 146, x = 82, w = 18;
      el("rect", {x: x - 4, y: top - 6, width: w + 8, height: bottom - top + 12, rx: 13, fill: "#eef3f7",
                  stroke: "#5d6670", "stroke-width": 2}, svg);
      var fill = el("rect", {x: x, width: w, fill: "url(#column" + i + ")", "class": "fill"}, svg);
      var widest = 0;
      labels.forEach(function (l) { widest = Math.max(widest, measure(l, "scale", 10).w); });
      var size = Math.max(6, Math.min(10, 10 * (200 - 4 - (x + w + 20)) / widest));
      for (var k = 0; k <= 4; k++) {
        var y = bottom - (bottom - top) * k / 4;
        el("line", {x1: x + w + 6, y1: y, x2: x + w + 16, y2: y, stroke: "#222", "stroke-width": 1.5}, svg);
        var b = measure(labels[k], "scale", size);
        text(svg, labels[k], "scale", size, x + w + 20 + b.w / 2, y);
      }
      return {
        valueY: 170, valueSize: 20, valueWidth: 190, unitY: 190, unitWidth: 190,
        update: function () {
          var f = fraction(m);
          var h = isFinite(f) ? (bottom - top) * f : 0;
          fill.setAttribute("y", bottom - h);
          fill.setAttribute("height", h);
          fill.setAttribute("data-fraction", isFinite(f) ? f.toFixed(4) : "");
        }
      };
    },
    bar: function (svg, m, i) {
      var labels = scaleTexts(m, 4);
      var left = 24, right = 176, y = 62, h = 30;
      el("rect", {x: left - 3, y: y - 3, width: right - left + 6, height: h + 6, rx: 4, fill: "#eef3f7",
                  stroke: "#5d6670", "stroke-width": 2}, svg);
      var fill = el("rect", {x: left, y: y, height: h, fill: "url(#bar" + i + ")", "class": "fill"}, svg);
      // Numbers centred under their ticks, the end ones kept inside the view; smaller
      // when neighbours would touch, and only every other one when they would be tiny.
      var spotsFor = function (size, every) {
        var spots = [];
        for (var k = 0; k <= 4; k += every) {
          var b = measure(labels[k], "scale", size);
          var x = Math.max(2 + b.w / 2, Math.min(198 - b.w / 2, left + (right - left) * k / 4));
          var spot = {k: k, x: x, box: {x: x - b.w / 2, y: 0, w: b.w, h: 1}};
          if (spots.length && boxesMeet(spot.box, spots[spots.length - 1].box, 3))
            return null;
          spots.push(spot);
        }
        return spots;
      };
      var size = 10, spots = null;
      for (; size >= 8 && !spots; size--)
        spots = spotsFor(size, 1);
      for (; size >= 6 && !spots; size--)
        spots = spotsFor(size, 2);
      size++;
      if (!spots)
        spots = spotsFor(size, 2) || [];
      for (var k = 0; k <= 4; k++) {
        var tx = left + (right - left) * k / 4;
        el("line", {x1: tx, y1: y + h + 5, x2: tx, y2: y + h + 13, stroke: "#222", "stroke-width": 1.5}, svg);
      }
      spots.forEach(function (spot) { text(svg, labels[spot.k], "scale", size, spot.x, y + h + 24); });
      return {
        valueY: 158, valueSize: 20, valueWidth: 190, unitY: 180, unitWidth: 190,
        update: function () {
          var f = fraction(m);
          var w = isFinite(f) ? (right - left) * f : 0;
          fill.setAttribute("width", w);
          fill.setAttribute("data-fraction", isFinite(f) ? f.toFixed(4) : "");
        }
      };
    },
    redbulb: function (svg, m, i) { return bulb(svg, m, i); },
    bluebulb: function (svg, m, i) { return bulb(svg, m, i); },
    display: function (svg, m, i) {
      el("rect", {x: 16, y: 50, width: 168, height: 70, rx: 8, fill: "#1d2b1f", stroke: "#5d6670", "stroke-width": 3},
         svg);
      el("rect", {x: 24, y: 58, width: 152, height: 54, rx: 4, fill: "#bfd8b0"}, svg);
      var r = range(m);
      var span = format(r.lo, m.precision) + " \u2026 " + format(r.hi, m.precision);
      text(svg, span, "scale", fittingSize(span, "scale", 11, 190, 6), 100, 138);
      return {valueY: 85, valueSize: 34, valueWidth: 140, lcd: true, unitY: 162, unitWidth: 190,
              update: function () {}};
    }
  };

  // A lamp that glows brighter the higher the value lies in its range.
  function bulb(svg, m, i) {
    el("circle", {cx: 100, cy: 84, r: 50, fill: "#2a2f35"}, svg);
    var glow = el("circle", {cx: 100, cy: 84, r: 46, fill: "url(#lamp" + i + ")", "class": "fill"}, svg);
    el("circle", {cx: 83, cy: 67, r: 11, fill: "#ffffff", opacity: 0.35}, svg);
    el("rect", {x: 84, y: 132, width: 32, height: 10, rx: 3, fill: "#8a9096"}, svg);
    return {
      valueY: 162, valueSize: 20, valueWidth: 190, unitY: 184, unitWidth: 190,
      update: function () {
        var f = fraction(m);
        var o = isFinite(f) ? 0.08 + 0.92 * f : 0;
        glow.setAttribute("opacity", o.toFixed(3));
        glow.setAttribute("data-fraction", isFinite(f) ? f.toFixed(4) : "");
      }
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
    drawName(svg, m.name);
    var shows = draw[m.type](svg, m, i);
    var valueClass = shows.lcd ? "value lcd" : "value";
    var valueText = el("text", {"class": valueClass, "font-size": shows.valueSize}, svg);
    text(svg, m.unit, "unit", fittingSize(m.unit, "unit", 12, shows.unitWidth, 7), 100, shows.unitY);
    m.refresh = function () {
      shows.update();
      var v = format(m.value, m.precision);
      valueText.setAttribute("font-size", fittingSize(v, valueClass, shows.valueSize, shows.valueWidth, 8));
      valueText.textContent = v;
      centre(valueText, 100, shows.valueY);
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
          drawnName: box.querySelector(".name")
                     ? Array.prototype.map.call(box.querySelectorAll(".name"), function (t) { return t.textContent; })
                         .join(" ")
                     : null,
          nameTip: svg && svg.querySelector("svg > title") ? svg.querySelector("svg > title").textContent : null,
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
