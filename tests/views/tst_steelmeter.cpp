// The meter panel and its page in a real web engine: the statements the panel sends,
// what the page then draws (read back through script), taps on a meter reaching the
// chooser through the panel, and the chooser's choice reconfiguring that meter.

#include "common.h"
#include "meterselect.h"
#include "quadrixconst.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "setrange.h"
#include "steelmeter.h"
#include "webtestpage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

#include <cmath>

Q_DECLARE_METATYPE(QVector<int>)

namespace {

// A logger of type `type` whose list holds `ids` (compound sensors by their own ID).
void fillLogger(QuadrixData& d, int type, const QVector<int>& ids)
{
    d.setDrumType(LOGGER_BREVO_DEMO);
    QVector<Sensor*> list = d.getSensors();
    for (int p = 0; p < list.size() && p < ids.size(); ++p)
        d.setSensorAt(p, ids.at(p));
    d.drumType = short(type); // the list stays as set
}

struct Panel
{
    QuadrixData data{false, 0};
    WebTestPage* page = new WebTestPage;
    std::unique_ptr<SteelMeter> meter;
    QStringList sent;
    int chooserRuns = 0;

    explicit Panel(int type = LOGGER_BREVO_DEMO, const QVector<int>& ids = {})
    {
        if (!ids.isEmpty())
            fillLogger(data, type, ids);
        meter = std::make_unique<SteelMeter>(&data, nullptr, page);
        QObject::connect(meter.get(), &SteelMeter::scriptSent, [this](const QString& s) { sent << s; });
        meter->resize(900, 600);
        meter->show();
    }
    ~Panel() { SteelMeter::setChooserRunner(nullptr); }
    bool ready()
    {
        return page->waitLoaded() && QTest::qWaitFor([this] { return !sent.isEmpty(); }, 5000);
    }
    QJsonObject state() { return QJsonDocument::fromJson(page->eval("meterState()").toString().toUtf8()).object(); }
    QJsonObject meterAt(int i) { return state().value("meters").toArray().at(i).toObject(); }
    // A click inside meter i's box, as the user's would arrive.
    void tap(int i, double x, double y)
    {
        page->eval(QString("document.getElementById('meter%1').dispatchEvent(new MouseEvent('click', "
                           "{bubbles: true, clientX: %2, clientY: %3}))")
                       .arg(i)
                       .arg(x)
                       .arg(y));
    }
};

QPushButton* button(meterSelect* c, const char* name)
{
    return c->findChild<QPushButton*>(name);
}

} // namespace

class TestSteelMeter : public QObject
{
    Q_OBJECT

private slots:
    void initialSettings_data();
    void initialSettings();
    void statementForms();
    void values();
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
    void cleanupTestCase() { sharedPanel.reset(); }

private:
    // One loaded panel for the tests that only reconfigure it (a page load takes
    // seconds), back at the demo logger's six meters each time.
    Panel& panel()
    {
        if (!sharedPanel) {
            sharedPanel = std::make_unique<Panel>();
            [&] { QVERIFY(sharedPanel->ready()); }();
        }
        Panel& p = *sharedPanel;
        p.data.setDrumType(LOGGER_BREVO_DEMO);
        p.meter->setInitialSettingForDrumType(LOGGER_BREVO_DEMO);
        p.meter->set6Meter();
        [&] { QTRY_COMPARE(p.state().value("count").toInt(), 6); }();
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
    QTest::newRow("type 18 with all its sensors") << 18 << QVector<int>{30, 20, 21, 25, 22, 19}
                                                  << QVector<int>{30, 20, 21, 25, 23, 19} << standard;
    QTest::newRow("type 17: meter 0 shows 18") << 17 << QVector<int>{18, 20, 21, 25, 22, 19}
                                               << QVector<int>{18, 20, 21, 25, 23, 19} << standard;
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
    if (type == LOGGER_IVRANE)
        p.data.setDrumType(LOGGER_IVRANE);
    else
        fillLogger(p.data, type, sensors);
    p.meter->setInitialSettingForDrumType(type);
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
    Panel p;
    QVERIFY(p.ready());
    // Loading gave the page its meters: the demo logger's pH first, as the Part writes a group.
    QVERIFY2(p.sent.first().startsWith("setAllMeters(\"radial\",\"pH\",\"pH\",2,0,14,7,\"display\",\"Sound\",\"dB\",1,0,100,1,\"linear\""),
             qPrintable(p.sent.first()));
    QVERIFY(p.sent.first().endsWith(");"));
    const QJsonObject ph = p.meterAt(0);
    QCOMPARE(ph.value("min").toDouble(), 0.0);
    QCOMPARE(ph.value("max").toDouble(), 14.0);
    QCOMPARE(ph.value("precision").toInt(), 2);
    QCOMPARE(ph.value("valueText").toString(), QString("7.00")); // the demo value until values come
    QCOMPARE(ph.value("drawnUnit").toString(), QString("pH"));
    QCOMPARE(ph.value("scale").toArray().first().toString(), QString("0.0"));

    p.sent.clear();
    p.meter->setColumn(true);
    p.meter->set2Meter();
    p.meter->setColumn(false);
    p.meter->doResize();
    QCOMPARE(p.sent, QStringList({"setMetersColumn()", "setMetersNumber(2)", "setMetersNoColumn(2)", "doResize()"}));
    QTRY_COMPARE(p.state().value("count").toInt(), 2);
    QCOMPARE(p.state().value("column").toBool(), false);
}

void TestSteelMeter::values()
{
    Panel& p = panel();
    const int ids[] = {2, 21, 6, 19, 4, 5};
    const double v[] = {7.25, 55, double(NAN), -3.5, 1013.2, double(INFINITY)};
    for (int i = 0; i < 6; ++i) {
        Sensor* s = p.data.getSensByID(ids[i]);
        QVERIFY(s);
        s->lastValue = QVector<double>{v[i]};
    }
    p.sent.clear();
    p.meter->setNewValues();
    QCOMPARE(p.sent, QStringList{"setValues(7.25,55,NaN,-3.5,1013.2,NaN);"});
    QTRY_COMPARE(p.meterAt(0).value("valueText").toString(), QString("7.25"));
    // pH 7.25 on 0..14 turns the dial's needle from -135 degrees through 7.25/14 of 270.
    QVERIFY(std::abs(p.meterAt(0).value("angle").toDouble() - (-135 + 270 * 7.25 / 14)) < 0.01);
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

// What the window tells the panel while the page is still loading (a logger that
// connects first, its snapshots, a meter count) waits for the page: the page gets the
// logger's meters, then the newest values and the count, and no call fails.
void TestSteelMeter::callsBeforeTheLoadWait()
{
    Panel p(18, {30, 20, 21, 25, 22, 19});
    QVERIFY(!p.page->loaded);
    p.meter->setInitialSettingForDrumType(LOGGER_BREVO_DEMO);
    p.data.getSensByID(30)->lastValue = QVector<double>{21.5};
    p.meter->setNewValues();
    p.meter->set4Meter();
    p.data.getSensByID(30)->lastValue = QVector<double>{23.5};
    p.meter->setNewValues();
    QVERIFY(p.sent.isEmpty());

    QVERIFY(p.ready());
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
    for (int i = 0; i < 6; ++i)
        QCOMPARE(meters.at(i).toObject().value("visible").toBool(), i < n);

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
    SteelMeter::setChooserRunner([&](meterSelect* c) {
        ++p.chooserRuns;
        seen = c;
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
    QCOMPARE(at, p.meter->mapToGlobal(QPoint(100, 40)));
    QCOMPARE(p.meter->getSensID(2), 4);
    QCOMPARE(p.meter->getMeterType(2), METER_DIGITAL);
    QCOMPARE(p.sent, QStringList{"setMeterSensor(2,\"display\",\"Barometer\",\"mB\",1,500,1150,1000);"});
    QTRY_COMPARE(p.meterAt(2).value("drawnType").toString(), QString("display"));
    QCOMPARE(p.meterAt(2).value("drawnName").toString(), QString("Barometer"));
    // The page's title went back to its own, so the same tap is heard again.
    QTRY_COMPARE(p.page->title(), QString("Meters"));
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
            b->setValue(b->objectName() == "minval" ? 3 : 9);
            emit b->editingFinished();
        }
        return int(QDialog::Accepted);
    });
    SteelMeter::setChooserRunner([&](meterSelect* c) {
        QComboBox* box = c->findChild<QComboBox*>("comboBox");
        box->setCurrentIndex(box->findText(sensor));
        button(c, qPrintable(typeButton))->setChecked(true);
        button(c, range ? "buttonRange" : "buttonOK")->click();
        return c->result();
    });
    p.sent.clear();
    p.meter->htmlMessage("meterTapped,0,10,10");
    meterSelect::setRangeDialogRunner(nullptr);
    QCOMPARE(p.sent, statement.isEmpty() ? QStringList() : QStringList{statement});
    QCOMPARE(p.meter->getSensID(0), id);
    if (!statement.isEmpty()) {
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
    const QString oldName = ph->name, oldUnit = ph->unitName;
    ph->name = "pH'); document.title='meterTapped,0,1,1'; ('\"";
    ph->unitName = "\\\"</text><script>document.title='x'</script>\n";
    const int scripts = p.page->eval("document.querySelectorAll('script').length").toInt();
    p.sent.clear();
    p.meter->setInitialSettingForDrumType(LOGGER_BREVO_DEMO);
    QTRY_COMPARE(p.meterAt(0).value("drawnName").toString(), ph->name);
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
        Panel p;
        QVERIFY(p.ready());
        QVERIFY(p.page->url().toLocalFile().endsWith("html/steel/MeterArrayComma.html"));
        p.data.getSensByID(SENSOR_PH)->lastValue = QVector<double>{7.25};
        p.sent.clear();
        p.meter->setNewValues();
        QVERIFY(p.sent.first().startsWith("setValues(7.25,")); // a point in the call
        QTRY_COMPARE(p.meterAt(0).value("valueText").toString(), QString("7,25"));
        QVERIFY(p.meterAt(0).value("scale").toArray().contains(QJsonValue("3,5")));
    }
    Common::locale = old;
    QCOMPARE(SteelMeter::pageFile(), QString("html/steel/MeterArray.html"));
}

ZS_WEB_TEST_MAIN(TestSteelMeter)
#include "tst_steelmeter.moc"
