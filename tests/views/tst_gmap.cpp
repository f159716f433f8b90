// The colour scale and the map page in a real web engine: the statements the map
// sends for a GPS experiment, the page's own state read back through script, the
// colour of each point, the bounds call and its delay, and texts that try to break
// out of their string.

#include "colorscale.h"
#include "common.h"
#include "gmap.h"
#include "scriptliteral.h"
#include "sensor.h"
#include "setrange.h"
#include "settingskeys.h"
#include "webtestpage.h"

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QSignalSpy>

#include <cmath>

namespace {

// The ramp of the map, written out from its stops: dark blue, blue, cyan, yellow,
// red, dark red at 0, 0.2, 0.4, 0.6, 0.8, 1, interpolated channel by channel.
QColor rampAt(double fraction)
{
    struct Stop { double pos; int r, g, b; };
    const Stop stops[] = {{0, 0, 0, 128}, {0.2, 0, 0, 255}, {0.4, 0, 255, 255},
                          {0.6, 255, 255, 0}, {0.8, 255, 0, 0}, {1, 128, 0, 0}};
    if (fraction <= 0)
        return QColor(0, 0, 128);
    if (fraction >= 1)
        return QColor(128, 0, 0);
    for (int i = 1; i < 6; ++i) {
        if (fraction <= stops[i].pos) {
            const Stop& a = stops[i - 1];
            const Stop& b = stops[i];
            const double t = (fraction - a.pos) / (b.pos - a.pos);
            return QColor(int(std::lround(a.r + t * (b.r - a.r))), int(std::lround(a.g + t * (b.g - a.g))),
                          int(std::lround(a.b + t * (b.b - a.b))));
        }
    }
    return QColor(128, 0, 0);
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
        && std::abs(a.blue() - b.blue()) <= 1;
}

struct MapFixture
{
    WebTestPage* page = new WebTestPage;
    GMap map{nullptr, page};
    QStringList sent;
    // Every drawing (it starts with "cleanPoints()") ends with a delayed bounds call.
    int drawings = 0;
    int boundsSent = 0;

    MapFixture()
    {
        map.resize(800, 600);
        map.show();
        QObject::connect(&map, &GMap::scriptSent, [this](const QString& s) {
            sent << s;
            drawings += s == QLatin1String("cleanPoints()");
            boundsSent += s == QLatin1String("setBounds()");
        });
    }
    // Whether the bounds call of every drawing so far has been sent and run by the page.
    bool boundsDone() { return boundsSent >= drawings && boundsCalls() == boundsSent; }
    int boundsCalls() { return state().value("boundsCalls").toInt(); }
    QJsonObject state() { return QJsonDocument::fromJson(page->eval("mapState()").toString().toUtf8()).object(); }
};

// The grid labels as the user sees them: inside the map, clear of the map's controls
// (zoom buttons, scale, credit) and of one another; how many there are, and how many
// stand at the height of the zoom buttons.
const char* const GridLabelCheck = R"JS(
(function () {
  var view = document.getElementById("map").getBoundingClientRect();
  var rect = function (e) { var r = e.getBoundingClientRect(); return {x: r.left, y: r.top, w: r.width, h: r.height}; };
  var meet = function (a, b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; };
  var controls = Array.prototype.map.call(document.querySelectorAll(".leaflet-control"), rect);
  var labels = Array.prototype.map.call(document.querySelectorAll(".grid-label"), function (e) {
    var r = rect(e);
    r.t = e.textContent;
    return r;
  });
  var problems = [];
  labels.forEach(function (a, k) {
    if (a.x < view.left || a.y < view.top || a.x + a.w > view.right || a.y + a.h > view.bottom)
      problems.push("'" + a.t + "' leaves the view");
    controls.forEach(function (c) {
      if (meet(a, c))
        problems.push("'" + a.t + "' is under a control");
    });
    labels.slice(k + 1).forEach(function (b) {
      if (meet(a, b))
        problems.push("'" + a.t + "' overlaps '" + b.t + "'");
    });
  });
  var zoom = rect(document.querySelector(".leaflet-control-zoom"));
  return JSON.stringify({problems: problems.join("; "), labels: labels.length,
    byZoom: labels.filter(function (a) { var c = a.y + a.h / 2; return c > zoom.y && c < zoom.y + zoom.h; }).length});
})()
)JS";

QString controlTexts(WebTestPage* page)
{
    return page->eval("Array.prototype.map.call(document.querySelectorAll('.leaflet-control'), "
                      "function (c) { return c.textContent; }).join(' | ')")
        .toString();
}

} // namespace

class TestGMap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void colorScaleInterval();
    void binColour_data();
    void binColour();
    void pageChoice_data();
    void pageChoice();
    void gpsExperiment();
    void titlesAreTheTablesTexts_data();
    void titlesAreTheTablesTexts();
    void routeMode();
    void boundsDelay_data();
    void boundsDelay();
    void hostileTexts();
    void offlineGrid();
    void gridLabelsAndCredit();
    void cleanupTestCase() { shared.reset(); }
    // The previous test's delayed bounds call must not land in the next one: every
    // drawing's bounds call is run by the page before a test begins.
    void init()
    {
        if (shared && !QTest::qWaitFor([this] { return shared->boundsDone(); }, 30000)) {
            shared.reset();   // the tests after this one start on a map of their own
            QFAIL("the previous map test's bounds call never came");
        }
    }

private:
    // One loaded map for the tests that only send points (a page load takes seconds).
    MapFixture& map()
    {
        if (!shared)
            shared = std::make_unique<MapFixture>();
        shared->sent.clear();
        shared->map.viewRoute(false);
        return *shared;
    }
    std::unique_ptr<MapFixture> shared;
};

void TestGMap::initTestCase()
{
    auto s = ZantiSettings::openStore();
    s->clear();
    s->sync();
}

void TestGMap::colorScaleInterval()
{
    ColorScale scale;
    QCOMPARE(scale.getInterval(), QwtInterval(4, 15));
    // Before any sensor the range menu does nothing: not even a dialog.
    int dialogs = 0;
    ColorScale::setRangeDialogRunner([&](SetRange*) { ++dialogs; return int(QDialog::Accepted); });
    scale.setRangeMenu();
    QCOMPARE(dialogs, 0);

    Sensor temp(SENSOR_EXT_TEMP);
    temp.mapMin = 10;
    temp.mapMax = 30;
    scale.setSensor(&temp);
    QCOMPARE(scale.getInterval(), QwtInterval(10, 30));
    QCOMPARE(scale.axisTitle(QwtPlot::yRight).text(), temp.getNameWithUnit(false));

    ColorScale::setRangeDialogRunner([&](SetRange* d) {
        ++dialogs;
        auto boxes = d->findChildren<QDoubleSpinBox*>();
        for (QDoubleSpinBox* b : boxes) {
            b->setValue(b->objectName() == "minval" ? 0 : 50);
            emit b->editingFinished();
        }
        return int(QDialog::Accepted);
    });
    scale.setRangeMenu();
    ColorScale::setRangeDialogRunner(nullptr);
    QCOMPARE(dialogs, 1);
    QCOMPARE(scale.getInterval(), QwtInterval(0, 50));
    QCOMPARE(temp.minView, 0.0);
    QCOMPARE(temp.maxView, 50.0);
    QCOMPARE(temp.mapMax, 50.0);

    // 60 % of the way is yellow, the ends are dark blue and dark red.
    ColorMap map;
    QCOMPARE(QColor(map.rgb(QwtInterval(0, 10), 6)), QColor("#ffff00"));
    QCOMPARE(QColor(map.rgb(QwtInterval(0, 10), 0)), QColor("#000080"));
    QCOMPARE(QColor(map.rgb(QwtInterval(0, 10), 12)), QColor("#800000"));
}

void TestGMap::binColour_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("value");
    QTest::addColumn<QColor>("expected");
    // Interval [0, 12]: 120 bins of 0.1, each coloured at its centre.
    QTest::newRow("0.05 is bin 0, coloured as 0.05") << 0.0 << 12.0 << 0.05 << rampAt(0.05 / 12);
    QTest::newRow("lower end is bin 0") << 0.0 << 12.0 << 0.0 << rampAt(0.05 / 12);
    QTest::newRow("-0.05 truncates to bin 0") << 0.0 << 12.0 << -0.05 << rampAt(0.05 / 12);
    QTest::newRow("-5 lies below: dark blue") << 0.0 << 12.0 << -5.0 << QColor("#000080");
    QTest::newRow("7.23 is coloured as 7.25") << 0.0 << 12.0 << 7.23 << rampAt(7.25 / 12);
    QTest::newRow("11.95 is bin 119") << 0.0 << 12.0 << 11.95 << rampAt(11.95 / 12);
    QTest::newRow("20 is bin 200: dark red") << 0.0 << 12.0 << 20.0 << QColor("#800000");
    QTest::newRow("1e30 far beyond: dark red") << 0.0 << 12.0 << 1e30 << QColor("#800000");
    QTest::newRow("-1e30 far below: dark blue") << 0.0 << 12.0 << -1e30 << QColor("#000080");
    QTest::newRow("empty interval: middle colour") << 5.0 << 5.0 << 5.0 << rampAt(0.5);
    QTest::newRow("empty interval, value elsewhere: middle colour") << 5.0 << 5.0 << 9.0 << rampAt(0.5);
    QTest::newRow("not a number: grey") << 0.0 << 12.0 << double(NAN) << QColor("#808080");
    QTest::newRow("infinite: grey") << 0.0 << 12.0 << double(INFINITY) << QColor("#808080");
}

void TestGMap::binColour()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, value);
    QFETCH(QColor, expected);
    const QColor got = ColorScale::binColor(value, QwtInterval(lo, hi));
    QVERIFY2(near(got, expected), qPrintable(got.name() + " expected " + expected.name()));
}

void TestGMap::pageChoice_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("page");
    QTest::newRow("Google") << "Google" << "html/GMap3.html";
    QTest::newRow("google in lower case") << "google" << "html/OVI.html";
}

void TestGMap::pageChoice()
{
    QFETCH(QString, source);
    QFETCH(QString, page);
    QCOMPARE(GMap::pageFor(source), page);
    QCOMPARE(GMap::pageFor("OVI"), QString("html/OVI.html"));
    ZantiSettings::writeAndSync(ZANTI_MAPS_SOURCE, source);
    MapFixture f;
    QVERIFY(f.page->waitLoaded());
    QVERIFY(f.page->url().toLocalFile().endsWith(page));
    QCOMPARE(f.state().value("leaflet").toBool(), true);
    QVERIFY2(f.page->errors.isEmpty(), qPrintable(f.page->errors.join('\n')));
    ZantiSettings::writeAndSync(ZANTI_MAPS_SOURCE, "Google");
}

void TestGMap::gpsExperiment()
{
    MapFixture& f = map();
    QVERIFY(f.page->waitLoaded());
    const int bounds0 = f.boundsCalls();
    Sensor temp(SENSOR_EXT_TEMP);
    temp.mapMin = 0;
    temp.mapMax = 12;
    ColorScale scale;
    scale.setSensor(&temp);

    const QVector<double> lat{32.1, 0, 32.1005, 32.101};
    const QVector<double> lng{34.8, 0, 34.8007, 34.8012};
    const QVector<double> val{23.456, 5, 0.05, 20};
    f.map.addPoints(lat, lng, val, "\u00b0C", 1, &scale);

    // A sample without a fix (0, 0) gives no point; the rest in the page's statement forms.
    QCOMPARE(f.sent.size(), 4);
    QCOMPARE(f.sent.at(0), QString("cleanPoints()"));
    QCOMPARE(f.sent.at(1), QString("AddPointM(32.099998,34.799999,\"#800000\",\"23.4 \u00b0C\")"));
    QVERIFY(f.sent.at(2).startsWith("AddPointM(32.100498,34.800701,"));

    QVERIFY(QTest::qWaitFor([&] { return f.boundsCalls() == bounds0 + 1; }, 3000));
    QCOMPARE(f.sent.last(), QString("setBounds()"));
    const QJsonObject st = f.state();
    const QJsonArray points = st.value("points").toArray();
    QCOMPARE(points.size(), 3);
    QCOMPARE(st.value("shownPoints").toInt(), 3);
    const int valueOf[] = {0, 2, 3};
    // The table's texts: cut to one decimal.
    const QString titles[] = {"23.4 \u00b0C", "0.0 \u00b0C", "20.0 \u00b0C"};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject p = points.at(i).toObject();
        const double v = val.at(valueOf[i]);
        QCOMPARE(QColor(p.value("color").toString()), ColorScale::binColor(v, scale.getInterval()));
        QCOMPARE(p.value("title").toString(), titles[i]);
        QCOMPARE(float(p.value("lat").toDouble()), float(lat.at(valueOf[i])));
    }
    // setBounds fitted the view around every point.
    const QJsonObject view = st.value("view").toObject();
    for (const auto& pv : points) {
        const QJsonObject p = pv.toObject();
        QVERIFY(p.value("lat").toDouble() > view.value("south").toDouble());
        QVERIFY(p.value("lat").toDouble() < view.value("north").toDouble());
        QVERIFY(p.value("lng").toDouble() > view.value("west").toDouble());
        QVERIFY(p.value("lng").toDouble() < view.value("east").toDouble());
    }
    QVERIFY(view.value("north").toDouble() - view.value("south").toDouble() < 0.05);

    // A second call replaces the points.
    f.map.addPoints({31.5}, {35.0}, {1.0}, "\u00b0C", 1, &scale);
    QTRY_COMPARE(f.state().value("points").toArray().size(), 1);
    QVERIFY2(f.page->errors.isEmpty(), qPrintable(f.page->errors.join('\n')));
}

void TestGMap::titlesAreTheTablesTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("prec");
    QTest::addColumn<QString>("title");
    QTest::newRow("23.46 with one decimal is cut") << "en_US" << 23.46 << 1.0 << "23.4 u";
    QTest::newRow("99.99 without decimals stays 99") << "en_US" << 99.99 << 0.0 << "99 u";
    QTest::newRow("-0.04 with one decimal is -0.1, never -0.0") << "en_US" << -0.04 << 1.0 << "-0.1 u";
    QTest::newRow("0.29 keeps its last digit") << "en_US" << 0.29 << 2.0 << "0.29 u";
    QTest::newRow("decimal comma of the chosen language") << "ru_RU" << 1234.56 << 1.0 << "1234,5 u";
}

void TestGMap::titlesAreTheTablesTexts()
{
    QFETCH(QString, language);
    QFETCH(double, value);
    QFETCH(double, prec);
    QFETCH(QString, title);
    MapFixture& f = map();
    QVERIFY(f.page->waitLoaded());
    Common::locale = language;
    Common::isLocaleRead = true;
    ColorScale scale;
    f.map.addPoints({32.1}, {34.8}, {value}, "u", prec, &scale);
    Common::isLocaleRead = false;
    QCOMPARE(f.sent.size(), 2);
    QVERIFY2(f.sent.at(1).endsWith(",\"" + title + "\")"), qPrintable(f.sent.at(1)));
    QTRY_COMPARE(f.state().value("points").toArray().size(), 1);
    QCOMPARE(f.state().value("points").toArray().at(0).toObject().value("title").toString(), title);
}

void TestGMap::routeMode()
{
    MapFixture& f = map();
    QVERIFY(f.page->waitLoaded());
    const int bounds0 = f.boundsCalls();
    ColorScale scale;
    f.map.viewRoute(true);
    f.map.addPoints({32.1, 32.2}, {34.8, 34.9}, {1, 2}, "m", 0, &scale);
    QCOMPARE(f.sent.mid(1, 2), QStringList({"AddPointP(32.099998,34.799999)", "AddPointP(32.200001,34.900002)"}));
    QTRY_COMPARE(f.state().value("route").toArray().size(), 2);
    QCOMPARE(f.state().value("points").toArray().size(), 0);
}

void TestGMap::boundsDelay_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("delay");
    QTest::newRow("no values: 500 ms") << 0 << 500;
    QTest::newRow("200 points: 500 ms") << 200 << 500;
    QTest::newRow("3000 points: 1500 ms") << 3000 << 1500;
}

void TestGMap::boundsDelay()
{
    QFETCH(int, n);
    QFETCH(int, delay);
    // The engine runs a few hundred statements a second: 3000 points go to a page of
    // their own, which is dropped unread; there the delay itself is what counts.
    std::unique_ptr<MapFixture> own;
    if (n > 200)
        own = std::make_unique<MapFixture>();
    MapFixture& f = own ? *own : map();
    QVERIFY(f.page->waitLoaded());
    const int bounds0 = own ? 0 : f.boundsCalls();
    ColorScale scale;
    QVector<double> lat, lng, val;
    for (int i = 0; i < n; ++i) {
        lat << 32 + i * 1e-4;
        lng << 34 + i * 1e-4;
        val << i % 15;
    }
    QElapsedTimer clock;
    qint64 boundsAt = -1;
    const auto watch = connect(&f.map, &GMap::scriptSent, this, [&](const QString& s) {
        if (s == "setBounds()")
            boundsAt = clock.elapsed();
    });
    clock.start();
    f.map.addPoints(lat, lng, val, "u", 0, &scale);
    QCOMPARE(f.sent.size(), n + 1);
    const bool called = QTest::qWaitFor([&] { return boundsAt >= 0; }, delay + 5000);
    disconnect(watch);
    QVERIFY(called);
    // Never early; late only by what a busy machine adds.
    QVERIFY2(boundsAt >= delay - 5 && boundsAt < delay + 2500, qPrintable(QString::number(boundsAt)));
    if (!own) {
        QTRY_COMPARE(f.boundsCalls(), bounds0 + 1);
        QCOMPARE(f.state().value("shownPoints").toInt(), n);
    }
}

void TestGMap::hostileTexts()
{
    MapFixture& f = map();
    QVERIFY(f.page->waitLoaded());
    const int bounds0 = f.boundsCalls();
    ColorScale scale;
    const QString unit = "\"); document.title='broken'; (\"\\ </span><img src=x onerror=\"document.title='html'\">\n'";
    f.map.addPoints({32.1, 32.2, double(NAN)}, {34.8, 34.9, 35.0}, {double(NAN), 3, 4}, unit, 1, &scale);
    QVERIFY(QTest::qWaitFor([&] { return f.boundsCalls() == bounds0 + 1; }, 3000));
    const QJsonArray points = f.state().value("points").toArray();
    QCOMPARE(points.size(), 2); // the one without a position is left out
    QCOMPARE(points.at(0).toObject().value("title").toString(), QString("\u2014 ") + unit);
    QCOMPARE(points.at(0).toObject().value("color").toString(), QString("#808080"));
    QCOMPARE(points.at(1).toObject().value("title").toString(), QString("3.0 ") + unit);
    // A text that broke out of its string ran with the statements, which the page has
    // run; one that became markup left its picture in the page, whose error handler
    // would come later.
    QCOMPARE(f.page->eval("document.querySelectorAll('img[src=x]').length").toInt(), 0);
    QCOMPARE(f.page->eval("document.title").toString(), QString("Map"));
    QVERIFY2(f.page->errors.isEmpty(), qPrintable(f.page->errors.join('\n')));
}

void TestGMap::offlineGrid()
{
    MapFixture& f = map();
    QVERIFY(f.page->waitLoaded());
    const int bounds0 = f.boundsCalls();
    // Without a network the grid is drawn; no tile ever arrives and nothing complains.
    QVERIFY(f.state().value("gridLines").toInt() >= 4);
    f.map.addPoints({47.37, 47.38}, {8.54, 8.55}, {1, 2}, "u", 0, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(f.boundsCalls(), bounds0 + 1, 3000);
    QVERIFY(f.state().value("gridLines").toInt() >= 4);
    QVERIFY(f.state().value("tiles").toString() != "loaded");
    QCOMPARE(f.page->eval("document.querySelectorAll('.grid-label').length > 0").toBool(), true);
    QVERIFY2(f.page->errors.isEmpty(), qPrintable(f.page->errors.join('\n')));

    if (!qEnvironmentVariableIsEmpty("ZS_SHOT_DIR")) {
        // A walk around a school yard, its temperature rising along the way.
        Sensor temp(SENSOR_EXT_TEMP);
        temp.mapMin = 15;
        temp.mapMax = 30;
        QWidget pane;
        auto* scale = new ColorScale;
        scale->setSensor(&temp);
        QVector<double> lat, lng, val;
        for (int i = 0; i < 40; ++i) {
            const double a = i * 2 * M_PI / 40;
            lat << 47.3769 + 0.0009 * std::sin(a);
            lng << 8.5417 + 0.0014 * std::cos(a);
            val << 15 + 15.0 * i / 39;
        }
        const int drawn = f.boundsCalls();
        f.map.addPoints(lat, lng, val, "\u00b0C", 1, scale);
        auto* layout = new QHBoxLayout(&pane);
        layout->addWidget(&f.map, 10);
        layout->addWidget(scale, 1);
        pane.resize(1100, 700);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QTRY_VERIFY_WITH_TIMEOUT(f.boundsCalls() == drawn + 1 && !f.state().value("moving").toBool(), 10000);
        screenshotIfAsked(&pane, "map-points");
        f.map.setParent(nullptr);
    }
}

void TestGMap::gridLabelsAndCredit()
{
    MapFixture& f = map();
    QVERIFY(f.page->waitLoaded());
    // Shown on its own (a screenshot before may have borrowed it), at its own size:
    // a hidden page does not animate its moves to their end.
    f.map.resize(800, 600);
    f.map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.map));
    // Tiles asked for (the test's network refuses them): none arrives.
    f.page->eval("window.dispatchEvent(new Event('online'))");
    QTRY_COMPARE(f.state().value("tiles").toString(), QString("failed"));
    QVERIFY2(!controlTexts(f.page).contains("OpenStreetMap"), qPrintable(controlTexts(f.page)));

    // A walk of 200 m, shifted north 11 m at a time: the grid's top line passes the
    // zoom buttons.
    int byZoom = 0;
    for (int k = 0; k < 8; ++k) {
        const int bounds0 = f.boundsCalls();
        const double south = 47.3700 + k * 0.0001;
        f.map.addPoints({south, south + 0.0018}, {8.5403, 8.5431}, {1, 2}, "u", 0, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(f.boundsCalls() == bounds0 + 1 && !f.state().value("moving").toBool(), 5000);
        const QJsonObject check = QJsonDocument::fromJson(f.page->eval(GridLabelCheck).toString().toUtf8()).object();
        QVERIFY2(check.value("problems").toString().isEmpty(),
                 qPrintable(QString("view %1: %2").arg(k).arg(check.value("problems").toString())));
        QVERIFY(check.value("labels").toInt() >= 6);
        byZoom += check.value("byZoom").toInt();
    }
    QVERIFY(byZoom > 0);

    // A tile that arrives brings its credit, clear of the labels; offline, the tiles go
    // and the credit with them.
    f.page->eval("document.querySelector('.leaflet-tile').dispatchEvent(new Event('load'))");
    QTRY_VERIFY(controlTexts(f.page).contains("OpenStreetMap"));
    const QJsonObject check = QJsonDocument::fromJson(f.page->eval(GridLabelCheck).toString().toUtf8()).object();
    QVERIFY2(check.value("problems").toString().isEmpty(), qPrintable(check.value("problems").toString()));
    f.page->eval("window.dispatchEvent(new Event('offline'))");
    QTRY_VERIFY(!controlTexts(f.page).contains("OpenStreetMap"));
    f.page->eval("window.dispatchEvent(new Event('online'))");
    QTRY_COMPARE(f.state().value("tiles").toString(), QString("failed"));
    QVERIFY(!controlTexts(f.page).contains("OpenStreetMap"));
    QVERIFY2(f.page->errors.isEmpty(), qPrintable(f.page->errors.join('\n')));
    screenshotIfAsked(&f.map, "map-grid");
}

ZS_WEB_TEST_MAIN(TestGMap)
#include "tst_gmap.moc"
