// The meter panel and its page in a real web engine: the statements the panel sends,
// what the page then draws (read back through script), taps on a meter reaching the
// chooser through the panel, and the chooser's choice reconfiguring that meter.

#include "common.h"
#include "expdata.h"
#include "myplotmarker.h"
#include "plot.h"
#include "meterselect.h"
#include "quadrixconst.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "setrange.h"
#include "steelmeter.h"
#include "table.h"
#include "thermometer.h"
#include "webtestpage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <qwt_text.h>

#include <cmath>

// QTest stores a data column as a meta-type, so the lists of sensor IDs that addColumn and QFETCH
// pass around need their type declared, and that has to happen at global scope before the first
// use.
Q_DECLARE_METATYPE(QVector<int>)

namespace {

// A logger of type `type` whose list holds `ids` (compound sensors by their own ID).
void fillLogger(QuadrixData& d, int type, const QVector<int>& ids)
{
    // Starting from the demo logger gives the list its slots. IDs then replace sensors slot by
    // slot: surplus IDs are dropped, and slots without an ID keep their demo sensor. The type is
    // written straight into drumType at the end, because setDrumType would bring in that logger's
    // own list.
    d.setDrumType(LOGGER_BREVO_DEMO);
    QVector<Sensor*> list = d.getSensors();
    for (int p = 0; p < list.size() && p < ids.size(); ++p)
        d.setSensorAt(p, ids.at(p));
    d.drumType = short(type); // the list stays as set
}

// A meter panel with its own data and page, plus a record of what the panel sent. The data member
// comes before the meter so that it is destroyed after it; the meter is given a pointer to it and
// goes on reading sensor values the tests change later.
struct Panel
{
    QuadrixData data{false, 0};
    WebTestPage* page = new WebTestPage;
    std::unique_ptr<SteelMeter> meter;
    // The statements in the order the panel sent them. Tests clear it just before the call they
    // examine, so that an exact comparison also proves nothing extra was sent.
    QStringList sent;
    // Panel itself never raises this; a chooser runner set by a test does, which lets the test
    // wait for a tap that arrives through the page.
    int chooserRuns = 0;

    explicit Panel(int type = LOGGER_BREVO_DEMO, const QVector<int>& ids = {})
    {
        // With no IDs the type argument has no effect and the data stays as QuadrixData
        // constructed it. The list is filled before the meter is built, so the panel starts out
        // with the intended sensors.
        if (!ids.isEmpty())
            fillLogger(data, type, ids);
        meter = std::make_unique<SteelMeter>(&data, nullptr, page);
        // Connected before the panel is shown and before events run, so the first statement after
        // the page load is recorded too.
        QObject::connect(meter.get(), &SteelMeter::scriptSent, [this](const QString& s) { sent << s; });
        meter->resize(900, 600);
        meter->show();
    }
    // The runner is static, shared by every SteelMeter, and the tests' runners capture their local
    // variables by reference. Clearing it here keeps a later tap from calling into a test that has
    // ended.
    ~Panel() { SteelMeter::setChooserRunner(nullptr); }
    bool ready()
    {
        // A loaded page is not enough: the panel must also have sent its first statement, or a
        // test could read the page before it has any meters. The second wait gives up after five
        // seconds and returns false.
        return page->waitLoaded() && QTest::qWaitFor([this] { return !sent.isEmpty(); }, 5000);
    }
    // The page reports its state as JSON text. If it has nothing to report, parsing yields an
    // empty object, whose fields read as 0, false or an empty string, so a QTRY_COMPARE simply
    // polls again.
    QJsonObject state() { return QJsonDocument::fromJson(page->eval("meterState()").toString().toUtf8()).object(); }
    QJsonObject meterAt(int i) { return state().value("meters").toArray().at(i).toObject(); }
    // A click inside meter i's box, as the user's would arrive.
    void tap(int i, double x, double y)
    {
        // The event is sent to the meter's element whatever the coordinates are; they are relative
        // to the page's viewport, not to the meter's box. It bubbles, so a handler on an enclosing
        // element hears it as well.
        page->eval(QString("document.getElementById('meter%1').dispatchEvent(new MouseEvent('click', "
                           "{bubbles: true, clientX: %2, clientY: %3}))")
                       .arg(i)
                       .arg(x)
                       .arg(y));
    }
};

QPushButton* button(meterSelect* c, const char* name)
{
    // The lookup goes by object name and yields null for an unknown one. Callers use the result at
    // once, so the names here must match those of the chooser's buttons.
    return c->findChild<QPushButton*>(name);
}

// What the user sees of each shown meter, in its drawing's own units: every text's box
// lies inside the drawing, no two texts overlap, and no line, arc or outline (ticks,
// rim, needle, bars) runs through a text. Outlines are walked in half units.
const char* const LayoutCheck = R"JS(
(function () {
  var out = [];
  for (var i = 0; i < 6; i++) {
    var box = document.getElementById("meter" + i);
    if (box.style.display === "none")
      continue;
    var svg = box.querySelector("svg");
    var view = svg.viewBox.baseVal;
    var toDrawing = svg.getScreenCTM().inverse();
    var texts = Array.prototype.filter.call(svg.querySelectorAll("text"), function (t) { return t.textContent; })
      .map(function (t) { var b = t.getBBox(); return {t: t.textContent, x: b.x, y: b.y, w: b.width, h: b.height}; });
    texts.forEach(function (a, k) {
      if (a.x < view.x || a.y < view.y || a.x + a.w > view.x + view.width || a.y + a.h > view.y + view.height)
        out.push(i + ": '" + a.t + "' leaves the view");
      texts.slice(k + 1).forEach(function (b) {
        if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
          out.push(i + ": '" + a.t + "' overlaps '" + b.t + "'");
      });
    });
    Array.prototype.forEach.call(svg.querySelectorAll("line, path, circle, rect, polygon"), function (s) {
      if (s.closest("defs") || getComputedStyle(s).visibility === "hidden")
        return;
      var m = toDrawing.multiply(s.getScreenCTM());
      var length = s.getTotalLength();
      var crossed = {};
      for (var d = 0; d <= length; d += 0.5) {
        var p = s.getPointAtLength(d).matrixTransform(m);
        texts.forEach(function (a) {
          if (!crossed[a.t] && p.x > a.x + 0.5 && p.x < a.x + a.w - 0.5 && p.y > a.y + 0.5 && p.y < a.y + a.h - 0.5) {
            crossed[a.t] = true;
            out.push(i + ": a " + s.tagName + (s.closest(".needle") ? " of the needle" : "") + " runs through '" + a.t
                     + "'");
          }
        });
      }
    });
  }
  return out.join("\n");
})()
)JS";

} // namespace

// Runs the panel and its page together, checking both the statement sent and the page's resulting
// state. Qt Test calls a slot once for each row of the _data slot of the same name. Most tests
// borrow one loaded panel through panel(), which resets it first. Tests about loading or about the
// choice of page build their own, since a shared panel has that behind it. Page state is polled
// with QTRY_COMPARE where a change has to arrive first, and read directly once it has.
class TestSteelMeter : public QObject
{
    Q_OBJECT

private slots:
    void initialSettings_data();
    void initialSettings();
    void statementForms();
    void values();
    void sameTextAsTablesAndGraphs();
    void callsBeforeTheLoadWait();
    void meterCount_data();
    void meterCount();
    void tapOpensChooser();
    void chooserChoices_data();
    void chooserChoices();
    void badTaps_data();
    void badTaps();
    void hostileTexts();
    void commaPage();
    void layout_data();
    void layout();
    void mixedPanel();
    // Destroys the shared widgets after the last test, while the application still runs, rather
    // than leaving them to the destructor of the test object.
    void cleanupTestCase() { sharedPanel.reset(); }

private:
    // One loaded panel for the tests that only reconfigure it (a page load takes
    // seconds), back at the demo logger's six meters each time.
    Panel& panel()
    {
        if (!sharedPanel) {
            sharedPanel = std::make_unique<Panel>();
            // QVERIFY returns without a value when it fails, which does not compile in a function
            // returning a reference, so it sits in a void lambda. A failure is recorded, but the
            // lambda is all it leaves: panel() and the calling test carry on.
            [&] { QVERIFY(sharedPanel->ready()); }();
        }
        Panel& p = *sharedPanel;
        // The order matters: the sensor list first, then the meters chosen from that list, then
        // the count. The previous test may have left other sensors, meter types or a smaller grid
        // behind.
        p.data.setDrumType(LOGGER_BREVO_DEMO);
        p.meter->setInitialSettingForDrumType(LOGGER_BREVO_DEMO);
        p.meter->set6Meter();
        [&] { QTRY_COMPARE(p.state().value("count").toInt(), 6); }();
        // Cleared after the reset, so that the reset's own statements don't show up in the test's
        // comparison.
        p.sent.clear();
        p.chooserRuns = 0;
        SteelMeter::setChooserRunner(nullptr);
        return p;
    }
    std::unique_ptr<Panel> sharedPanel;
};

void TestSteelMeter::initialSettings_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<int>>("sensors");
    QTest::addColumn<QVector<int>>("ids");
    QTest::addColumn<QStringList>("types");
    const QStringList standard{"radial", "display", "linear", "gauge", "radial", "bar"};
    // The list names the compound sensor 22, while meter 4 is expected to show 23, one of its
    // sub-channels. That is why the expected IDs differ from the logger's list at that position.
    QTest::newRow("type 18 with all its sensors") << 18 << QVector<int>{30, 20, 21, 25, 22, 19}
                                                  << QVector<int>{30, 20, 21, 25, 23, 19} << standard;
    QTest::newRow("type 17: meter 0 shows 18") << 17 << QVector<int>{18, 20, 21, 25, 22, 19}
                                               << QVector<int>{18, 20, 21, 25, 23, 19} << standard;
    // ID 2 stands where 25 was, so meter 3 finds no 25 and is expected to fall back to 30, the
    // first sensor in the list. Meter 0 then shows the same sensor, and the duplicate is accepted.
    QTest::newRow("type 18 lacking distance: the first sensor instead")
        << 18 << QVector<int>{30, 20, 21, 2, 22, 19} << QVector<int>{30, 20, 21, 30, 23, 19} << standard;
    QTest::newRow("force logger: 251 twice, linear and display")
        << 250 << QVector<int>{} << QVector<int>{250, 251, 252, 253, 251, 254}
        << QStringList{"linear", "linear", "radial", "radial", "display", "radial"};
    QTest::newRow("demo logger: the other codes' defaults")
        << int(LOGGER_BREVO_DEMO) << QVector<int>{} << QVector<int>{2, 21, 6, 19, 4, 5} << standard;
}

void TestSteelMeter::initialSettings()
{
    QFETCH(int, type);
    QFETCH(QVector<int>, sensors);
    QFETCH(QVector<int>, ids);
    QFETCH(QStringList, types);
    Panel& p = panel();
    // This logger's row has no sensor list, so setDrumType supplies one. The other rows go through
    // fillLogger, where an empty list leaves the demo sensors in place.
    if (type == LOGGER_IVRANE)
        p.data.setDrumType(LOGGER_IVRANE);
    else
        fillLogger(p.data, type, sensors);
    p.meter->setInitialSettingForDrumType(type);
    // All six meters travel in a single setAllMeters statement, not one statement per meter.
    QCOMPARE(p.sent.size(), 1);
    QVERIFY(p.sent.first().startsWith("setAllMeters("));
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(p.meter->getSensID(i), ids.at(i));
        QCOMPARE(SteelMeter::typeName(p.meter->getMeterType(i)), types.at(i));
    }
    QTRY_COMPARE(p.meterAt(5).value("drawnType").toString(), types.at(5));
    for (int i = 0; i < 6; ++i) {
        const QJsonObject m = p.meterAt(i);
        int sub = 0;
        // For a sub-channel ID the lookup returns the compound sensor and stores the channel's
        // index in sub. The name the meter must draw is then that channel's, as with 23 found
        // through 22; a plain sensor goes by its own name.
        Sensor* s = p.data.getSensByID(ids.at(i), &sub);
        QVERIFY(s);
        const QString name = s->hasVirtual ? s->virtualSensorsNames.at(sub) : s->name;
        QCOMPARE(m.value("drawnType").toString(), types.at(i));
        QCOMPARE(m.value("drawnName").toString(), name);
    }
    QVERIFY2(p.page->errors.isEmpty(), qPrintable(p.page->errors.join('\n')));
}

void TestSteelMeter::statementForms()
{
    // A panel of its own, because the statement under test is the first one after loading. Each
    // meter takes seven arguments: type, name, unit, decimals, minimum, maximum and value. For pH
    // that is "radial","pH","pH",2,0,14,7, and the next meter's group follows directly.
    Panel p;
    QVERIFY(p.ready());
    // Loading gave the page its meters: the demo logger's pH first, as the page expects a group.
    QVERIFY2(p.sent.first().startsWith("setAllMeters(\"radial\",\"pH\",\"pH\",2,0,14,7,\"display\",\"Sound\",\"dB\",1,0,100,1,\"linear\""),
             qPrintable(p.sent.first()));
    QVERIFY(p.sent.first().endsWith(");"));
    const QJsonObject ph = p.meterAt(0);
    QCOMPARE(ph.value("min").toDouble(), 0.0);
    QCOMPARE(ph.value("max").toDouble(), 14.0);
    QCOMPARE(ph.value("precision").toInt(), 2);
    QCOMPARE(ph.value("valueText").toString(), QString("7.00")); // the demo value until values come
    QCOMPARE(ph.value("drawnUnit").toString(), QString("pH"));
    QCOMPARE(ph.value("scale").toArray().first().toString(), QString("0.00"));

    p.sent.clear();
    p.meter->setColumn(true);
    p.meter->set2Meter();
    p.meter->setColumn(false);
    p.meter->doResize();
    // setMetersNoColumn carries the current meter count, here the 2 that set2Meter has just set,
    // while setMetersColumn carries none. The text is compared exactly, so the missing semicolons
    // count too.
    QCOMPARE(p.sent, QStringList({"setMetersColumn()", "setMetersNumber(2)", "setMetersNoColumn(2)", "doResize()"}));
    QTRY_COMPARE(p.state().value("count").toInt(), 2);
    QCOMPARE(p.state().value("column").toBool(), false);
}

void TestSteelMeter::values()
{
    Panel& p = panel();
    // The sensors in the order of the demo logger's six meters, the same IDs the demo row of
    // initialSettings expects. Position i in the values therefore belongs to meter i.
    const int ids[] = {2, 21, 6, 19, 4, 5};
    // NaN and infinity stand for readings that can't be drawn. Both must reach the page as NaN,
    // where the meter shows a dash in place of a number.
    const double v[] = {7.25, 55, double(NAN), -3.5, 1013.2, double(INFINITY)};
    for (int i = 0; i < 6; ++i) {
        Sensor* s = p.data.getSensByID(ids[i]);
        QVERIFY(s);
        s->lastValue = QVector<double>{v[i]};
    }
    p.sent.clear();
    p.meter->setNewValues();
    // Each value with the decimals its meter shows.
    QCOMPARE(p.sent, QStringList{"setValues(7.25,55.0,NaN,-3.5,1013.2,NaN);"});
    // Waiting for meter 0 is enough: the six values came in one statement, so the other meters can
    // be read directly afterwards. The needle ends at about 4.29 degrees, since 7.25 / 14 of 240
    // is about 124.29, counted from -120.
    QTRY_COMPARE(p.meterAt(0).value("valueText").toString(), QString("7.25"));
    // pH 7.25 on 0..14 turns the dial's needle from -120 degrees through 7.25/14 of 240.
    QVERIFY(std::abs(p.meterAt(0).value("angle").toDouble() - (-120 + 240 * 7.25 / 14)) < 0.01);
    QCOMPARE(p.meterAt(1).value("valueText").toString(), QString("55.0"));
    QCOMPARE(p.meterAt(2).value("valueText").toString(), QString("\u2014"));
    QCOMPARE(p.meterAt(2).value("fraction").isNull(), true);
    QCOMPARE(p.meterAt(3).value("valueText").toString(), QString("-3.5"));
    // Humidity 0..100 as a bar; the bar meter holds the barometer's 1013.2 on 500..1150.
    QVERIFY(std::abs(p.meterAt(5).value("fraction").toDouble() - 0) < 1e-9 || p.meterAt(5).value("fraction").isNull());
    QCOMPARE(p.meterAt(4).value("valueText").toString(), QString("1013.2"));
    QCOMPARE(p.meterAt(5).value("valueText").toString(), QString("\u2014"));
    QVERIFY2(p.page->errors.isEmpty(), qPrintable(p.page->errors.join('\n')));
}

// One rule for a sensor's decimals everywhere: a value is cut to them (23.46 at one
// decimal reads 23.4, -3.46 reads -3.5) on the meters, in the table and in the
// readout of an x-marker on the graph.
void TestSteelMeter::sameTextAsTablesAndGraphs()
{
    Panel& p = panel();
    const int ids[] = {2, 21, 6, 19, 4, 5};
    // Values for which rounding would usually give another text: 7.256 would round to 7.26, 49.99
    // to 50.0 and 1013.29 to 1013.3. The negative one tells cutting downwards from cutting towards
    // zero, which would give -3.4 instead of -3.5.
    const double v[] = {7.256, 55.06, 49.99, 23.46, 1013.29, -3.46};
    const QStringList expected {"7.25", "55.0", "49.9", "23.4", "1013.2", "-3.5"};
    ExpData d(nullptr);
    d.setDataNew(6, {0, 1, 2}, 1);
    for (int i = 0; i < 6; ++i) {
        p.data.getSensByID(ids[i])->lastValue = QVector<double>{v[i]};
        // Three equal samples per sensor, so the text does not depend on which row of the table or
        // which point of the graph is read.
        d.addSensorData(i, ids[i], {v[i], v[i], v[i]}, -1);
    }
    p.meter->setNewValues();
    Table table(&d, 0);
    Plot graph(&d, GRAPH_LINE, false, 0);
    graph.Update();
    ThermoMeter thermo(true);
    thermo.setPrecision(1);
    // Without a suffix, valueText is the bare number and can be compared with the same expected
    // text as the meters.
    thermo.setSuffix(QString());
    for (int i = 0; i < 6; ++i) {
        QTRY_COMPARE(p.meterAt(i).value("valueText").toString(), expected.at(i));
        // Sensor i stands in column i + 1, as the sensors' columns start at 1.
        QCOMPARE(table.item(1, i + 1)->text(), expected.at(i));
        graph.newMarker(i, -1, 1, v[i]);
        const QString readout = graph.markers.last()->label().text();
        // The space after the value is part of the check: a readout with further digits, such as
        // 7.256 for 7.25, would not match.
        QVERIFY2(readout.startsWith(QString("%1 = %2 ").arg(d.getSens(i)->name, expected.at(i))), qPrintable(readout));
        graph.setMarkers();
    }
    // The painted thermometer too, for the one-decimal temperatures.
    for (int i : {3, 5}) {
        thermo.setValue(v[i]);
        QCOMPARE(thermo.valueText(), expected.at(i));
    }
    QVERIFY2(p.page->errors.isEmpty(), qPrintable(p.page->errors.join('\n')));
}

// What the window tells the panel while the page is still loading (a logger that
// connects first, its snapshots, a meter count) waits for the page: the page gets the
// logger's meters, then the newest values and the count, and no call fails.
void TestSteelMeter::callsBeforeTheLoadWait()
{
    Panel p(18, {30, 20, 21, 25, 22, 19});
    // The test rests on this: no events have been processed since the panel was built, so the
    // calls below do arrive before the load.
    QVERIFY(!p.page->loaded);
    // The call names the demo logger, but the data still lists the sensors of type 18. The checks
    // below therefore expect sensor 30 on meter 0, not pH.
    p.meter->setInitialSettingForDrumType(LOGGER_BREVO_DEMO);
    p.data.getSensByID(30)->lastValue = QVector<double>{21.5};
    p.meter->setNewValues();
    p.meter->set4Meter();
    p.data.getSensByID(30)->lastValue = QVector<double>{23.5};
    p.meter->setNewValues();
    QVERIFY(p.sent.isEmpty());

    QVERIFY(p.ready());
    // Four calls on the panel become three statements, since the two setNewValues calls merge into
    // one that carries 23.5, not 21.5. The meters come first because each group in setAllMeters
    // brings a value of its own; the readings have to follow it to be the ones shown.
    QTRY_COMPARE(p.sent.size(), 3);
    QVERIFY2(p.sent.at(0).startsWith("setAllMeters(\"radial\",\"Amb. Temperature"), qPrintable(p.sent.at(0)));
    QCOMPARE(p.sent.at(1), QString("setMetersNumber(4)"));
    QVERIFY2(p.sent.at(2).startsWith("setValues(23.5,"), qPrintable(p.sent.at(2)));
    QCOMPARE(p.meter->getSensID(0), 30);
    QTRY_COMPARE(p.state().value("count").toInt(), 4);
    QTRY_COMPARE(p.meterAt(0).value("valueText").toString(), QString("23.5"));
    QCOMPARE(p.meterAt(0).value("drawnType").toString(), QString("radial"));
    QVERIFY2(p.page->errors.isEmpty(), qPrintable(p.page->errors.join('\n')));
}

void TestSteelMeter::meterCount_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("four") << 4;
    QTest::newRow("six") << 6;
}

void TestSteelMeter::meterCount()
{
    QFETCH(int, n);
    Panel& p = panel();
    p.sent.clear();
    switch (n) {
    case 1: p.meter->set1Meter(); break;
    case 2: p.meter->set2Meter(); break;
    case 4: p.meter->set4Meter(); break;
    default: p.meter->set6Meter(); break;
    }
    QCOMPARE(p.sent, QStringList{QString("setMetersNumber(%1)").arg(n)});
    QCOMPARE(p.meter->getLastN(), n);
    QTRY_COMPARE(p.state().value("count").toInt(), n);
    const QJsonArray meters = p.state().value("meters").toArray();
    // The page's state lists six meters at any count; the first n are visible and the rest hidden.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(meters.at(i).toObject().value("visible").toBool(), i < n);

    // Runs when a picture directory is set in the environment. The plausible readings and the
    // larger window are for the pictures, and no check depends on them.
    if (!qEnvironmentVariableIsEmpty("ZS_SHOT_DIR")) {
        const int ids[] = {2, 21, 6, 19, 4, 5};
        const double v[] = {6.8, 62, 48.5, 23.4, 1012.6, 31.2};
        for (int i = 0; i < 6; ++i)
            p.data.getSensByID(ids[i])->lastValue = QVector<double>{v[i]};
        p.meter->setNewValues();
        p.meter->resize(1100, 700);
        screenshotIfAsked(p.meter.get(), QString("meters-%1").arg(n));
    }
}

void TestSteelMeter::tapOpensChooser()
{
    Panel& p = panel();
    meterSelect* seen = nullptr;
    QPoint at;
    // Takes the place of running the dialog: it works the chooser's widgets and returns its
    // result, as a user would end it. It is called from the event loop while QTRY_COMPARE waits
    // below.
    SteelMeter::setChooserRunner([&](meterSelect* c) {
        ++p.chooserRuns;
        seen = c;
        // The position is copied here while the chooser surely exists; after the tap, seen is
        // merely compared with null and never followed.
        at = c->pos();
        QComboBox* box = c->findChild<QComboBox*>("comboBox");
        // Meter 2 shows humidity as a linear meter: both are preselected.
        [&] { QVERIFY(button(c, "buttonThermo")->isChecked()); }();
        [&] { QCOMPARE(box->currentText(), QString("Humidity")); }();
        box->setCurrentIndex(box->findText("Barometer"));
        button(c, "buttonDigital")->setChecked(true);
        button(c, "buttonOK")->click();
        return c->result();
    });
    p.sent.clear();
    p.tap(2, 100.7, 40.2);
    QTRY_COMPARE(p.chooserRuns, 1);
    QVERIFY(seen);
    // The chooser opens at the tapped point, with fractions cut off: 100.7 and 40.2 become 100 and
    // 40 in the panel, then screen coordinates.
    QCOMPARE(at, p.meter->mapToGlobal(QPoint(100, 40)));
    QCOMPARE(p.meter->getSensID(2), 4);
    QCOMPARE(p.meter->getMeterType(2), METER_DIGITAL);
    QCOMPARE(p.sent, QStringList{"setMeterSensor(2,\"display\",\"Barometer\",\"mB\",1,500,1150,1000);"});
    QTRY_COMPARE(p.meterAt(2).value("drawnType").toString(), QString("display"));
    QCOMPARE(p.meterAt(2).value("drawnName").toString(), QString("Barometer"));
    // The page's title went back to its own, so the same tap is heard again.
    QTRY_COMPARE(p.page->title(), QString("Meters"));
    // The second chooser is cancelled: the tap must still open it, but no statement may follow and
    // meter 2 keeps the barometer chosen before.
    SteelMeter::setChooserRunner([&](meterSelect* c) {
        ++p.chooserRuns;
        button(c, "buttonCancel")->click();
        return c->result();
    });
    p.sent.clear();
    p.tap(2, 100.7, 40.2);
    QTRY_COMPARE(p.chooserRuns, 2);
    QCOMPARE(p.sent, QStringList());
    QCOMPARE(p.meter->getSensID(2), 4);
}

void TestSteelMeter::chooserChoices_data()
{
    QTest::addColumn<QString>("sensor");
    QTest::addColumn<QString>("typeButton");
    QTest::addColumn<bool>("range");
    // An empty statement means the choice must send nothing. Each row starts from meter 0 as
    // panel() leaves it, a radial meter showing pH, so "buttonAnalog" with "pH" is no change.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("id");
    QTest::newRow("same sensor and type, no range: nothing") << "pH" << "buttonAnalog" << false << "" << 2;
    QTest::newRow("only the type: setMeterType") << "pH" << "buttonBar" << false << "setMeterType(0,\"bar\")" << 2;
    QTest::newRow("same sensor with a range: setMeterSensor")
        << "pH" << "buttonAnalog" << true << "setMeterSensor(0,\"radial\",\"pH\",\"pH\",2,3,9,7);" << 2;
    // Sub-channels carry their compound sensor's demo value (0 for GPS).
    QTest::newRow("a GPS sub-channel: its own ID, name and range")
        << "GPS speed" << "buttonGauge" << false << "setMeterSensor(0,\"gauge\",\"GPS speed\",\"km/h\",1,0,200,0);"
        << 10;
}

void TestSteelMeter::chooserChoices()
{
    QFETCH(QString, sensor);
    QFETCH(QString, typeButton);
    QFETCH(bool, range);
    QFETCH(QString, statement);
    QFETCH(int, id);
    Panel& p = panel();
    meterSelect::setRangeDialogRunner([](SetRange* r) {
        for (QDoubleSpinBox* b : r->findChildren<QDoubleSpinBox*>()) {
            // Sets the minimum to 3 and the other box to 9. setValue does not emit
            // editingFinished, so it is emitted by hand to act like a user leaving the field.
            b->setValue(b->objectName() == "minval" ? 3 : 9);
            emit b->editingFinished();
        }
        return int(QDialog::Accepted);
    });
    SteelMeter::setChooserRunner([&](meterSelect* c) {
        QComboBox* box = c->findChild<QComboBox*>("comboBox");
        box->setCurrentIndex(box->findText(sensor));
        button(c, qPrintable(typeButton))->setChecked(true);
        // A choice with a range is finished through the range button alone; OK is not pressed, and
        // the meter must still take the choice.
        button(c, range ? "buttonRange" : "buttonOK")->click();
        return c->result();
    });
    p.sent.clear();
    // Hands the panel the message a tap produces, without going through the page. The chooser has
    // run by the time this returns, so the statements can be compared without waiting.
    p.meter->htmlMessage("meterTapped,0,10,10");
    // Reset before the first check, because a failing QCOMPARE leaves the function and would keep
    // the static runner set for later tests.
    meterSelect::setRangeDialogRunner(nullptr);
    QCOMPARE(p.sent, statement.isEmpty() ? QStringList() : QStringList{statement});
    QCOMPARE(p.meter->getSensID(0), id);
    if (!statement.isEmpty()) {
        // The text between the first pair of quotes is the meter type: setMeterType(0,"bar") gives
        // bar.
        const QString type = statement.section('"', 1, 1);
        QTRY_COMPARE(p.meterAt(0).value("drawnType").toString(), type);
        QCOMPARE(p.meterAt(0).value("drawnName").toString(), sensor);
    }
    if (range)
        QCOMPARE(p.meterAt(0).value("max").toDouble(), 9.0);
}

void TestSteelMeter::badTaps_data()
{
    QTest::addColumn<QString>("title");
    // Tells two kinds of ignored titles apart: an ordinary page title passes silently, while one
    // that starts as a tap but has a bad index, position or field count is ignored with a warning.
    QTest::addColumn<bool>("warned");
    QTest::newRow("the page's own title") << "Meters" << false;
    QTest::newRow("index 6 is beyond the six meters") << "meterTapped,6,10,10" << true;
    QTest::newRow("negative index") << "meterTapped,-1,10,10" << true;
    QTest::newRow("three fields only") << "meterTapped,2,10" << true;
    QTest::newRow("index not a number") << "meterTapped,two,10,10" << true;
    QTest::newRow("position not a number") << "meterTapped,2,left,10" << true;
}

void TestSteelMeter::badTaps()
{
    QFETCH(QString, title);
    QFETCH(bool, warned);
    QuadrixData data(false, 0);
    auto* page = new WebTestPage;
    SteelMeter meter(&data, nullptr, page);
    int runs = 0;
    SteelMeter::setChooserRunner([&](meterSelect*) { ++runs; return 0; });
    // Must be set up before the call. It also makes the warning compulsory, as Qt Test fails a
    // test whose announced message never comes.
    if (warned)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("tap message ignored"));
    meter.htmlMessage(title);
    SteelMeter::setChooserRunner(nullptr);
    QCOMPARE(runs, 0);
}

void TestSteelMeter::hostileTexts()
{
    Panel& p = panel();
    Sensor* ph = p.data.getSensByID(SENSOR_PH);
    // The sensor belongs to the shared panel's data, so its texts are saved here and put back at
    // the end for the tests that follow.
    const QString oldName = ph->name, oldUnit = ph->unitName;
    // Quotes and brackets that would end a string in the statement, and in the unit below a
    // backslash, markup and a line break. Both also try to change the page title, so an unchanged
    // title shows that the texts stayed texts.
    ph->name = "pH'); document.title='meterTapped,0,1,1'; ('\"";
    ph->unitName = "\\\"</text><script>document.title='x'</script>\n";
    const int scripts = p.page->eval("document.querySelectorAll('script').length").toInt();
    p.sent.clear();
    p.meter->setInitialSettingForDrumType(LOGGER_BREVO_DEMO);
    // Too long for the meter: shortened, and whole in the meter's tooltip.
    QTRY_COMPARE(p.meterAt(0).value("nameTip").toString(), ph->name);
    const QString shown = p.meterAt(0).value("drawnName").toString();
    // Dropping the last character removes the ellipsis; what remains must be the beginning of the
    // full name.
    QVERIFY2(shown.endsWith("\u2026") && ph->name.startsWith(shown.chopped(1)), qPrintable(shown));
    QCOMPARE(p.meterAt(0).value("drawnUnit").toString(), ph->unitName);
    QCOMPARE(p.page->eval("document.querySelectorAll('script').length").toInt(), scripts);
    QCOMPARE(p.page->title(), QString("Meters"));
    ph->name = oldName;
    ph->unitName = oldUnit;
    QVERIFY2(p.page->errors.isEmpty(), qPrintable(p.page->errors.join('\n')));
}

void TestSteelMeter::commaPage()
{
    const QString old = Common::locale;
    Common::locale = "es_ES";
    Common::isLocaleRead = true;
    QCOMPARE(SteelMeter::pageFile(), QString("html/steel/MeterArrayComma.html"));
    {
        // The panel is built after the locale changes, because the page file is chosen by locale.
        // The block ends its life before the locale is restored.
        Panel p;
        QVERIFY(p.ready());
        QVERIFY(p.page->url().toLocalFile().endsWith("html/steel/MeterArrayComma.html"));
        p.data.getSensByID(SENSOR_PH)->lastValue = QVector<double>{7.25};
        p.sent.clear();
        p.meter->setNewValues();
        QVERIFY(p.sent.first().startsWith("setValues(7.25,")); // a point in the call
        QTRY_COMPARE(p.meterAt(0).value("valueText").toString(), QString("7,25"));
        // A quarter of 0..14 is 3.5, written with pH's two decimals and the page's comma.
        QVERIFY(p.meterAt(0).value("scale").toArray().contains(QJsonValue("3,50")));
    }
    Common::locale = old;
    QCOMPARE(SteelMeter::pageFile(), QString("html/steel/MeterArray.html"));
}

void TestSteelMeter::layout_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("precision");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QStringList>("scale");
    // Scale numbers at the quarters, written with the sensor's decimals (ties away
    // from zero); a display shows its range instead.
    const QStringList temperature{"-20.0", "16.3", "52.5", "88.8", "125.0"};
    const QString longName = "Temperature of the water bath";
    QTest::newRow("dial, -20 to 125 with one decimal, long name") << "radial" << longName << "\u00b0C" << 1 << -20.0
                                                                   << 125.0 << temperature;
    QTest::newRow("half dial, -20 to 125") << "gauge" << longName << "\u00b0C" << 1 << -20.0 << 125.0 << temperature;
    QTest::newRow("column, -20 to 125") << "linear" << longName << "\u00b0C" << 1 << -20.0 << 125.0 << temperature;
    QTest::newRow("bar, -20 to 125") << "bar" << longName << "\u00b0C" << 1 << -20.0 << 125.0 << temperature;
    QTest::newRow("lamp, -20 to 125") << "redbulb" << longName << "\u00b0C" << 1 << -20.0 << 125.0 << QStringList();
    QTest::newRow("display, -20 to 125") << "display" << longName << "\u00b0C" << 1 << -20.0 << 125.0
                                         << QStringList{"-20.0 \u2026 125.0"};
    // The quarters of 30..200 are 42.5 apart, so 72.5 and 157.5 are ties and read 73 and 158. For
    // -20..125 the step is 36.25, and 16.25 reads 16.3.
    QTest::newRow("heart rate has no decimals") << "radial" << "Heart rate" << "bpm" << 0 << 30.0 << 200.0
                                                << QStringList{"30", "73", "115", "158", "200"};
    QTest::newRow("half dial of heart rate") << "gauge" << "Heart rate" << "bpm" << 0 << 30.0 << 200.0
                                             << QStringList{"30", "73", "115", "158", "200"};
    QTest::newRow("pH with two decimals") << "radial" << "pH" << "pH" << 2 << 0.0 << 14.0
                                          << QStringList{"0.00", "3.50", "7.00", "10.50", "14.00"};
    QTest::newRow("barometer's long numbers on a dial") << "radial" << "Barometer" << "mB" << 1 << 500.0 << 1150.0
                                                        << QStringList{"500.0", "662.5", "825.0", "987.5", "1150.0"};
    QTest::newRow("light up to 100000 on a half dial") << "gauge" << "Light" << "lux" << 0 << 0.0 << 100000.0
                                                       << QStringList{"0", "25000", "50000", "75000", "100000"};
    QTest::newRow("light up to 100000 on a bar") << "bar" << "Light" << "lux" << 0 << 0.0 << 100000.0
                                                 << QStringList{"0", "25000", "50000", "75000", "100000"};
}

void TestSteelMeter::layout()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, unit);
    QFETCH(int, precision);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QStringList, scale);
    Panel& p = panel();
    // All six meters alike, in the panel's six-meter grid.
    QStringList groups;
    // One group of seven arguments in the order the panel uses, with the maximum given twice: as
    // the end of the range and as the starting value.
    for (int i = 0; i < 6; ++i)
        groups << QString("'%1','%2','%3',%4,%5,%6,%7").arg(type, name, unit).arg(precision).arg(min).arg(max).arg(max);
    // Sent straight to the page, past the panel, so a type, name and range can be drawn without a
    // sensor that has them.
    p.page->eval("setAllMeters(" + groups.join(',') + ")");
    QTRY_COMPARE(p.meterAt(5).value("drawnType").toString(), type);

    // Both ends of the range are checked, since the needle or bar and the width of the value text
    // differ there. The scale must be the same at both.
    for (double value : {max, min}) {
        p.page->eval(QString("setValues(%1,%1,%1,%1,%1,%1)").arg(value));
        // The script returns one problem per line, so an empty text means the layout passed.
        const QString problems = p.page->eval(LayoutCheck).toString();
        QVERIFY2(problems.isEmpty(), qPrintable(QString("at %1:\n%2").arg(value).arg(problems)));
        const QJsonObject m = p.meterAt(0);
        QCOMPARE(m.value("valueText").toString(), QString::number(value, 'f', precision));
        QCOMPARE(m.value("drawnName").toString(), name);
        QCOMPARE(m.value("drawnUnit").toString(), unit);
        QStringList drawnScale;
        for (const QJsonValue& t : m.value("scale").toArray())
            drawnScale << t.toString();
        QCOMPARE(drawnScale, scale);
    }
    QVERIFY2(p.page->errors.isEmpty(), qPrintable(p.page->errors.join('\n')));
}

void TestSteelMeter::mixedPanel()
{
    // The panel as a class sets it up: -20 .. 125 with one decimal on five kinds of
    // meter, heart rate on the sixth, every value at its maximum, long names.
    Panel& p = panel();
    p.page->eval("setAllMeters('radial','Temperature of the water bath','\u00b0C',1,-20,125,125,"
                 "'gauge','Temperature of the water bath','\u00b0C',1,-20,125,125,"
                 "'linear','Temperature of the water bath','\u00b0C',1,-20,125,125,"
                 "'bar','Temperature of the water bath','\u00b0C',1,-20,125,125,"
                 "'radial','Heart rate','bpm',0,30,200,200,"
                 "'display','Temperature of the water bath','\u00b0C',1,-20,125,125)");
    QTRY_COMPARE(p.meterAt(5).value("drawnType").toString(), QString("display"));
    // The check skips hidden meters, so each count examines the meters visible in that grid: six,
    // the first four, then the first alone.
    for (int n : {6, 4, 1}) {
        p.page->eval(QString("setMetersNumber(%1)").arg(n));
        const QString problems = p.page->eval(LayoutCheck).toString();
        QVERIFY2(problems.isEmpty(), qPrintable(QString("%1 meters:\n%2").arg(n).arg(problems)));
    }
    // Back to six meters, so that the heart rate on meter 4 is shown again. It has no decimals and
    // reads 200, not 200.0.
    p.page->eval("setMetersNumber(6)");
    QCOMPARE(p.meterAt(4).value("valueText").toString(), QString("200"));
    QCOMPARE(p.meterAt(0).value("scale").toArray().first().toString(), QString("-20.0"));
    p.meter->resize(1300, 740);
    screenshotIfAsked(p.meter.get(), "meters-layout");
}

ZS_WEB_TEST_MAIN(TestSteelMeter)
#include "tst_steelmeter.moc"
