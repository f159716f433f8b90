// Draws the toolbar and pane icons that are not pictures of their own into
// resources/icons, in the look of the existing toolbar icons: 72 × 72 pixels, flat
// fills, a dark grey outline.
//
//   g++ -std=c++17 -fPIC scripts/draw_icons.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw_icons
//   QT_QPA_PLATFORM=offscreen /tmp/draw_icons resources/icons

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

namespace {

// The palette lives at namespace scope, so the capture-free lambdas in main can name these colours
// directly.
const QColor outline("#3c3c3c");
const QColor blue("#1e6fd9");
const QColor darkBlue("#0d3f86");
const QColor green("#2e9b2e");
const QColor red("#d42a2a");
const QColor grey("#777777");
const QColor light("#eeeeee");
const QColor paper("#ffffff");

// Round caps reach half the pen width past both end points, so a 9 wide line ending at 64 is
// painted to about 68.5. Shapes near the border need that much room.
QPen pen(const QColor& c, double w = 3.5)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Sets up a smooth-edged painter on a see-through canvas, lets the callback paint in pixel
// coordinates with y growing downwards, then writes the result. Each call brings a fresh painter,
// so pen, brush and font never carry over from one icon to the next.
void save(const QString& dir, const QString& name, int w, int h, const std::function<void(QPainter&)>& draw)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before painting. What the callback
    // leaves unpainted stays transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // Painting has to be finished before the image is read for saving, while the painter is still
    // in scope.
    p.end();
    const QString path = dir + "/" + name;
    // The name may carry a folder of its own, and QImage::save creates none. With dir
    // "resources/icons" and name "resources/down-arrow.png" the folder made is
    // resources/icons/resources.
    QDir().mkpath(QFileInfo(path).absolutePath());
    img.save(path);
}

// Graph axes in the lower-left of a rectangle.
void axes(QPainter& p, const QRectF& r)
{
    // The grey pen stays set on return and the brush is left alone, so a caller picks its curve
    // pen after this call.
    p.setPen(pen(outline, 3));
    p.drawLine(r.bottomLeft(), r.topLeft());
    p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Paints a white framed box with a sine curve inside, scaled to the box. It leaves its own pen and
// no brush behind.
void smallGraph(QPainter& p, const QRectF& r, const QColor& curve, double lineW = 2.5)
{
    p.setPen(pen(outline, 2));
    p.setBrush(paper);
    p.drawRect(r);
    QPainterPath path;
    // 16 steps of 0.45 reach 7.2 radians, a little more than one full wave (6.28).
    const int n = 16;
    for (int i = 0; i <= n; ++i) {
        // The curve keeps 3 pixels from the left and right frame: a box 30 wide at x = 5 gives x
        // from 8 to 32. The product is a double before the division by n, so nothing is truncated.
        const double x = r.left() + 3 + (r.width() - 6) * i / n;
        // Subtracting turns positive sine values upwards. A 30 high box gives an amplitude of 15 -
        // 4 = 11, which keeps the wave off the frame.
        const double y = r.center().y() - (r.height() / 2 - 4) * qSin(i * 0.45);
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    // drawPath fills even an open path when a brush is set, so the paper brush from the frame is
    // dropped first.
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(curve, lineW));
    p.drawPath(path);
}

// Callers draw their line first and the dots last, so the points lie on top of it. Pen and brush
// are both replaced here.
void dots(QPainter& p, const QVector<QPointF>& points)
{
    p.setPen(pen(outline, 1.5));
    p.setBrush(grey);
    for (const QPointF& pt : points)
        p.drawEllipse(pt, 3.2, 3.2);
}

// Radius, needle and hub are derived from the width alone, so the rectangle has to be square.
// meters passes one of equal sides.
void gauge(QPainter& p, const QRectF& r)
{
    // The outline grows with the dial but stays at least 1.5 wide: a width of 60 gives about 4.3,
    // while 17.3 would give 1.2 and is raised to 1.5.
    p.setPen(pen(outline, qMax(1.5, r.width() / 14)));
    p.setBrush(paper);
    p.drawEllipse(r);
    const QPointF c = r.center();
    const double rad = r.width() / 2 * 0.75;
    p.setPen(pen(red, qMax(1.5, r.width() / 12)));
    // With y growing downwards, -50 degrees points up and to the right. A dial 60 wide has rad =
    // 22.5, so the needle ends about 14.5 right of and 17.2 above the centre.
    p.drawLine(c, c + QPointF(rad * qCos(qDegreesToRadians(-50.0)), rad * qSin(qDegreesToRadians(-50.0))));
    // The hub comes last, to cover the start of the needle.
    p.setPen(Qt::NoPen);
    p.setBrush(outline);
    p.drawEllipse(c, r.width() / 12, r.width() / 12);
}

// Splits the 64 × 64 area inside a 4 pixel margin into equal cells and centres one round dial in
// each.
void meters(QPainter& p, int cols, int rows)
{
    const double w = 64.0 / cols, h = 64.0 / rows;
    // The shorter cell side sets the diameter, less 4 for a gap. Three columns by two rows give
    // cells of 21.3 × 32 and dials of 17.3.
    const double d = qMin(w, h) - 4;
    // The halved remainders centre the dial in its cell. For 2 × 1 the cells are 32 × 64 and d is
    // 28, so the dials start at (6, 22) and (38, 22).
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j < rows; ++j)
            gauge(p, QRectF(4 + i * w + (w - d) / 2, 4 + j * h + (h - d) / 2, d, d));
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing text needs a QGuiApplication, so it is created before the first icon and lives until
    // main returns.
    QGuiApplication app(argc, argv);
    // The default is relative to the working directory, so a run without an argument belongs in
    // the directory that holds resources.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/icons");
    const QString p2 = out + "/2018P2";

    save(out, "resources/down-arrow.png", 16, 12, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(outline);
        p.drawPolygon(QPolygonF({QPointF(2, 3), QPointF(14, 3), QPointF(8, 10)}));
    });
    // The same triangle with each coordinate doubled, such as (8, 10) to (16, 20). A change to one
    // size has to be made in the other too.
    save(out, "resources/down-arrow-2x.png", 32, 24, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(outline);
        p.drawPolygon(QPolygonF({QPointF(4, 6), QPointF(28, 6), QPointF(16, 20)}));
    });

    save(p2, "Open.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(outline));
        p.setBrush(light);
        QPainterPath folder;
        folder.moveTo(6, 62);
        folder.lineTo(6, 14);
        folder.lineTo(26, 14);
        folder.lineTo(31, 21);
        folder.lineTo(60, 21);
        folder.lineTo(60, 62);
        folder.closeSubpath();
        p.drawPath(folder);
        // The front flap shares the bottom edge at y = 62 with the back and leans right towards
        // its top, which makes the folder look open.
        p.setBrush(QColor("#c9c9c9"));
        p.drawPolygon(QPolygonF({QPointF(6, 62), QPointF(16, 32), QPointF(68, 32), QPointF(60, 62)}));
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        // The arrow is painted last, over the folder's back edge, and ends at y = 28, just above
        // the flap at 32.
        p.drawPolygon(QPolygonF({QPointF(38, 4), QPointF(50, 16), QPointF(43, 16), QPointF(43, 28), QPointF(33, 28),
                                 QPointF(33, 16), QPointF(26, 16)}));
    });
    save(p2, "Save.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(darkBlue));
        p.setBrush(blue);
        QPainterPath disk;
        disk.moveTo(8, 8);
        disk.lineTo(54, 8);
        disk.lineTo(64, 18);
        disk.lineTo(64, 64);
        disk.lineTo(8, 64);
        disk.closeSubpath();
        p.drawPath(disk);
        p.setPen(pen(darkBlue, 2));
        p.setBrush(paper);
        // The label ends at 36 + 28 = 64, the lower edge of the disk, and the shutter below starts
        // at its upper edge, y = 8. Both move with the disk outline.
        p.drawRect(QRectF(16, 36, 40, 28));
        p.setBrush(light);
        p.drawRect(QRectF(20, 8, 28, 18));
        p.setBrush(darkBlue);
        p.drawRect(QRectF(38, 11, 6, 12));
        p.setPen(pen(grey, 2));
        for (int y : {44, 50, 56})
            p.drawLine(22, y, 50, y);
    });
    save(p2, "Print.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(outline, 2.5));
        p.setBrush(paper);
        p.drawRect(QRectF(18, 6, 36, 24));
        p.setBrush(grey);
        // The body hides the lowest 4 pixels of the sheet behind it, and the second sheet is then
        // painted over the body, so paper seems to go in at the top and come out below.
        p.drawRoundedRect(QRectF(6, 26, 60, 28), 5, 5);
        p.setBrush(paper);
        p.drawRect(QRectF(18, 44, 36, 22));
        p.setPen(pen(blue, 2.5));
        for (int y : {51, 58})
            p.drawLine(24, y, 48, y);
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawEllipse(QPointF(57, 34), 3, 3);
    });
    save(p2, "Zoom.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(outline, 9));
        // The handle goes first: its inner end lies 19.8 from the lens centre, inside the radius
        // of 21, so the lens painted afterwards covers it.
        p.drawLine(QPointF(44, 44), QPointF(64, 64));
        p.setPen(pen(outline, 4.5));
        p.setBrush(QColor("#cfe2fb"));
        p.drawEllipse(QPointF(30, 30), 21, 21);
        p.setPen(pen(blue, 4.5));
        p.drawLine(QPointF(20, 30), QPointF(40, 30));
        p.drawLine(QPointF(30, 20), QPointF(30, 40));
    });
    save(p2, "Marker.png", 72, 72, [](QPainter& p) {
        axes(p, QRectF(8, 8, 58, 56));
        QPainterPath curve;
        curve.moveTo(10, 52);
        curve.cubicTo(26, 10, 44, 60, 64, 20);
        p.setPen(pen(blue, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
        // The tip of each triangle is at y = 15, one pixel below the start of its dashed line at
        // 14, so the two join without a gap.
        for (double x : {24.0, 50.0}) {
            p.setPen(QPen(red, 3, Qt::DashLine));
            p.drawLine(QPointF(x, 14), QPointF(x, 62));
            p.setPen(Qt::NoPen);
            p.setBrush(red);
            p.drawPolygon(QPolygonF({QPointF(x - 6, 6), QPointF(x + 6, 6), QPointF(x, 15)}));
        }
    });
    save(p2, "Annotate.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(outline));
        p.setBrush(QColor("#fff6c8"));
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(6, 8, 60, 42), 10, 10);
        QPainterPath tail;
        tail.moveTo(18, 46);
        tail.lineTo(14, 64);
        tail.lineTo(34, 48);
        // united merges both shapes into one outline. The tail starts inside the bubble, above its
        // lower edge at 50, so no line is stroked across the joint.
        p.drawPath(bubble.united(tail));
        QFont f("DejaVu Sans", 24, QFont::Bold);
        p.setFont(f);
        p.setPen(blue);
        // The text rectangle is the bubble without its tail, which keeps the letter centred in the
        // rounded part.
        p.drawText(QRectF(6, 8, 60, 42), Qt::AlignCenter, "A");
    });
    save(p2, "Crop.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(outline, 6));
        p.drawPolyline(QPolygonF({QPointF(18, 4), QPointF(18, 54), QPointF(68, 54)}));
        p.setPen(pen(blue, 6));
        p.drawPolyline(QPolygonF({QPointF(4, 18), QPointF(54, 18), QPointF(54, 68)}));
        p.setPen(QPen(red, 2, Qt::DashLine));
        // The dashed diagonal joins the inner corners of the two angles, (18, 54) and (54, 18).
        p.drawLine(QPointF(18, 54), QPointF(54, 18));
    });
    save(p2, "CrewConnect.png", 72, 72, [](QPainter& p) {
        // A computer with three loggers linked to it.
        p.setPen(pen(outline, 2.5));
        p.setBrush(light);
        p.drawRect(QRectF(22, 6, 28, 20));
        p.drawLine(QPointF(36, 26), QPointF(36, 31));
        p.drawLine(QPointF(28, 31), QPointF(44, 31));
        p.setPen(QPen(blue, 2.5, Qt::DashLine));
        // The links end at y = 52, inside the boxes that start at 48 and are painted later, so
        // their ends are hidden. The x values are the box centres: 4 + 16 / 2 = 12.
        for (const QPointF& to : {QPointF(12, 52), QPointF(36, 52), QPointF(60, 52)})
            p.drawLine(QPointF(36, 34), to);
        p.setPen(pen(outline, 2.5));
        p.setBrush(blue);
        for (double x : {4.0, 28.0, 52.0})
            p.drawRoundedRect(QRectF(x, 48, 16, 20), 3, 3);
        p.setBrush(paper);
        for (double x : {4.0, 28.0, 52.0})
            p.drawRect(QRectF(x + 4, 52, 8, 6));
    });
    save(p2, "Excel.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(outline, 2.5));
        p.setBrush(paper);
        p.drawRect(QRectF(8, 8, 56, 56));
        p.setBrush(green);
        p.drawRect(QRectF(8, 8, 56, 14));
        p.setPen(pen(grey, 1.5));
        for (double y : {33.0, 44.0, 55.0})
            p.drawLine(QPointF(9, y), QPointF(63, y));
        // The column lines start at 22, below the green header, to leave its text clear.
        for (double x : {27.0, 45.0})
            p.drawLine(QPointF(x, 22), QPointF(x, 63));
        // Text takes its colour from the pen, so white is set here for the green header.
        p.setPen(paper);
        QFont f("DejaVu Sans", 9, QFont::Bold);
        p.setFont(f);
        p.drawText(QRectF(8, 8, 56, 14), Qt::AlignCenter, "CSV");
    });
    // Saved under the base folder, not under p2 like its neighbours.
    save(out, "VezevaDuv/GLOMIR.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(darkBlue, 3));
        p.setBrush(QColor("#cfe2fb"));
        p.drawEllipse(QPointF(36, 36), 28, 28);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(darkBlue, 2));
        p.drawEllipse(QPointF(36, 36), 12, 28);
        p.drawLine(QPointF(36, 8), QPointF(36, 64));
        p.drawLine(QPointF(8, 36), QPointF(64, 36));
        // The two parallels lie 14 from the centre of a circle of radius 28, where half the chord
        // is √(784 - 196), about 24. That gives x from 12 to 60.
        p.drawLine(QPointF(12, 22), QPointF(60, 22));
        p.drawLine(QPointF(12, 50), QPointF(60, 50));
    });
    save(p2, "Exporting.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(outline, 2.5));
        p.setBrush(paper);
        p.drawRect(QRectF(4, 14, 50, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawPolygon(QPolygonF({QPointF(6, 52), QPointF(22, 30), QPointF(32, 42), QPointF(40, 34), QPointF(52, 52)}));
        p.setBrush(QColor("#f2b01e"));
        p.drawEllipse(QPointF(42, 24), 5, 5);
        // The arrow comes last because it overlaps the lower right corner of the picture frame.
        p.setBrush(blue);
        p.drawPolygon(QPolygonF({QPointF(46, 56), QPointF(58, 56), QPointF(58, 48), QPointF(70, 60), QPointF(58, 72),
                                 QPointF(58, 64), QPointF(46, 64)}));
    });
    save(p2, "Slope.png", 72, 72, [](QPainter& p) {
        axes(p, QRectF(8, 8, 58, 56));
        QPainterPath curve;
        curve.moveTo(10, 60);
        curve.quadTo(40, 58, 62, 12);
        p.setPen(pen(blue, 3));
        // No brush has been set yet, so the curve is stroked without a fill. The red brush has to
        // stay below this call.
        p.drawPath(curve);
        p.setPen(pen(red, 3));
        p.drawLine(QPointF(22, 66), QPointF(64, 26));
        p.setBrush(red);
        // The dot sits at the middle of the red line: (22 + 64) / 2 = 43 and (66 + 26) / 2 = 46.
        p.drawEllipse(QPointF(43, 46), 3.5, 3.5);
    });
    save(p2, "LinReg.png", 72, 72, [](QPainter& p) {
        axes(p, QRectF(8, 8, 58, 56));
        p.setPen(pen(blue, 3.5));
        p.drawLine(QPointF(12, 58), QPointF(64, 14));
        // The points lie in turn above and below the line: at x = 18 the line is at about 53 and
        // the dot at 48, at x = 28 about 44.5 and 48.
        dots(p, {QPointF(18, 48), QPointF(28, 48), QPointF(34, 36), QPointF(44, 34), QPointF(52, 22), QPointF(60, 22)});
    });
    save(p2, "QuadReg.png", 72, 72, [](QPainter& p) {
        axes(p, QRectF(8, 8, 58, 56));
        QPainterPath curve;
        curve.moveTo(12, 12);
        // The control point pulls the curve without lying on it: at the middle y is 12 / 4 + 100 /
        // 2 + 12 / 4 = 56, so the bottom stays inside the axes.
        curve.quadTo(38, 100, 64, 12);
        p.setPen(pen(blue, 3.5));
        p.drawPath(curve);
        dots(p, {QPointF(16, 26), QPointF(24, 46), QPointF(36, 52), QPointF(46, 46), QPointF(58, 28)});
    });
    save(p2, "Smooth.png", 72, 72, [](QPainter& p) {
        axes(p, QRectF(8, 8, 58, 56));
        QPolygonF jagged;
        // Both curves follow one sine: 0.5 per 4 pixels here equals 0.125 per pixel below. The
        // points are shifted by 8 up and down in turn, so at x = 15 the zigzag is at 37.3 and the
        // smooth line at 29.3.
        for (int i = 0; i <= 13; ++i)
            jagged << QPointF(11 + i * 4, 36 - 14 * qSin(i * 0.5) + ((i % 2) ? 8 : -8));
        p.setPen(pen(grey, 2));
        p.drawPolyline(jagged);
        QPainterPath smooth;
        for (int i = 0; i <= 52; ++i) {
            const QPointF pt(11 + i, 36 - 14 * qSin(i * 0.125));
            if (i == 0)
                smooth.moveTo(pt);
            else
                smooth.lineTo(pt);
        }
        p.setPen(pen(blue, 3.5));
        p.drawPath(smooth);
    });
    save(p2, "Derivative.png", 72, 72, [](QPainter& p) {
        axes(p, QRectF(8, 8, 58, 56));
        QPainterPath f, df;
        for (int i = 0; i <= 52; ++i) {
            // 52 steps of 0.12 end at 6.24, just under one full wave. The cosine is the derivative
            // of the sine with respect to t, so the red curve crosses the middle where the grey
            // one peaks.
            const double t = i * 0.12;
            const QPointF a(11 + i, 44 - 12 * qSin(t));
            const QPointF b(11 + i, 44 - 12 * qCos(t));
            if (i == 0) {
                f.moveTo(a);
                df.moveTo(b);
            } else {
                f.lineTo(a);
                df.lineTo(b);
            }
        }
        p.setPen(pen(grey, 2.5));
        p.drawPath(f);
        p.setPen(pen(red, 3));
        p.drawPath(df);
        p.setPen(blue);
        p.setFont(QFont("DejaVu Sans", 12, QFont::Bold));
        p.drawText(QRectF(12, 2, 56, 20), Qt::AlignCenter, "d/dt");
    });
    save(p2, "Integral.png", 72, 72, [](QPainter& p) {
        QPainterPath area;
        area.moveTo(20, 62);
        area.lineTo(20, 40);
        // The same control points return in the outline below, so the edge of the fill and the
        // blue line coincide. Change both together.
        area.cubicTo(32, 20, 44, 44, 56, 28);
        area.lineTo(56, 62);
        area.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#9cc3f5"));
        p.drawPath(area);
        axes(p, QRectF(8, 8, 58, 54));
        QPainterPath curve;
        curve.moveTo(10, 50);
        // This piece ends at (20, 40), where the filled area begins, and the last piece runs on
        // past its right edge at 56.
        curve.cubicTo(22, 40, 20, 40, 20, 40);
        curve.cubicTo(32, 20, 44, 44, 56, 28);
        curve.lineTo(64, 24);
        p.setPen(pen(blue, 3));
        // The fill colour of the area is still the brush and would otherwise fill the open curve
        // as well.
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
        p.setPen(outline);
        p.setFont(QFont("DejaVu Serif", 22, QFont::Bold, true));
        // Code point U+222B is the integral sign.
        p.drawText(QRectF(26, 28, 24, 34), Qt::AlignCenter, QString(QChar(0x222B)));
    });
    save(p2, "ViewCrewMulti.png", 72, 72, [](QPainter& p) {
        const QColor colours[] = {blue, red, green, grey};
        // The remainder gives the column and the quotient the row: i = 3 lands at (37, 37) and
        // ends at 67.
        for (int i = 0; i < 4; ++i)
            smallGraph(p, QRectF(5 + (i % 2) * 32, 5 + (i / 2) * 32, 30, 30), colours[i]);
    });
    save(p2, "ViewCrewClass.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(outline, 2));
        p.setBrush(paper);
        p.drawRect(QRectF(5, 8, 62, 56));
        const QColor colours[] = {blue, red, green};
        for (int k = 0; k < 3; ++k) {
            QPainterPath path;
            for (int i = 0; i <= 20; ++i) {
                // Each further curve is shifted by 0.8 radians and 4 pixels down, to keep the
                // three apart.
                const QPointF pt(9 + i * 2.7, 40 - 16 * qSin(i * 0.3 + k * 0.8) + k * 4);
                if (i == 0)
                    path.moveTo(pt);
                else
                    path.lineTo(pt);
            }
            p.setPen(pen(colours[k], 2.5));
            // With the frame's paper brush still set, each new curve would paint white over those
            // before it.
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
    });
    save(p2, "ViewCrewCombo.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(outline, 2));
        p.setBrush(paper);
        smallGraph(p, QRectF(5, 5, 62, 34), blue);
        const QColor colours[] = {red, green, grey};
        for (int i = 0; i < 3; ++i)
            smallGraph(p, QRectF(5 + i * 21, 44, 19, 22), colours[i], 2);
    });
    save(p2, "ViewGraph.png", 72, 72, [](QPainter& p) {
        axes(p, QRectF(8, 8, 58, 56));
        QPainterPath curve;
        curve.moveTo(10, 56);
        curve.cubicTo(24, 8, 40, 64, 64, 16);
        p.setPen(pen(blue, 3.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
    });
    save(p2, "ViewBar.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(outline, 2.5));
        const double heights[] = {26, 44, 34, 52};
        const QColor colours[] = {blue, red, green, blue};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(colours[i]);
            // Bars hang from their top edge, so y is 64 less the height and they stand on the axis
            // at 8 + 56 = 64. The second one runs from 20 to 64.
            p.drawRect(QRectF(12 + i * 13, 64 - heights[i], 10, heights[i]));
        }
        axes(p, QRectF(8, 8, 58, 56));
    });
    save(p2, "Simulation.png", 72, 72, [](QPainter& p) {
        p.setPen(pen(outline, 4));
        p.drawLine(QPointF(12, 8), QPointF(60, 8));
        p.setPen(pen(outline, 2.5));
        p.drawLine(QPointF(36, 8), QPointF(52, 50));
        p.setPen(QPen(grey, 2, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree, with negative angles running clockwise from
        // three o'clock. The circle has its centre at (36, 10) and radius 46, so -110 to -70
        // degrees is the stretch around its lowest point.
        p.drawArc(QRectF(-10, -36, 92, 92), -110 * 16, 40 * 16);
        p.setPen(pen(darkBlue, 2.5));
        p.setBrush(blue);
        // Painted last, to cover the end of the rod at (52, 50).
        p.drawEllipse(QPointF(53, 53), 9, 9);
    });
    // The arguments are columns, then rows, and their product is the number in the file name.
    save(out, "6meters.png", 72, 72, [](QPainter& p) { meters(p, 3, 2); });
    save(out, "4meters.png", 72, 72, [](QPainter& p) { meters(p, 2, 2); });
    save(out, "2meters.png", 72, 72, [](QPainter& p) { meters(p, 2, 1); });
    save(out, "1meters.png", 72, 72, [](QPainter& p) { meters(p, 1, 1); });
    return 0;
}
