// Graph markers rendered offscreen, each kind found at the pixels its position maps
// to; the x-marker pair, locking and the delete question; removal in every order;
// hostile marker lists from files; the save and open round trip; the annotation editor.

#include "bubbleedit.h"
#include "expdata.h"
#include "graphexport.h"
#include "loggersource.h"
#include "myplotmarker.h"
#include "plot.h"
#include "plotfixture.h"
#include "quadrixtypes.h"
#include "scalemanager.h"
#include "sensor.h"
#include "settingskeys.h"
#include "specialfile.h"
#include "testsupport.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>

// Drives a Plot over small synthetic runs and judges each marker by the canvas pixels, by the
// plot's marker list or by what a saved file gives back. A typical test builds an ExpData, shows a
// Plot on it, adds markers, then works out the expected pixels through the axis maps and looks for
// them in a grabbed image. Tests that need exact markers attach them directly; tests of pairing,
// removal and saving also put them in the plot's list, where position and order matter. Dialogs
// are modal, so their answers are queued before the call that opens them. The plots share one
// background colour, set before the first test, because the pixel checks compare colours exactly.
Q_DECLARE_METATYPE(MarkerRecord)

class PlotTestAccess
{
public:
    // Sets the pointer and its flag together so that they cannot disagree; passing null clears
    // both. The delete test uses it to make a hand-built marker the plot's tangent without going
    // through the mouse.
    static void setSlope(Plot& p, myPlotMarker* tangent)
    {
        p.slope = tangent;
        p.isSlope = tangent != nullptr;
    }
};

// Hands a file straight to the editor's picture step, so tests can feed it pictures and a pipe
// without steering a file dialog.
class BubbleEditTestAccess
{
public:
    static void takeImage(BubbleEdit& e, const QString& file) { e.takeImage(file); }
};

namespace {

using PlotFixture::pixelOf;

// The card that passes the photogates is 5 cm wide.
class CardLogger : public LoggerSource
{
public:
    // The logger has no sensors and no samples: the runs are filled in by hand. Only the interval
    // and the object width hold real values, and the width is what the expected speeds are worked
    // out from.
    QVector<Sensor*> getSensors() const override { return {}; }
    Sensor* sensorAt(int) const override { return nullptr; }
    int getIndexByID(int) const override { return -1; }
    void setActiveSensors(const QVector<Sensor*>&) override {}
    int getBufferNSamp() const override { return 0; }
    QVector<QVector<double>> getSamplesVector() override { return {}; }
    double downloadInterval() const override { return 0.01; }
    double photoObjectWidth() const override { return 0.05; }
};

// Builds a finished run from ready columns, sample i standing at i * dt seconds. The first column
// sets the number of samples, so at least one is needed and the others should be as long. The
// caller owns the result; the tests hold it in a QScopedPointer declared before the Plot, so the
// plot is destroyed first.
ExpData* makeStored(const QVector<int>& ids, const QVector<QVector<double>>& cols, double dt = 1.0,
                    LoggerSource* logger = nullptr)
{
    auto* d = new ExpData(logger);
    const int n = cols.first().size();
    QVector<double> t(n);
    for (int i = 0; i < n; ++i)
        t[i] = i * dt;
    d->setDataNew(ids.size(), t, dt);
    for (int c = 0; c < ids.size(); ++c)
        d->addSensorData(c, ids.at(c), cols.at(c), -1);
    d->finalData = true;
    return d;
}

// Temperature 20 .. 30 and light 100 .. 0 over 0 .. 10 s.
ExpData* makeTwoRamps()
{
    // Both ramps are straight, so expected values can be worked out by hand: at x seconds the
    // temperature is 20 + x and the light 100 - 10x. At 8 s that gives 28 and 20.
    QVector<double> temp, light;
    for (int i = 0; i <= 10; ++i) {
        temp << 20 + i;
        light << 100 - 10 * i;
    }
    return makeStored({SENSOR_AMB_TEMP, SENSOR_LIGHT}, {temp, light});
}

// Shows the plot ready for pixel checks and returns false if it could not be shown, which callers
// turn into a test failure. The layout is updated after showing, when the canvas has its real
// size, since marker texts are placed by pixel distances.
bool showPlot(Plot& p)
{
    // No grid lines under the markers' pixels.
    p.setGrid(false);
    if (!PlotFixture::showPlot(p, false))
        return false;
    p.Update();
    return true;
}

// Takes the curves off the canvas so that their pixels cannot pass for a marker's. The loop ends
// at the first index for which the plot has no curve. Hidden curves still exist, and an integral
// marker can go on using one.
void hideCurves(Plot& p)
{
    for (int i = 0; p.getCurve(i); ++i)
        p.getCurve(i)->hide();
}

// Returns what the canvas shows now. Events are processed after the replot so that pending paints
// and layout changes are done before the grab, and the fixed RGB32 format makes the colours
// comparable exactly. If pictures are asked for, they are named after the test function, so a
// later render in the same test replaces the earlier one.
QImage render(Plot& p)
{
    p.replot();
    QCoreApplication::processEvents();
    const QImage img = p.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!qEnvironmentVariableIsEmpty("ZS_MARKER_SHOTS"))
        img.save(qEnvironmentVariable("ZS_MARKER_SHOTS") + QStringLiteral("/%1.png").arg(QTest::currentTestFunction()));
    return img;
}

// One dark pixel in the square around the point is enough: radius 1 looks at 3 by 3 pixels, which
// allows for rounding and smoothed lines, and radius 0 at the exact pixel. Pixels outside the
// image are passed over, so a point wholly off the canvas counts as not dark.
bool dark(const QImage& img, QPoint at, int radius = 1)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = at + QPoint(dx, dy);
            if (img.rect().contains(q) && qGray(img.pixel(q)) < 80)
                return true;
        }
    }
    return false;
}

// An exact match with no tolerance, and false outside the image. It has to be exact because the
// box fill and the background are only 7 grey levels apart.
bool isColour(const QImage& img, QPoint at, QColor c)
{
    return img.rect().contains(at) && QColor(img.pixel(at)) == c;
}

const QColor boxFill(247, 247, 247);
const QColor background("#f0f0f0");

// The box of a text: filled just inside its left edge, outlined on it.
bool insideBox(Plot& p, const QImage& img, const myPlotMarker* m)
{
    // The canvas font serves as the default for a label that has no font of its own, so the
    // measured size is the one the text is drawn with.
    const QSizeF t = m->label().textSize(p.canvas()->font());
    const QPointF c = pixelOf(p, m->iSens, m->xValue(), m->yValue());
    // The box is the text's width plus 3 pixels on each side, centred on the marker. A text 40
    // wide centred at x = 200.6 has its outline at int(200.6 - 23) = 177, and the pixel at 179 is
    // still padding, clear of the letters.
    const int left = int(c.x() - (t.width() + 6) / 2);
    return isColour(img, QPoint(left + 2, qRound(c.y())), boxFill) && dark(img, QPoint(left, qRound(c.y())), 0);
}

// Attaches the marker for drawing but leaves it out of the plot's marker list. Methods that go by
// list index or by pairs do not find it there; a test that needs those appends the marker itself.
myPlotMarker* attachNew(Plot& p, int iSens, int type)
{
    auto* m = new myPlotMarker(iSens, p.scaler, type);
    m->attach(&p);
    return m;
}

// Answers the next message box with `button` and reports its title.
void answerNextBox(QMessageBox::StandardButton button, QString* title)
{
    // Must be called before the code that opens the box: that code blocks in the box's own event
    // loop, and the queued timer fires inside it. With no message box open the timer does nothing
    // and the title stays as it was, which is how a test can tell that no question was asked. The
    // title must outlive the timer.
    QTimer::singleShot(0, [button, title] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        *title = box->windowTitle();
        box->button(button)->click();
    });
}

// Fills in the fields that the tests share; the remaining ones keep the record's defaults until a
// test sets them, as it does for locked and for the ends of a regression.
MarkerRecord record(const QString& typeName, int iSens, double x, double y, const QString& text = QString())
{
    MarkerRecord r;
    r.typeName = typeName;
    r.iSens = iSens;
    r.x = x;
    r.y = y;
    r.text = text;
    return r;
}

// Reduces a marker list to its types in list order, so that one comparison checks which markers
// are there, how many, and where each stands.
QVector<int> kinds(const QList<myPlotMarker*>& list)
{
    QVector<int> k;
    for (const myPlotMarker* m : list)
        k << m->type;
    return k;
}

// Every pair points both ways, and every x-marker's index names its own regression.
void checkLinks(const Plot& p)
{
    // A failed check returns from this helper alone, not from the test that called it, which is
    // why callers wrap the call in STOP_IF_FAILED.
    for (const myPlotMarker* m : p.markers) {
        if (m->connectTo) {
            QVERIFY(p.markers.contains(m->connectTo));
            QCOMPARE(m->connectTo->connectTo, m);
        }
        if (m->type == MARKER_X) {
            // The regression is held twice, as a pointer and as a list index. Removing or adding a
            // marker ahead of the regression shifts the index, so the two are compared afresh
            // here; without a regression the index must be -1.
            QCOMPARE(m->iReg, m->regression ? p.markers.indexOf(m->regression) : -1);
            if (m->iReg >= 0)
                QCOMPARE(p.markers.at(m->iReg)->type, int(MARKER_REGRESSION));
        }
    }
    // The unlocked x-markers are kept track of apart from the list, so a removed marker must not
    // linger among them.
    for (const myPlotMarker* m : p.getCurveMarkers())
        QVERIFY(p.markers.contains(const_cast<myPlotMarker*>(m)));
}

} // namespace

// Each test builds its own run and plot, so the tests do not depend on one another's markers. What
// they share is the temporary directory and the background colour. Qt Test calls initTestCase
// first, and hostileMarkerLists_data supplies the rows for the test of the same name.
class TestMarkers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void boxAndPartnerlessText();
    void balloonWithPictureAndPointer();
    void xMarkerPairWithReadouts();
    void tangentIsATenthOfTheCanvas();
    void regressionCurveBetweenItsEnds();
    void integralStripesEveryFifthColumn();
    void deepZoomDrawsOnlyTheCanvas();
    void photogateTexts();
    void secondMarkerFollowsToRegression();
    void removalInEveryOrder();
    void deleteQuestionAndTangentText();
    void hostileMarkerLists_data();
    void hostileMarkerLists();
    void hostileExperimentFileOpens();
    void saveAndOpenEveryKind();
    void annotationEditor();
    void newAnnotationKeptOffTheEdges();

private:
    // Holds the files that the tests write, each under a name of its own, and removes them when
    // the test object is destroyed.
    QTemporaryDir tmp;
};

// The colour is set on the class rather than on one plot, so it has to be in place before a test
// creates its Plot. Every check that a pixel is bare background rests on it.
void TestMarkers::initTestCase()
{
    QVERIFY(tmp.isValid());
    Plot::setBackgroundColor(background);
}

void TestMarkers::boxAndPartnerlessText()
{
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    hideCurves(p);

    myPlotMarker* note = attachNew(p, 0, MARKER_ANNOTATE);
    note->setValue(3, 25);
    p.setAnotationText(note, QStringLiteral("Boiling"), MARKER_ANNOTATE);
    myPlotMarker* text = attachNew(p, 0, MARKER_FLOATING_TEXT);
    // The anchor is given in axis values and the offset in pixels, with negative y upwards. Both
    // must be set before setFloatingMarkerPosition, which turns them into the text's own position.
    text->pointToXVal = 8;
    text->pointToYVal = 22;
    text->xOffset = 0;
    text->yOffset = -80;
    p.setAnotationText(text, QStringLiteral("t"), MARKER_FLOATING_TEXT);
    p.setFloatingMarkerPosition(text, true);
    const QImage img = render(p);

    // The box: the text's size plus 6 pixels, outlined, filled around the text.
    const QPointF c = pixelOf(p, 0, 3, 25);
    const QSizeF t = note->label().textSize(p.canvas()->font());
    const int left = int(c.x() - (t.width() + 6) / 2);
    const int top = int(c.y() - (t.height() + 6) / 2);
    QVERIFY(dark(img, QPoint(left, qRound(c.y())), 0));
    QVERIFY(isColour(img, QPoint(left + 2, qRound(c.y())), boxFill));
    // Two pixels inside the outline lies in the 3 pixel padding, so the fill is found there
    // whatever the letters look like.
    QVERIFY(isColour(img, QPoint(qRound(c.x()), top + 2), boxFill));
    QVERIFY(isColour(img, QPoint(left - 3, qRound(c.y())), background));

    // The partnerless text sits 80 pixels above its anchor, joined to it by a line.
    const QPointF anchor = pixelOf(p, 0, 8, 22);
    const QPointF placed = pixelOf(p, 0, text->xValue(), text->yValue());
    // The anchor is cut to a whole pixel before the offset is added, and the result goes through
    // axis values and back, so up to about one pixel of difference is allowed.
    QVERIFY(qAbs(placed.y() - (int(anchor.y()) - 80)) < 1.01);
    // Ten pixels above the anchor is well below the text box, so darkness there can only be the
    // joining line. Six pixels to the side must be bare, which shows it is a thin line and not a
    // filled shape.
    QVERIFY(dark(img, QPoint(int(anchor.x()), int(anchor.y()) - 10)));
    QVERIFY(isColour(img, QPoint(int(anchor.x()) + 6, int(anchor.y()) - 10), background));
}

void TestMarkers::balloonWithPictureAndPointer()
{
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    hideCurves(p);

    myPlotMarker* note = attachNew(p, 0, MARKER_ANNOTATE);
    note->setValue(5, 26);
    p.setAnotationText(note, QStringLiteral("Look"), MARKER_ANNOTATE);
    note->setBubble(true);
    note->xOffset = 10;
    note->yOffset = -75;
    QPixmap picture(300, 150);
    picture.fill(Qt::red);
    note->setPic(picture);
    // Pictures are fitted into 100 by 100 with their shape kept: 300 by 150 is scaled by a third
    // to 100 by 50, and 100 by 400 by a quarter to 25 by 100.
    QCOMPARE(myPlotMarker::shownPictureSize(picture), QSize(100, 50));
    QCOMPARE(myPlotMarker::shownPictureSize(QPixmap(100, 400)), QSize(25, 100));
    QImage img = render(p);

    const QPointF c = pixelOf(p, 0, 5, 26);
    const QSizeF t = note->label().textSize(p.canvas()->font());
    // The text part is centred on the marker with 8 pixels above and below, and the picture makes
    // the balloon grow upwards only. For a text 20 high the bottom is at c.y + 18 and the top at
    // c.y - 68; the picture then fills c.y - 60 to c.y - 10, ending where the text begins.
    const double bottom = c.y() + (t.height() + 16) / 2;
    const double top = c.y() - (t.height() + 16) / 2 - 50;
    // The picture: 100 × 50 above the text, its top 8 pixels below the balloon's top.
    QRect red;
    // Joins all pure red pixels into one rectangle. The picture was filled with that red and
    // nothing else uses it, so the rectangle is where the picture was really drawn.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (QColor(img.pixel(x, y)) == QColor(Qt::red))
                red |= QRect(x, y, 1, 1);
    QVERIFY2(qAbs(red.width() - 100) <= 1 && qAbs(red.height() - 50) <= 1,
             qPrintable(QStringLiteral("%1x%2").arg(red.width()).arg(red.height())));
    QVERIFY(qAbs(red.top() - (top + 8)) <= 1);
    QVERIFY(qAbs(red.center().x() - c.x()) <= 1);
    // The balloon is at least the picture plus its margins wide.
    QVERIFY(dark(img, QPoint(qRound(c.x() - 58), qRound(c.y())), 1));
    // Half of the 100 pixel picture plus an 8 pixel margin puts the edge 58 from the centre. At 54
    // the pixel is inside the margin, beside the picture's column and clear of the outline.
    QVERIFY(isColour(img, QPoint(qRound(c.x() - 54), qRound(c.y())), boxFill));

    // The pointer reaches the tip 10 pixels left of the centre, 75 below the balloon.
    const QPointF tip(c.x() - 10, bottom + 75);
    QVERIFY(dark(img, tip.toPoint(), 2));
    const QPointF mid = (tip + QPointF(c.x(), bottom)) / 2;
    // Halfway down, the pointer is about 5 pixels left of the centre, so its body must cover this
    // point while one 30 pixels to the right at the same height stays bare.
    QVERIFY(!isColour(img, mid.toPoint(), background));
    QVERIFY(isColour(img, QPoint(qRound(c.x() + 30), qRound(mid.y())), background));

    // Balloon off: the picture stays with the marker but is not drawn. An empty
    // balloon is 50 pixels wide.
    note->setBubble(false);
    img = render(p);
    // Drawn as a plain box around its text instead.
    const int boxLeft = int(c.x() - (t.width() + 6) / 2);
    QVERIFY(dark(img, QPoint(boxLeft, qRound(c.y())), 0));
    QVERIFY(isColour(img, QPoint(boxLeft + 2, qRound(c.y())), boxFill));
    int reds = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            reds += QColor(img.pixel(x, y)) == QColor(Qt::red);
    QCOMPARE(reds, 0);
    // Turning the balloon off only stops the picture from being drawn. The marker must still hold
    // it, so that turning the balloon back on can show it again.
    QVERIFY(note->isPic());
    note->setBubble(true);
    note->setPic(QPixmap());
    p.setAnotationText(note, QString(), MARKER_ANNOTATE);
    img = render(p);
    // With neither text nor picture the minimum width decides: the edges are 25 pixels from the
    // centre, and 32 is already outside.
    QVERIFY(dark(img, QPoint(qRound(c.x() + 25), qRound(c.y())), 1));
    QVERIFY(isColour(img, QPoint(qRound(c.x() + 32), qRound(c.y())), background));
}

void TestMarkers::xMarkerPairWithReadouts()
{
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    hideCurves(p);
    QSignalSpy status(&p, &Plot::twoMarkersUpdated);

    // The second argument is the list index of the regression the marker belongs to, or -1 for a
    // marker on the measured curve. Each call adds two entries, the x-marker and directly after it
    // its readout.
    p.newMarker(0, -1, 2, 22);
    p.newMarker(0, -1, 8, 28);
    QCOMPARE(kinds(p.markers), QVector<int>({MARKER_X, MARKER_FLOATING_TEXT, MARKER_X, MARKER_FLOATING_TEXT}));
    QCOMPARE(p.getCurveMarkers().size(), 2);
    QVERIFY(data->isNeedSave());
    QVERIFY(!status.isEmpty());
    QVERIFY(p.markers.at(1)->label().text().contains(data->getSens(0)->name));

    // Texts beside their points: left of the middle goes right, low goes up.
    const QPointF m1 = pixelOf(p, 0, 2, 22), m2 = pixelOf(p, 0, 8, 28);
    const QPointF t1 = pixelOf(p, 0, p.markers.at(1)->xValue(), p.markers.at(1)->yValue());
    const QPointF t2 = pixelOf(p, 0, p.markers.at(3)->xValue(), p.markers.at(3)->yValue());
    QVERIFY(qAbs(t1.x() - (int(m1.x()) + 50)) < 1.01 && qAbs(t1.y() - (int(m1.y()) - 50)) < 1.01);
    QVERIFY(qAbs(t2.x() - (int(m2.x()) - 50)) < 1.01 && qAbs(t2.y() - (int(m2.y()) + 50)) < 1.01);

    QImage img = render(p);
    QVERIFY(dark(img, m1.toPoint(), 0));
    QVERIFY(dark(img, (m1 + QPointF(6, 6)).toPoint(), 1)); // the arms of the X
    QVERIFY(dark(img, m2.toPoint(), 0));
    QVERIFY(insideBox(p, img, p.markers.at(1)));
    QVERIFY(insideBox(p, img, p.markers.at(3)));

    // A third is refused; locking the first hides it, keeps its text and frees a place.
    p.newMarker(1, -1, 5, 50);
    QCOMPARE(p.markers.size(), 4);
    // The readout at index 1 is passed, yet its partner at index 0 gets locked: a pair can be
    // reached through its text. The false leaves out the question that true would ask.
    p.lockMarker(p.markers.at(1), false);
    QVERIFY(p.markers.at(0)->isLocked());
    QCOMPARE(p.getCurveMarkers().size(), 1);
    img = render(p);
    // The arms are looked for off the centre, because the line of the readout that stays ends at
    // the centre and would be dark there.
    QVERIFY(!dark(img, (m1 + QPointF(6, 6)).toPoint(), 1));
    QVERIFY(insideBox(p, img, p.markers.at(1)));
    // The line of the locked marker's text still ends at its point.
    QVERIFY(dark(img, (m1 + (t1 - m1) * 0.15).toPoint(), 1));

    // A new marker on sensor 1 takes the other one along at its x.
    p.newMarker(1, -1, 5, 50);
    QCOMPARE(p.getCurveMarkers().size(), 2);
    // The marker left from before stood on the temperature at x = 8 with y = 28. It keeps its x
    // and takes the light value there, 100 - 80 = 20, so both unlocked markers are on the same
    // sensor.
    myPlotMarker* other = p.getCurveMarkers().at(0);
    QCOMPARE(other->iSens, 1);
    QCOMPARE(other->xValue(), 8.0);
    QCOMPARE(other->yValue(), 20.0);
    QVERIFY(other->connectTo->label().text().contains(data->getSens(1)->name));
    STOP_IF_FAILED(checkLinks(p));
}

void TestMarkers::tangentIsATenthOfTheCanvas()
{
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    hideCurves(p);
    myPlotMarker* tangent = attachNew(p, 0, MARKER_TANGENT);
    tangent->setValue(5, 25);
    tangent->slope = 2;
    const QImage img = render(p);

    const QPointF c = pixelOf(p, 0, 5, 25);
    // A slope of 2 is in axis units, so the screen direction comes from two mapped points, (5, 25)
    // and (6, 27). Scaling it to length 1 lets the checks step along the tangent in pixels.
    QPointF dir = pixelOf(p, 0, 6, 27) - c;
    dir /= std::hypot(dir.x(), dir.y());
    // The whole tangent is a tenth of the canvas width, so each half is a twentieth. On a canvas
    // 600 wide a half is 30 pixels: the checks find it at 25.5 and must not find it at 39.
    const double half = p.canvas()->width() / 20.0;
    QVERIFY(dark(img, c.toPoint(), 1));
    QVERIFY(dark(img, (c + dir * half * 0.85).toPoint(), 1));
    QVERIFY(dark(img, (c - dir * half * 0.85).toPoint(), 1));
    QVERIFY(!dark(img, (c + dir * half * 1.3).toPoint(), 1));
    QVERIFY(!dark(img, (c - dir * half * 1.3).toPoint(), 1));
}

void TestMarkers::regressionCurveBetweenItsEnds()
{
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    hideCurves(p);
    auto poly = [](double x) { return 0.1 * x * x - 1 * x + 27; };
    for (bool reversed : {false, true}) {
        myPlotMarker* reg = attachNew(p, 0, MARKER_REGRESSION);
        // The ends come in either order, since the markers they are taken from can. Both orders
        // must draw the same stretch from 2 to 8 and nothing outside it.
        reg->linX0 = reversed ? 8 : 2;
        reg->linX1 = reversed ? 2 : 8;
        reg->a = 0.1;
        reg->b = -1;
        reg->c = 27;
        reg->setValue(5, poly(5));
        const QImage img = render(p);
        for (double x : {2.5, 3.0, 5.0, 7.0, 7.5})
            QVERIFY2(dark(img, pixelOf(p, 0, x, poly(x)).toPoint(), 1), qPrintable(QString::number(x)));
        for (double x : {1.0, 9.0})
            QVERIFY(!dark(img, pixelOf(p, 0, x, poly(x)).toPoint(), 2));
        // Deleting a plot item also detaches it. If the first curve stayed on the plot, the
        // reversed pass would find that one's pixels and prove nothing.
        delete reg;
    }
    // Equal ends: a single point, and the drawing ends.
    myPlotMarker* point = attachNew(p, 0, MARKER_REGRESSION);
    // With no length between the ends, drawing comes down to one point at y = 1 * 4 + 20 = 24. A
    // loop that steps from end to end must still finish here.
    point->linX0 = point->linX1 = 4;
    point->b = 1;
    point->c = 20;
    const QImage img = render(p);
    QVERIFY(dark(img, pixelOf(p, 0, 4, 24).toPoint(), 1));
    QVERIFY(!dark(img, pixelOf(p, 0, 4.5, 24.5).toPoint(), 1));
}

void TestMarkers::integralStripesEveryFifthColumn()
{
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    // The stripes are expected in the colour of the curve's pen, read here before the curve is
    // hidden.
    const QColor colour = p.getCurvePen(0).color();
    hideCurves(p);
    myPlotMarker* area = attachNew(p, 0, MARKER_INTEGRAL);
    area->curve = p.getCurve(0);
    area->linX0 = 2;
    area->linX1 = 8;
    area->setValue(5, 25);
    const QImage img = render(p);

    const int px0 = int(pixelOf(p, 0, 2, 0).x());
    const int px1 = int(pixelOf(p, 0, 8, 0).x());
    const QwtScaleMap xMap = p.canvasMap(QwtPlot::xBottom);
    int stripes = 0;
    // Stripes stand on every fifth column counted from the left end, so one starting at 100 is
    // followed by 105 and 110. The curve's height is worked out again for each column, and 4
    // pixels below it the stripe must be there while the column 2 further on is free.
    for (int i = px0; i <= px1; i += 5) {
        const double v = data->interpolateY(0, xMap.invTransform(i));
        const int row = int(pixelOf(p, 0, 0, v).y()) + 4;
        QVERIFY2(isColour(img, QPoint(i, row), colour), qPrintable(QString::number(i)));
        QVERIFY(!isColour(img, QPoint(i + 2, row), colour));
        ++stripes;
    }
    QVERIFY(stripes > 20);
    // Just outside either end the check is made near the bottom of the canvas, below the curve,
    // where a stripe drawn too far out would show.
    QVERIFY(!isColour(img, QPoint(px0 - 5, img.height() - 3), colour));
    QVERIFY(!isColour(img, QPoint(px1 + 5, img.height() - 3), colour));
}

void TestMarkers::deepZoomDrawsOnlyTheCanvas()
{
    // A regression and an integral over the whole run, seen through a window of a
    // nanosecond: drawing them must cost the visible pixels, not the run's.
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    hideCurves(p);
    myPlotMarker* reg = attachNew(p, 0, MARKER_REGRESSION);
    reg->linX0 = 0;
    reg->linX1 = 10;
    reg->b = 1;
    reg->c = 20;
    myPlotMarker* area = attachNew(p, 0, MARKER_INTEGRAL);
    area->curve = p.getCurve(0);
    area->linX0 = 0;
    area->linX1 = 10;
    // The 10 s run is 10 billion times wider than this window. On a canvas 600 pixels wide its
    // ends map to trillions of pixels away, beyond a 32-bit int, so the drawing has to be clipped
    // to the canvas before it steps through columns.
    p.setAxisScale(QwtPlot::xBottom, 5, 5 + 1e-9);
    p.scaler->setZoom(0, 24.9, 25.1);
    const QImage img = render(p);
    // The regression line crosses the canvas at y = 25.
    QVERIFY(dark(img, pixelOf(p, 0, 5 + 0.5e-9, 25).toPoint(), 2));
}

void TestMarkers::photogateTexts()
{
    // Two gates 10 ms apart in time: the card blocks gate 1 for 50 ms from 0.10 s and
    // gate 2 for 25 ms from 0.40 s.
    CardLogger card;
    // Sixty samples 10 ms apart. Gate 1 is high in samples 10 to 14 and low again at 15, so the
    // pass lasts from 0.10 to 0.15 s: dt 0.05 s, middle 0.125 s.
    QVector<double> g1(60, 0), g2(60, 0);
    for (int i = 10; i < 15; ++i)
        g1[i] = 5;
    for (int i = 40; i < 42; ++i)
        g2[i] = 5;
    // Makes samples 40 to 42 high, so gate 2 falls at sample 43. The pass lasts from 0.40 to 0.43
    // s, which gives the dt of 0.030 s and the middle at 0.415 s expected below.
    g2[42] = 5;
    QScopedPointer<ExpData> data(
        makeStored({ORVANTA_PHOTOGATE, ORVANTA_PHOTOGATE}, {g1, g2}, 0.01, &card));
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    p.setData(); // binding again makes the texts anew, not twice
    p.Update();
    render(p); // the axes settle their widths
    // The texts stand at pixel distances from their anchors, so they are placed again once the
    // axes have taken their final widths.
    p.Update();
    QCOMPARE(kinds(p.markers), QVector<int>(3, MARKER_FLOATING_TEXT));
    // Speeds 0.05 m / 0.05 s and 0.05 m / 0.03 s; middles 0.125 s and 0.415 s.
    QCOMPARE(p.markers.at(0)->label().text(), QStringLiteral("dt = 0.050 s\nwidth=0.05 m\nSpeed = 1.00 m/s"));
    QCOMPARE(p.markers.at(1)->label().text(), QStringLiteral("dt = 0.030 s\nwidth=0.05 m\nSpeed = 1.67 m/s"));
    // The third text compares the two passes: the middles are 0.415 - 0.125 = 0.290 s apart, the
    // speeds differ by 1.667 - 1.00 = 0.667 m/s, and the quotient is 2.30. It is taken from the
    // unrounded speeds.
    QCOMPARE(p.markers.at(2)->label().text(),
             QStringLiteral("dt = 0.290 s\ndV=0.67 m/s\nAcceleration = 2.30 m/s^2"));
    QCOMPARE(p.markers.at(0)->pointToXVal, 0.125);
    QCOMPARE(p.markers.at(0)->pointToYVal, 5.0);

    hideCurves(p);
    const QImage img = render(p);
    // Speed text 50 right of and 50 above its anchor (0.125 s, 5), with its line.
    const QPointF anchor = pixelOf(p, 0, 0.125, 5);
    const QPointF at = pixelOf(p, 0, p.markers.at(0)->xValue(), p.markers.at(0)->yValue());
    QVERIFY2(qAbs(at.x() - (int(anchor.x()) + 50)) < 1.01 && qAbs(at.y() - (int(anchor.y()) - 50)) < 1.01,
             qPrintable(QStringLiteral("%1,%2 %3,%4").arg(at.x()).arg(at.y()).arg(anchor.x()).arg(anchor.y())));
    // The centre of the box may fall on a letter or between letters, so either the fill or a dark
    // pixel will do.
    QVERIFY(isColour(img, at.toPoint(), boxFill) || dark(img, at.toPoint(), 0));
    // Both points lie on the diagonal from anchor to text, about 13 and 10 pixels from the anchor
    // in each direction, which keeps them on the joining line and out of the box.
    QVERIFY(dark(img, ((anchor + at) / 2 + QPointF(-12, 12)).toPoint(), 1)
            || dark(img, (anchor + (at - anchor) * 0.2).toPoint(), 1));
}

void TestMarkers::secondMarkerFollowsToRegression()
{
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    myPlotMarker* reg = new myPlotMarker(0, p.scaler, MARKER_REGRESSION);
    reg->linX0 = 2;
    reg->linX1 = 5;
    reg->b = 2;
    reg->c = 10;
    reg->attach(&p);
    // The regression must be in the list before the markers are made, as they name it by its
    // index, here 0.
    p.markers.append(reg);
    p.newMarker(0, -1, 7, 27);
    p.newMarker(0, 0, 3, 16);
    myPlotMarker* other = p.getCurveMarkers().at(0);
    QCOMPARE(other->xValue(), 5.0);
    QCOMPARE(other->yValue(), 20.0);
    QCOMPARE(other->regression.data(), reg);
    QCOMPARE(other->iReg, 0);
    STOP_IF_FAILED(checkLinks(p));
}

void TestMarkers::removalInEveryOrder()
{
    // An annotation, a regression with its text, two x-markers on that regression,
    // an integral with its text: every order of removing the five leaves the
    // others intact and linked, with the x-markers' regression index up to date.
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    // Must start in ascending order: next_permutation goes on from the given order and stops after
    // the last one, so any other start would leave orders out.
    QVector<int> order{0, 1, 2, 3, 4};
    int rounds = 0;
    do {
        p.setMarkers();
        // No event loop runs between rounds, so deletions put off with deleteLater are carried out
        // by hand. That keeps old markers from piling up and makes a leftover pointer to one show
        // itself early.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        myPlotMarker* note = new myPlotMarker(0, p.scaler, MARKER_ANNOTATE);
        note->setValue(1, 21);
        note->attach(&p);
        p.markers.append(note);
        myPlotMarker* reg = new myPlotMarker(0, p.scaler, MARKER_REGRESSION);
        reg->linX0 = 2;
        reg->linX1 = 8;
        reg->b = 1;
        reg->c = 20;
        reg->attach(&p);
        p.markers.append(reg);
        myPlotMarker* regText = new myPlotMarker(0, p.scaler, MARKER_FLOATING_TEXT);
        regText->connectTo = reg;
        reg->connectTo = regText;
        regText->attach(&p);
        p.markers.append(regText);
        // The note is at index 0, the regression at 1 and its text at 2, so the two x-markers land
        // at 3 and 5, each followed by its readout. Both points, (3, 23) and (6, 26), lie on the
        // line x + 20.
        p.newMarker(0, 1, 3, 23);
        p.newMarker(0, 1, 6, 26);
        myPlotMarker* x1 = p.markers.at(3);
        myPlotMarker* x2 = p.markers.at(5);
        myPlotMarker* area = new myPlotMarker(0, p.scaler, MARKER_INTEGRAL);
        area->curve = p.getCurve(0);
        area->linX0 = 2;
        area->linX1 = 8;
        area->attach(&p);
        p.markers.append(area);
        myPlotMarker* areaText = new myPlotMarker(0, p.scaler, MARKER_FLOATING_TEXT);
        areaText->connectTo = area;
        area->connectTo = areaText;
        areaText->attach(&p);
        p.markers.append(areaText);
        STOP_IF_FAILED(checkLinks(p));
        QCOMPARE(x1->iReg, 1);

        // Keeps a fixed slot for each marker, nulled on removal instead of taken out, so the
        // numbers in the order mean the same marker all through the round.
        QList<myPlotMarker*> alive{note, reg, x1, x2, area};
        for (int k : order) {
            myPlotMarker* gone = alive.at(k);
            p.removeMarker(gone);
            alive[k] = nullptr;
            QVERIFY(!p.markers.contains(gone));
            // The index is most at risk when the note goes: the regression moves from 1 to 0, and
            // both x-markers must follow. When the regression itself goes, they must drop to -1.
            STOP_IF_FAILED(checkLinks(p));
            // The survivors: each paired one still with its own text.
            int expected = 0;
            // The note stands alone and the others count with their text. With only the regression
            // gone, for example, 1 + 3 * 2 = 7 entries must be left.
            for (const myPlotMarker* m : alive)
                expected += m ? (m == note ? 1 : 2) : 0;
            QCOMPARE(p.markers.size(), expected);
            for (myPlotMarker* m : alive) {
                if (m && m != note)
                    QCOMPARE(p.markers.at(p.markers.indexOf(m) + 1), m->connectTo);
            }
            // Moving one x-marker onto the line of the other goes by the live link.
            for (myPlotMarker* x : {x1, x2}) {
                if (!alive.contains(x) || p.getCurveMarkers().size() != 2)
                    continue;
                // The argument is the marker that stays put; the other one is brought onto its
                // line. This needs both x-markers, hence the check before it.
                p.skip2ndMarker(p.markers.indexOf(x));
                myPlotMarker* y = x == x1 ? x2 : x1;
                QCOMPARE(y->regression.data(), x->regression.data());
                // On a regression the moved marker must stay between its ends, 2 and 8. Once the
                // regression is gone, it has to sit on the measured curve instead.
                if (x->regression)
                    QVERIFY(y->xValue() >= 2 && y->xValue() <= 8);
                else
                    QCOMPARE(y->yValue(), data->interpolateY(0, y->xValue()));
            }
            // Draws before the put-off deletions are carried out, so a removed marker still
            // attached to the plot or still linked to another comes to light at this step.
            p.replot();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(p.markers.isEmpty());
        QVERIFY(p.getCurveMarkers().isEmpty());
        ++rounds;
    } while (std::next_permutation(order.begin(), order.end()));
    // Five markers can be removed in 5! = 120 orders, so this shows that none was left out.
    QCOMPARE(rounds, 120);
}

void TestMarkers::deleteQuestionAndTangentText()
{
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    p.newMarker(0, -1, 2, 22);
    QString title;
    // Answering No must leave both entries in place. Index 1 below is the readout, so the Yes that
    // follows also shows that deleting a text takes its x-marker with it.
    answerNextBox(QMessageBox::No, &title);
    p.verifyAndRemoveMarker(1);
    QCOMPARE(title, QStringLiteral("Delete marker"));
    QCOMPARE(p.markers.size(), 2);
    // Emptied so that the next comparison proves a second question was asked, not that the first
    // title is still there.
    title.clear();
    answerNextBox(QMessageBox::Yes, &title);
    p.verifyAndRemoveMarker(1);
    QCOMPARE(title, QStringLiteral("Delete marker"));
    QVERIFY(p.markers.isEmpty());

    // The tangent's text asks nothing and stays.
    myPlotMarker* tangent = attachNew(p, 0, MARKER_TANGENT);
    auto* text = new myPlotMarker(0, p.scaler, MARKER_FLOATING_TEXT);
    text->connectTo = tangent;
    tangent->connectTo = text;
    text->attach(&p);
    p.markers.append(text);
    // The tangent is attached but not listed, so its text is the only entry, at index 0. What sets
    // that text apart from an ordinary readout is that its partner is the plot's tangent.
    PlotTestAccess::setSlope(p, tangent);
    title.clear();
    answerNextBox(QMessageBox::Yes, &title);
    p.verifyAndRemoveMarker(0);
    // Lets the unused answer run out now, while no box is open. Left pending, it could answer the
    // lock question further down.
    QCoreApplication::processEvents();
    QVERIFY(title.isEmpty());
    QCOMPARE(p.markers.size(), 1);

    // Locking asks with the kind's name.
    p.newMarker(0, -1, 2, 22);
    answerNextBox(QMessageBox::Yes, &title);
    p.lockMarker(p.markers.last(), true);
    QCOMPARE(title, QStringLiteral("Lock marker"));
    // The tangent's text is still at index 0, so the new x-marker is at 1 and its readout, which
    // was passed to the lock, at 2.
    QVERIFY(p.markers.at(1)->isLocked());
}

void TestMarkers::hostileMarkerLists_data()
{
    QTest::addColumn<QList<MarkerRecord>>("records");
    QTest::addColumn<QVector<int>>("kept");
    QTest::addColumn<int>("unlockedX");

    // These records are the parts for the rows below. The x-marker and its text are separate
    // records, tied together only by following each other, which is the rule most rows break in
    // some way.
    const auto ann = record(QStringLiteral("annotation"), 0, 2, 22, QStringLiteral("a"));
    const auto mark = record(QStringLiteral("marker"), 0, 3, 23);
    const auto text = record(QStringLiteral("floating text"), 0, 3, 23, QStringLiteral("t"));
    auto locked = mark;
    locked.locked = true;
    auto reg = record(QStringLiteral("regression"), 0, 3, 23);
    reg.linX0 = 1;
    reg.linX1 = 4;
    // Works on a copy, so a row can change the column without touching the record that other rows
    // use.
    auto column = [](MarkerRecord r, int c) {
        r.iSens = c;
        return r;
    };
    auto named = [](MarkerRecord r, const QString& n) {
        r.typeName = n;
        return r;
    };
    using L = QList<MarkerRecord>;
    using K = QVector<int>;
    QTest::newRow("x-marker at the end without its text") << L{ann, mark} << K{MARKER_ANNOTATE} << 0;
    QTest::newRow("x-marker followed by an annotation") << L{mark, ann} << K{MARKER_ANNOTATE} << 0;
    QTest::newRow("column beyond the experiment") << L{column(ann, 2), ann} << K{MARKER_ANNOTATE} << 0;
    QTest::newRow("negative column takes its text along") << L{column(mark, -1), text, ann} << K{MARKER_ANNOTATE} << 0;
    QTest::newRow("unknown kind") << L{named(ann, QStringLiteral("bogus"))} << K{} << 0;
    QTest::newRow("kind without a name") << L{named(ann, QString()), ann} << K{MARKER_ANNOTATE} << 0;
    // At most two unlocked x-markers are allowed. The extra one is dropped together with its text,
    // so the text does not stay behind as a lone entry.
    QTest::newRow("third unlocked x-marker dropped")
        << L{mark, text, mark, text, mark, text}
        << K{MARKER_X, MARKER_FLOATING_TEXT, MARKER_X, MARKER_FLOATING_TEXT} << 2;
    QTest::newRow("locked x-markers do not count")
        << L{locked, text, mark, text, mark, text}
        << K{MARKER_X, MARKER_FLOATING_TEXT, MARKER_X, MARKER_FLOATING_TEXT, MARKER_X, MARKER_FLOATING_TEXT} << 2;
    // Unlike an x-marker, a regression may stand without a text and is kept unpaired.
    QTest::newRow("regression without its text stands alone") << L{reg} << K{MARKER_REGRESSION} << 0;
    QTest::newRow("regression is not paired with an annotation")
        << L{reg, ann} << K{MARKER_REGRESSION, MARKER_ANNOTATE} << 0;
    QTest::newRow("lone text") << L{text} << K{MARKER_FLOATING_TEXT} << 0;
}

void TestMarkers::hostileMarkerLists()
{
    QFETCH(QList<MarkerRecord>, records);
    QFETCH(QVector<int>, kept);
    QFETCH(int, unlockedX);
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    QList<myPlotMarker*> list;
    // Goes through the same conversion that takes file records to markers, then through
    // setMarkers, which decides what is kept. The list may therefore be longer than what the plot
    // ends up with.
    for (const MarkerRecord& r : records)
        list << GraphExport::fromRecord(r);
    p.setMarkers(list);
    QCOMPARE(kinds(p.markers), kept);
    QCOMPARE(p.getCurveMarkers().size(), unlockedX);
    STOP_IF_FAILED(checkLinks(p));
    for (const myPlotMarker* m : p.markers) {
        if (m->type == MARKER_REGRESSION || m->type == MARKER_ANNOTATE)
            QVERIFY(!m->connectTo);
    }
    render(p);
    // Everything installed can be removed again.
    while (!p.markers.isEmpty())
        p.removeMarker(p.markers.first());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestMarkers::hostileExperimentFileOpens()
{
    // Saved normally, then the marker list replaced by hostile entries: equal and
    // reversed regression ends, infinite coefficients, a column that is not there,
    // an unknown kind and an x-marker that ends the list alone.
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    const QString file = tmp.filePath(QStringLiteral("hostile.xml"));
    QString error;
    // Writes an empty marker list, which leaves a single empty LineMarkers element in the file as
    // the place for the made-up entries.
    QVERIFY2(GraphExport::write(file, QStringLiteral("run"), data.data(), p.scaler->scales, {}, {},
                                QStringLiteral("Line"), &error),
             qPrintable(error));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is UTF-16, two bytes to a unit, so its size is halved for the length and doubled
    // again when the text is written back.
    QString xml = QString::fromUtf16(reinterpret_cast<const char16_t*>(f.readAll().constData()),
                                     int(f.size() / 2));
    f.close();
    const QString empty = QStringLiteral("<LineMarkers/>");
    // Replacing a text that is not there changes nothing, and the test would then pass on a
    // harmless file. This makes sure the place exists.
    QVERIFY2(xml.contains(empty), qPrintable(xml.left(400)));
    // The ends and the coefficient are passed as text, so that values such as inf reach the reader
    // just as a file would spell them.
    auto element = [](const QString& kind, int iSens, const QString& x0, const QString& x1, const QString& b) {
        return QStringLiteral("<LineMarker typeName=\"%1\" iSens=\"%2\" X=\"3\" Y=\"23\" xOffset=\"50\" "
                              "yOffset=\"-50\" x0=\"%3\" x1=\"%4\" a=\"0\" b=\"%5\" c=\"20\" Text=\"\" "
                              "bubble=\"0\" image=\"0\" isCompressed=\"1\" locked=\"0\">"
                              "<markerTitle>m</markerTitle></LineMarker>\n")
            .arg(kind)
            .arg(iSens)
            .arg(x0, x1, b);
    };
    const QString reg = QStringLiteral("regression"), text = QStringLiteral("floating text");
    QString list = QStringLiteral("<LineMarkers>\n");
    list += element(reg, 0, QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("1"));
    list += element(text, 0, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    list += element(reg, 0, QStringLiteral("8"), QStringLiteral("2"), QStringLiteral("1"));
    list += element(text, 0, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    // Each number can be read on its own, but 1e300 times 1e308 overflows to infinity. The next
    // entry starts with an infinite coefficient.
    list += element(reg, 0, QStringLiteral("-1e300"), QStringLiteral("1e300"), QStringLiteral("1e308"));
    list += element(reg, 0, QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("inf"));
    list += element(QStringLiteral("annotation"), 9, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    list += element(QStringLiteral("tangent"), 0, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    // Comes last, with no text after it, so the reader must look for a partner beyond the end of
    // the list.
    list += element(QStringLiteral("marker"), 0, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    list += QStringLiteral("</LineMarkers>");
    xml.replace(empty, list);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(xml.utf16()), xml.size() * 2);
    f.close();

    ExpData opened(nullptr);
    Plot graph(&opened, GRAPH_LINE, false, 0);
    QCOMPARE(GraphExport::read(file, &opened, &graph, nullptr, &error), QStringLiteral("Line"));
    graph.setData();
    QVERIFY(showPlot(graph));
    // Only the first four are fixed: the two regressions with their texts, whose numbers are
    // ordinary. The loop below then shows that the annotation, the tangent and the lone x-marker
    // are gone, and that each column exists.
    QCOMPARE(kinds(graph.markers).mid(0, 4),
             QVector<int>({MARKER_REGRESSION, MARKER_FLOATING_TEXT, MARKER_REGRESSION, MARKER_FLOATING_TEXT}));
    for (const myPlotMarker* m : graph.markers) {
        QVERIFY(m->type == MARKER_REGRESSION || m->type == MARKER_FLOATING_TEXT);
        QVERIFY(m->iSens >= 0 && m->iSens < opened.getNSens());
    }
    const QImage img = render(graph);
    // The first regression has both ends at 3, so it is a single point at y = 1 * 3 + 20 = 23.
    QVERIFY(dark(img, pixelOf(graph, 0, 3, 23).toPoint(), 1));
    // Zoomed deep into the long ones, the drawing still ends.
    graph.setAxisScale(QwtPlot::xBottom, 4, 4 + 1e-9);
    render(graph);
}

void TestMarkers::saveAndOpenEveryKind()
{
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    // A box, a balloon with a picture, a locked and an unlocked x-marker with their
    // texts, a regression with its text, and an integral and a photogate-like text,
    // which files do not keep.
    myPlotMarker* box = new myPlotMarker(0, p.scaler, MARKER_ANNOTATE);
    box->setValue(1, 21);
    // The ampersand and the angle brackets have a meaning in XML, so this text comes back
    // unchanged only if it is escaped on writing. The balloon's line break below tests the same
    // for white space.
    p.setAnotationText(box, QStringLiteral("plain & <box>"), MARKER_ANNOTATE);
    box->attach(&p);
    p.markers.append(box);
    myPlotMarker* balloon = new myPlotMarker(1, p.scaler, MARKER_ANNOTATE);
    balloon->setValue(6, 70);
    balloon->setBubble(true);
    balloon->xOffset = 10;
    balloon->yOffset = -75;
    QPixmap picture(40, 20);
    picture.fill(Qt::blue);
    balloon->setPic(picture);
    p.setAnotationText(balloon, QStringLiteral("two\nlines"), MARKER_ANNOTATE);
    balloon->attach(&p);
    p.markers.append(balloon);
    p.newMarker(0, -1, 2, 22);
    // The last entry is the readout; the lock falls on its x-marker. With one marker locked, the
    // next one added is the only unlocked one.
    p.lockMarker(p.markers.last(), false);
    p.newMarker(1, -1, 7, 30);
    myPlotMarker* reg = new myPlotMarker(1, p.scaler, MARKER_REGRESSION);
    reg->linX0 = 1;
    reg->linX1 = 9;
    reg->a = 0.5;
    reg->b = -10;
    reg->c = 100;
    reg->setValue(5, 62.5);
    reg->attach(&p);
    p.markers.append(reg);
    myPlotMarker* regText = new myPlotMarker(1, p.scaler, MARKER_FLOATING_TEXT);
    regText->connectTo = reg;
    reg->connectTo = regText;
    regText->xOffset = 50;
    regText->yOffset = -50;
    regText->attach(&p);
    p.markers.append(regText);
    // The text is set first and placed afterwards from the offsets given above, so the position
    // that is saved belongs to the finished label.
    p.setRegressionText(reg, 0.5, -10, 100, 0.97);
    p.setFloatingMarkerPosition(regText);
    myPlotMarker* area = new myPlotMarker(0, p.scaler, MARKER_INTEGRAL);
    area->curve = p.getCurve(0);
    area->attach(&p);
    p.markers.append(area);
    myPlotMarker* areaText = new myPlotMarker(0, p.scaler, MARKER_FLOATING_TEXT);
    areaText->connectTo = area;
    area->connectTo = areaText;
    areaText->attach(&p);
    p.markers.append(areaText);
    // The first eight entries are those a file keeps: two annotations, two x-markers with
    // readouts, and the regression with its text. The integral and its text come after them, at 8
    // and 9, so the indexes of the rest match after reading.
    const QList<myPlotMarker*> before = p.markers.mid(0, 8);

    const QString file = tmp.filePath(QStringLiteral("kinds.xml"));
    QString error;
    QVERIFY2(GraphExport::write(file, QStringLiteral("run"), data.data(), p.scaler->scales, p.markers, {},
                                QStringLiteral("Line"), &error),
             qPrintable(error));
    ExpData opened(nullptr);
    Plot graph(&opened, GRAPH_LINE, false, 0);
    QCOMPARE(GraphExport::read(file, &opened, &graph, nullptr, &error), QStringLiteral("Line"));
    graph.setData();
    QCOMPARE(kinds(graph.markers), kinds(before));
    for (int k = 0; k < before.size(); ++k) {
        const myPlotMarker* a = before.at(k);
        const myPlotMarker* b = graph.markers.at(k);
        QCOMPARE(b->iSens, a->iSens);
        QCOMPARE(b->xValue(), a->xValue());
        QVERIFY(qAbs(b->yValue() - a->yValue()) < 1e-9);
        QCOMPARE(b->xOffset, a->xOffset);
        QCOMPARE(b->yOffset, a->yOffset);
        QCOMPARE(b->isLocked(), a->isLocked());
        QCOMPARE(b->isBubble(), a->isBubble());
        QCOMPARE(b->isPic(), a->isPic());
        QCOMPARE(b->label().text(), a->label().text());
        QCOMPARE(b->label().font(), a->label().font());
        // The opened markers are other objects, so links cannot be compared as pointers. First it
        // is checked that both have a partner or neither has, then that the partner stands at the
        // same index.
        QCOMPARE(bool(b->connectTo), bool(a->connectTo));
        if (b->connectTo)
            QCOMPARE(graph.markers.indexOf(b->connectTo), before.indexOf(a->connectTo));
        QCOMPARE(b->linX0, a->linX0);
        QCOMPARE(b->linX1, a->linX1);
        QCOMPARE(b->a, a->a);
        QCOMPARE(b->b, a->b);
        QCOMPARE(b->c, a->c);
    }
    // The picture is saved at its own size, not at the size at which the balloon shows it.
    QCOMPARE(graph.markers.at(1)->getPic().size(), QSize(40, 20));
    QCOMPARE(graph.getCurveMarkers().size(), 1);
    // The locked x-marker is read back hidden, and the count of one above leaves it out; its
    // readout at index 3 is still there.
    QVERIFY(!graph.markers.at(2)->isShown());
    STOP_IF_FAILED(checkLinks(graph));
}

void TestMarkers::annotationEditor()
{
    QSettings settings;
    // A folder that the editor would not come up with itself, so the later checks can tell whether
    // the setting was left alone or rewritten.
    ZantiSettings::writeAndSync(ZANTI_PATHS_IMAGES, QStringLiteral("/nowhere"));
    BubbleEdit editor(QStringLiteral("abc"), 3, false, true);
    QSignalSpy text(&editor, &BubbleEdit::textChanged);
    QSignalSpy bubble(&editor, &BubbleEdit::bubbleChanged);
    QSignalSpy image(&editor, &BubbleEdit::imageChanged);
    auto* box = editor.findChild<QCheckBox*>(QStringLiteral("boxBalloon"));
    auto* edit = editor.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    QVERIFY(box && edit);
    // The editor is never shown, so isVisible would be false for any of its parts. isHidden tells
    // whether this box was hidden on purpose.
    QVERIFY(!box->isHidden());
    QVERIFY(box->isChecked());
    QCOMPARE(edit->toPlainText(), QStringLiteral("abc"));
    edit->setPlainText(QStringLiteral("a\nb"));
    QCOMPARE(text.last().at(0).toString(), QStringLiteral("a\nb"));
    // Each signal carries the number given to the constructor, here 3, so the receiver knows which
    // marker is meant.
    QCOMPARE(text.last().at(1).toInt(), 3);
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(bubble.last(), QVariantList({false, 3}));

    // A label as long as a file keeps (100,000 characters) is taken whole; what is typed
    // or pasted beyond it is taken back, wherever the cursor stands.
    const QString page = QString(50000, QLatin1Char('a')) + QString(50000, QLatin1Char('b'));
    edit->setPlainText(page);
    QCOMPARE(text.last().at(0).toString(), page);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Z);
    edit->insertPlainText(QStringLiteral("pasted"));
    QTextCursor middle = edit->textCursor();
    middle.setPosition(50000);
    edit->setTextCursor(middle);
    edit->insertPlainText(QStringLiteral("XYZ"));
    // The three letters put in at 50000 are taken out again where they went in. Cutting the end
    // instead would keep the length but lose three of the b's.
    QCOMPARE(edit->toPlainText(), page);
    QCOMPARE(text.last().at(0).toString(), page);
    QCOMPARE(edit->textCursor().position(), 50000);
    // When the whole text is replaced by a longer one, its first 100,000 characters are kept.
    edit->setPlainText(QString(150000, QLatin1Char('x')));
    QCOMPARE(edit->toPlainText(), QString(100000, QLatin1Char('x')));
    QCOMPARE(text.last().at(0).toString(), QString(100000, QLatin1Char('x')));
    edit->setPlainText(QStringLiteral("a\nb"));

    // A cancelled file dialog leaves everything as it was.
    QTimer::singleShot(100, [] {
        // The click below blocks until the dialog closes, so the cancelling is queued first and
        // fires from within the dialog.
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    editor.findChild<QPushButton*>(QStringLiteral("imageButton"))->click();
    QVERIFY(image.isEmpty());
    {
        auto s = ZantiSettings::openStore();
        QCOMPARE(ZantiSettings::readString(*s, ZANTI_PATHS_IMAGES), QStringLiteral("/nowhere"));
    }
    // A picture switches the balloon on and remembers its folder.
    QImage img(120, 60, QImage::Format_RGB32);
    img.fill(Qt::green);
    const QString file = tmp.filePath(QStringLiteral("pic.png"));
    QVERIFY(img.save(file));
    BubbleEditTestAccess::takeImage(editor, file);
    QCOMPARE(image.size(), 1);
    QCOMPARE(image.last().at(0).value<QPixmap>().size(), QSize(120, 60));
    // The balloon had been switched off by the click earlier, so true here shows that taking a
    // picture turned it on again.
    QCOMPARE(bubble.last(), QVariantList({true, 3}));
    QVERIFY(box->isChecked());
    {
        auto s = ZantiSettings::openStore();
        QCOMPARE(ZantiSettings::readString(*s, ZANTI_PATHS_IMAGES), QFileInfo(file).absolutePath());
    }
    // A camera photo is kept at the balloon's picture size, its shape as it was.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    const QString photoFile = tmp.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(photo.save(photoFile));
    BubbleEditTestAccess::takeImage(editor, photoFile);
    // The longer side is brought down to 512 and the other follows: 3000 * 512 / 4000 = 384. The
    // 120 by 60 picture before it was smaller and kept its size.
    QCOMPARE(image.last().at(0).value<QPixmap>().size(), QSize(512, 384));
    // A pipe named like a picture gives no picture, and does not wait for a writer: the
    // editor says so and the balloon keeps the picture it had.
    const QString pipe = tmp.filePath(QStringLiteral("pipe.png"));
    // Opening a named pipe for reading normally waits until something writes to it, so an editor
    // that simply opened the file would hang here.
    QVERIFY(SpecialFile::make(SpecialFile::Pipe, pipe));
    BubbleEditTestAccess::takeImage(editor, pipe);
    // Still the two pictures from before: no signal goes out for the pipe, not even with an empty
    // picture, which would have cleared the one in the balloon.
    QCOMPARE(image.size(), 2);
    auto* failed = editor.findChild<QMessageBox*>(QStringLiteral("pictureFailedBox"));
    QVERIFY(failed);
    QVERIFY2(failed->text().contains(QStringLiteral("pipe.png")), qPrintable(failed->text()));
    failed->accept();
    // The junior edition hides the shape box: its annotations are balloons.
    BubbleEdit junior(QString(), 0, true, true);
    QVERIFY(junior.findChild<QCheckBox*>(QStringLiteral("boxBalloon"))->isHidden());
}

void TestMarkers::newAnnotationKeptOffTheEdges()
{
    QScopedPointer<ExpData> data(makeTwoRamps());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    bool editorSeen = false;
    // Queued before newAnnotation, which blocks in the editor. The flag shows that the editor
    // really opened; without it a timer that found nothing would go unnoticed.
    QTimer::singleShot(0, [&editorSeen] {
        auto* editor = qobject_cast<BubbleEdit*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        editorSeen = true;
        editor->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("edited"));
        editor->findChild<QCheckBox*>(QStringLiteral("boxBalloon"))->click();
        editor->accept();
    });
    // Cleared so that the check at the end proves the new annotation marked the run as changed.
    data->setNeedSave(false);
    // The point is too close to the corner for a text: x is moved from 10 to 50 and y from 5 to
    // 20. The position is stored in axis values, so it is mapped back to pixels for the check.
    p.newAnnotation(QPointF(10, 5));
    QVERIFY(editorSeen);
    QCOMPARE(p.markers.size(), 1);
    const myPlotMarker* m = p.markers.first();
    const QPointF at = pixelOf(p, p.getActiveSens(), m->xValue(), m->yValue());
    QVERIFY(qAbs(at.x() - 50) < 1e-6 && qAbs(at.y() - 20) < 1e-6);
    QCOMPARE(m->label().text(), QStringLiteral("edited"));
    QCOMPARE(m->label().font(), QFont(QStringLiteral("Helvetica"), 12, QFont::Bold));
    QVERIFY(m->isBubble());
    // With these offsets the balloon's tip starts 10 pixels left of its centre and 75 below its
    // bottom edge.
    QCOMPARE(m->xOffset, 10);
    QCOMPARE(m->yOffset, -75);
    QVERIFY(data->isNeedSave());
}

QTEST_MAIN(TestMarkers)
#include "tst_markers.moc"
