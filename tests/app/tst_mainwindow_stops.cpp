// What the window keeps when a run ends or its link drops: a logger that stops its run
// itself, a force logger's stop, a link lost in the middle of a run, and the class
// data's columns when a slot in use has no active sensor.

#include "emulatorprocess.h"
#include "linkframes.h"
#include "expdata.h"
#include "indicators.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "quadrixconst.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "sensor.h"
#include "settingskeys.h"
#include "windowtest.h"

#include <QLoggingCategory>
#include <QtTest>

#include <memory>

namespace {

void writeSettings(const QStringList& ports, int numDefined)
{
    auto s = ZantiSettings::openStore();
    s->clear();
    ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, numDefined);
    for (int i = 0; i < ports.size(); ++i)
        ZantiSettings::write(*s, ZANTI_BT_LOGGER(i), ports.at(i));
    s->sync();
}

struct Window : WindowTest::TestWindow
{
    Window() { open(); }
};

void live(QuadrixData* d, int slot, QVector<short> numbers)
{
    for (short n : numbers)
        emit d->onlineReceived(slot, n, {}, 0);
}

} // namespace

class TestMainWindowStops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("*.debug=false"); }
    void lateSampleAfterLoggerStopKeepsTheRun();
    void linkLostMidRunRejoinsTheSameRun();
    void forceLoggerStopReachesTheWindow();
    void classColumnsFollowTheSlotsWithSensors();
    void lateOrRepeatedSampleIsDropped();
    void otherSensorListEndsTheJoinedRun();
};

void TestMainWindowStops::lateSampleAfterLoggerStopKeepsTheRun()
{
    EmulatorProcess emu;
    QVERIFY(emu.start());
    writeSettings({emu.portPath()}, 1);
    Window w;
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_ON; }, 15000));
    QuadrixData* d = w->mDrum->drumDataAt(0);
    ExpData* e = w->mDrum->dataAt(0);
    live(d, 0, {0, 1, 2, 3, 4, 5});
    QCOMPARE(e->getXSize(), 6);
    // The logger ends the run itself (a reason with no message of its own).
    emit d->runTerminated(0, 99);
    live(d, 0, {6, 7});
    QCOMPARE(e->getXSize(), 6);
    // Sample 0 of the next run starts a new experiment.
    live(d, 0, {0, 1});
    QCOMPARE(e->getXSize(), 2);
}

void TestMainWindowStops::linkLostMidRunRejoinsTheSameRun()
{
    EmulatorProcess emu;
    QVERIFY(emu.start());
    writeSettings({emu.portPath()}, 1);
    Window w;
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_ON; }, 15000));
    QuadrixData* d = w->mDrum->drumDataAt(0);
    ExpData* e = w->mDrum->dataAt(0);
    live(d, 0, {0, 1, 2, 3, 4, 5});
    emit w->mDrum->drumAt(0)->loggerDisconnected(0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("logger 0 lost 3 live samples before sample 9"));
    live(d, 0, {9, 10});
    QCOMPARE(e->getXSize(), 8);
    QCOMPARE(e->getXAt(7), 10 * e->dt);
}

// A force logger acknowledges its stop with its stop event: the window's handling of
// an accepted stop runs for it as for any logger.
void TestMainWindowStops::forceLoggerStopReachesTheWindow()
{
    writeSettings({}, 2);
    Window w;
    QuadrixData* d = w->mDrum->drumDataAt(1);
    d->drumType = LOGGER_IVRANE;
    d->setIvr(true);
    ExpData* e = w->mDrum->dataAt(1);
    e->finalData = false;
    emit d->runTerminated(1, true);
    QVERIFY(e->finalData);
    QVERIFY(w->mDrum->isIgnoreOnlineAfterStop(1));
}

// Slot 0 in use but without an active sensor, slot 1 with one: the class data's first
// column is slot 1's, and its last is "Average", made once.
void TestMainWindowStops::classColumnsFollowTheSlotsWithSensors()
{
    writeSettings({}, 2);
    Window w;
    Sensor* s = SensorPool::global().make(27);
    s->active = true;
    w->mDrum->dataAt(0)->setDataNewEmpty({}, 1.0);
    ExpData* e = w->mDrum->dataAt(1);
    e->setDataNewEmpty({s}, 1.0);
    for (int n = 0; n < 4; ++n)
        e->addSample(double(n), {1.5 * n});
    w->updateClassData();
    ExpData* c = w->mDrum->dataC();
    QCOMPARE(c->getNSens(), 2);
    QCOMPARE(c->getYSize(0), 4);
    for (int n = 0; n < 4; ++n)
        QCOMPARE(c->getYNoConvAt(0, n), 1.5 * n);
    QCOMPARE(c->getSens(1)->groupName, QString("Average"));
    const QVector<Sensor*> again = w->mDrum->getSensorsC();
    QCOMPARE(again.last(), c->getSens(1));
}

// Samples go into the experiment in time order only: one numbered at or below the last
// (other than 0, which starts a new run) is dropped.
void TestMainWindowStops::lateOrRepeatedSampleIsDropped()
{
    writeSettings({}, 1);
    Window w;
    QuadrixData* d = w->mDrum->drumDataAt(0);
    ExpData* e = w->mDrum->dataAt(0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("logger 0 sample 4 came after sample 5 and is dropped"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("logger 0 sample 5 came after sample 5 and is dropped"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("logger 0 lost 1 live samples before sample 5"));
    live(d, 0, {0, 1, 2, 3, 5, 4, 5, 6});
    QCOMPARE(e->getXSize(), 6);
    const double dt = e->dt;
    const QVector<int> kept{0, 1, 2, 3, 5, 6};
    for (int r = 0; r < kept.size(); ++r)
        QCOMPARE(e->getXAt(r), kept.at(r) * dt);
}

// A logger that comes back with another sensor list cannot go on filling the columns of
// its old sensors: the experiment recorded so far is kept, the run is not joined, and
// the next run starts afresh.
void TestMainWindowStops::otherSensorListEndsTheJoinedRun()
{
    writeSettings({}, 1);
    Window w;
    QuadrixData* d = w->mDrum->drumDataAt(0);
    ExpData* e = w->mDrum->dataAt(0);
    auto feed = [d](void (QuadrixData::*h)(unsigned char*, int), QByteArray f) {
        (d->*h)(reinterpret_cast<unsigned char*>(f.data()), f.size());
    };
    feed(&QuadrixData::handleSensID, LinkFrames::sensorIDFrame({2, 21}));
    feed(&QuadrixData::handleStatus, LinkFrames::statusFrame(16, 0x0003));
    live(d, 0, {0, 1, 2, 3});
    emit w->mDrum->drumAt(0)->loggerDisconnected(0);
    d->setLoggerRecognized(false);
    feed(&QuadrixData::handleSensID, LinkFrames::sensorIDFrame({2, 27}));
    feed(&QuadrixData::handleStatus, LinkFrames::statusFrame(16, 0x0003));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("logger 0 came back with another sensor list"));
    live(d, 0, {6, 7});
    QCOMPARE(e->getXSize(), 4);
    QVERIFY(e->finalData);
    live(d, 0, {0, 1});
    QCOMPARE(e->getXSize(), 2);
    QCOMPARE(e->getSens(1)->ID, 27);
}

QTEST_MAIN(TestMainWindowStops)
#include "tst_mainwindow_stops.moc"
