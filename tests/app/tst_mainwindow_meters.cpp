// The meter-panel edition of the main window against the logger emulator on a
// pseudo-terminal: the panel asks for snapshots and its six meters show them, and they
// stay on screen through a run.
// And the map pane: a GPS experiment of slot 0 on the map, coloured by the colour scale.

#include "colorscale.h"
#include "emulatorprocess.h"
#include "expdata.h"
#include "gmap.h"
#include "loggerrig.h"
#include "quadrixtypes.h"
#include "indicators.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "settingskeys.h"
#include "steelmeter.h"
#include "webtestpage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSplitter>

#include <cmath>
#include <memory>

namespace {

QJsonArray meters(SteelMeter* panel)
{
    auto answer = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    panel->page()->runJavaScript("meterState()", [answer, done](const QVariant& v) {
        *answer = v.toString();
        *done = true;
    });
    QTest::qWaitFor([&] { return *done; }, 20000);
    return QJsonDocument::fromJson(answer->toUtf8()).object().value("meters").toArray();
}

// Every meter shows the newest value of its sensor on slot 0's logger.
bool metersShowLogger(SteelMeter* panel, QuadrixData* logger, QString* why)
{
    const QJsonArray m = meters(panel);
    if (m.size() != 6) {
        *why = "no meter state";
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        int sub = 0;
        Sensor* s = logger->getSensByID(panel->getSensID(i), &sub);
        const double expected = s ? s->getLastValue(sub, false) : 0.0;
        const double shown = m.at(i).toObject().value("value").toDouble(NAN);
        // Six significant digits travel to the page.
        if (!(std::abs(shown - expected) <= 1e-5 * std::max(1.0, std::abs(expected)))) {
            *why = QString("meter %1 shows %2, its sensor holds %3").arg(i).arg(shown).arg(expected);
            return false;
        }
    }
    return true;
}

// One logger slot, on `port`, in the meter-panel edition.
void writeMeterEditionSettings(const QString& port)
{
    LoggerRig::writeSettings({port}, 1);
    auto s = ZantiSettings::openStore();
    ZantiSettings::write(*s, ZANTI_DASH, true);
    s->sync();
}

} // namespace

class TestMainWindowMeters : public QObject
{
    Q_OBJECT

private slots:
    void snapshotsDriveTheMeters();
    void metersStayThroughARun();
    void gpsExperimentOnTheMap();
    void ctrlQEndsTheMeterEdition();
};

void TestMainWindowMeters::snapshotsDriveTheMeters()
{
    EmulatorProcess emu({"--exec", "sensors 2,21,27"});
    QVERIFY(emu.start());
    writeMeterEditionSettings(emu.portPath());
    QVector<int> exits;
    MainWindow::setProcessExit([&](int code) { exits << code; });
    auto w = std::make_unique<MainWindow>();
    w->show();
    auto* panel = w->findChild<SteelMeter*>();
    QVERIFY(panel);
    QCOMPARE(panel->parentWidget()->objectName(), QString("Meters with buttons"));
    QVERIFY(panel->isVisibleTo(w.get()));
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_ON; }, 20000));
    QuadrixData* logger = w->mDrum->drumDataAt(0);

    // The panel asks for snapshots by itself, and the meters show what they carried.
    const QByteArray snapshot = QByteArray::fromHex("471455");
    QVERIFY(emu.waitForReceived(snapshot, 10000, 0, 2));
    QString why;
    QVERIFY2(QTest::qWaitFor([&] { return metersShowLogger(panel, logger, &why); }, 10000), qPrintable(why));
    const QJsonArray before = meters(panel);

    // Other sensor values on the logger: the next snapshots move the meters.
    QVERIFY(emu.command("values ramp 9000 700 100 1"));
    const int mark = emu.lineCount();
    QVERIFY(emu.waitForReceived(snapshot, 10000, mark, 2));
    QVERIFY2(QTest::qWaitFor([&] {
                 return metersShowLogger(panel, logger, &why)
                     && meters(panel).at(0).toObject().value("value") != before.at(0).toObject().value("value");
             }, 10000),
             qPrintable(why));

    // Four meters from the button under the panel.
    // The row holds a spacer, the 6, 4, 2 and 1 meter buttons, and a spacer.
    auto* row = w->findChild<QSplitter*>("Meters toolbar");
    QVERIFY(row);
    QCOMPARE(row->count(), 6);
    auto* four = qobject_cast<QPushButton*>(row->widget(2));
    QVERIFY(four);
    four->click();
    QCOMPARE(panel->getLastN(), 4);
    QVERIFY(QTest::qWaitFor([&] {
        const QJsonArray m = meters(panel);
        return m.size() == 6 && m.at(3).toObject().value("visible").toBool()
            && !m.at(4).toObject().value("visible").toBool();
    }, 10000));

    w.reset();
    MainWindow::setProcessExit(nullptr);
    emu.stop();
}

// A run of the logger in the meter-panel edition: the meters stay on screen and show
// the live values; no graph takes their place.
void TestMainWindowMeters::metersStayThroughARun()
{
    EmulatorProcess emu({"--exec", "sensors 2,21,27", "--exec", "rate 3"});
    QVERIFY(emu.start());
    writeMeterEditionSettings(emu.portPath());
    MainWindow::setProcessExit([](int) {});
    auto w = std::make_unique<MainWindow>();
    w->show();
    auto* panel = w->findChild<SteelMeter*>();
    QVERIFY(panel);
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_ON; }, 20000));
    QuadrixData* logger = w->mDrum->drumDataAt(0);
    ExpData* d = w->mDrum->dataAt(0);
    auto metersOnly = [&] {
        return panel->isVisibleTo(w.get()) && w->meterToolBar->isVisibleTo(w.get()) && !w->graphW->isVisibleTo(w.get());
    };
    QVERIFY(metersOnly());

    QVERIFY(emu.command("values ramp 9000 700 100 1"));
    QVERIFY(emu.command("run 20"));
    QVERIFY(QTest::qWaitFor([&] { return d->getXSize() >= 5; }, 20000));
    QVERIFY(metersOnly());
    QVERIFY(emu.waitForLine("EV run-end", 20000));
    QVERIFY(QTest::qWaitFor([&] { return d->getXSize() == 20; }, 10000));
    QVERIFY(metersOnly());
    // The last live sample is what the meters show.
    QString why;
    QVERIFY2(QTest::qWaitFor([&] { return metersShowLogger(panel, logger, &why); }, 10000), qPrintable(why));
    w.reset();
    MainWindow::setProcessExit(nullptr);
}

// A GPS experiment in slot 0: the sensor chosen for the map colours its points with
// the colour scale of the map pane.
void TestMainWindowMeters::gpsExperimentOnTheMap()
{
    LoggerRig::writeSettings({}, 1);
    MainWindow::setProcessExit([](int) {});
    auto w = std::make_unique<MainWindow>();
    auto* map = w->findChild<GMap*>("Google maps widget");
    auto* colours = w->findChild<ColorScale*>("Map color scale");
    QVERIFY(map);
    QVERIFY(colours);
    QCOMPARE(map->parentWidget(), colours->parentWidget());
    auto ready = std::make_shared<bool>(false);
    QVERIFY(QTest::qWaitFor([&] {
        map->page()->runJavaScript("typeof mapState === 'function'", [ready](const QVariant& v) { *ready = v.toBool(); });
        QTest::qWait(200);
        return *ready;
    }, 60000));

    ExpData* d = w->mDrum->dataAt(0);
    const QVector<double> t{0, 1, 2};
    d->setDataNew(3, t, 1);
    d->addSensorData(0, SENSOR_GPS_LAT, {32.1, 32.2, 32.3}, -1);
    d->addSensorData(1, SENSOR_GPS_LONG, {34.8, 34.9, 35.0}, -1);
    d->addSensorData(2, SENSOR_EXT_TEMP, {10, 20, 30}, -1);
    Sensor* temp = d->getSens(2);
    temp->mapMin = 10;
    temp->mapMax = 30;
    QStringList sent;
    connect(map, &GMap::scriptSent, this, [&](const QString& s) { sent << s; });
    w->setMapData(2);
    QCOMPARE(colours->getSensor(), temp);
    QCOMPARE(colours->getInterval(), QwtInterval(10, 30));
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent.at(0), QString("cleanPoints()"));
    QVERIFY2(sent.at(3).startsWith("AddPointM(32.299999,35.000000,\"#800000\",\"30"), qPrintable(sent.at(3)));
    QVERIFY(QTest::qWaitFor([&] { return sent.last() == "setBounds()"; }, 3000));

    auto answer = std::make_shared<QString>();
    map->page()->runJavaScript("mapState()", [answer](const QVariant& v) { *answer = v.toString(); });
    QVERIFY(QTest::qWaitFor([&] { return !answer->isEmpty(); }, 20000));
    const QJsonObject st = QJsonDocument::fromJson(answer->toUtf8()).object();
    QCOMPARE(st.value("points").toArray().size(), 3);
    QCOMPARE(st.value("boundsCalls").toInt(), 1);
    w.reset();
    MainWindow::setProcessExit(nullptr);
}

// The meter edition fills the screen without a toolbar: Ctrl+Q, typed over the meters,
// ends it as closing its window does.
void TestMainWindowMeters::ctrlQEndsTheMeterEdition()
{
    writeMeterEditionSettings(QStringLiteral("COMxx"));
    QVector<int> exits;
    MainWindow::setProcessExit([&](int code) { exits << code; });
    auto w = std::make_unique<MainWindow>();
    w->showFullScreen();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto* panel = w->findChild<SteelMeter*>();
    QVERIFY(panel && panel->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return panel->focusProxy() != nullptr; }, 20000));
    QWidget* meters = panel->focusProxy();
    meters->setFocus();
    QVERIFY(exits.isEmpty());
    QTest::keyClick(meters, Qt::Key_Q, Qt::ControlModifier);
    QTRY_COMPARE(exits, QVector<int>{0});
    w.reset();
    MainWindow::setProcessExit(nullptr);
}

ZS_WEB_TEST_MAIN(TestMainWindowMeters)
#include "tst_mainwindow_meters.moc"
