// The window's analysis commands, offscreen: each entry of the functions list and the
// crop command, on the active logger's graph and on the combined graph when no logger
// is active, with too few samples and during a run; and the graph tool modes that
// exclude one another.

#include "common.h"
#include "expdata.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "myplotmarker.h"
#include "plot.h"
#include "quadrixtypes.h"
#include "readwrite.h"
#include "sensor.h"
#include "settingskeys.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

void writeSettings(int numDefined)
{
    auto s = ZantiSettings::openStore();
    // The store is emptied first, so nothing set by an earlier row reaches the next window.
    s->clear();
    ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, numDefined);
    ZantiSettings::write(*s, ZANTI_SIMULATIONS, false);
    s->sync();
}

// Samples 0.5 s apart: a temperature and a light.
void fill(ExpData* d, int samples)
{
    QVector<double> t, temp, light;
    for (int i = 0; i < samples; ++i) {
        t << i * 0.5;
        // The temperature bends and the light falls in a straight line: sample 4, at 2 s, has 21.6
        // and 288. A command that worked on the wrong column would therefore give a visibly
        // different result.
        temp << 20 + 0.1 * i * i;
        light << 300 - 3 * i;
    }
    // The time column and the number of sensors are set first; the two columns are then filled by
    // index.
    d->setDataNew(2, t, 0.5);
    d->addSensorData(0, SENSOR_AMB_TEMP, temp, -1);
    d->addSensorData(1, SENSOR_LIGHT, light, -1);
    d->finalData = true;
}

// Answers every message box that comes up while the window works.
struct BoxAnswerer
{
    QTimer timer;
    QStringList seen;
    explicit BoxAnswerer(QMessageBox::StandardButton button)
    {
        timer.setInterval(20);
        // The handler keeps a pointer to this object; the timer is a member and stops with it, so
        // no call can come after its end.
        QObject::connect(&timer, &QTimer::timeout, [this, button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen << box->windowTitle();
                // A box without the wanted button is rejected, since leaving it open would block
                // the command under test for good.
                if (QAbstractButton* b = box->button(button))
                    b->click();
                else
                    box->reject();
            }
        });
        timer.start();
    }
};

int count(const Plot* p, int type)
{
    int n = 0;
    for (const myPlotMarker* m : p->markers)
        n += m->type == type;
    return n;
}

int itemOf(QComboBox* list, int datum)
{
    // The lookup goes by the stored number, so the tests do not depend on the order of the list. A
    // missing entry gives -1, which callers can check before using it as an index.
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemData(i).toInt() == datum)
            return i;
    }
    return -1;
}

} // namespace

// The window runs here without loggers: experiments are filled by hand, the active graph is chosen
// by emitting its signal, and a run is imitated by setting a flag. Commands go through the same
// entry points as the user's, and a timer answers the boxes they open. The combined graph is the
// target as long as no slot is active, so the choice of the active slot has to come before the
// data and the markers.
class TestMainWindowAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowTest::quietEnglish(); }

    void commands_data();
    void commands();
    void toolModesExcludeEachOther();
    void fileWithRowsWithoutValue_data();
    void fileWithRowsWithoutValue();
};

void TestMainWindowAnalysis::commands_data()
{
    QTest::addColumn<QString>("command"); // a functions list datum's name, or "crop"
    QTest::addColumn<bool>("activeLogger");
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("acts");
    QTest::addColumn<QString>("box"); // title of the message box that comes up, if any

    struct Case
    {
        const char* command;
        // acts with 41 samples, with 2 samples, during a run
        bool full, few, running;
        const char* fewBox;
        const char* box;
    };
    // Seven commands on two targets in three situations make 42 rows. Two samples are too few for
    // a parabola, which is refused with a box; slope is refused without one. Smoothing is the one
    // command that a run blocks.
    const Case cases[] = {
        {"slope", true, false, true, "", ""},
        {"linear regression", true, true, true, "", ""},
        {"quadratic regression", true, false, true, "Regression", ""},
        {"smooth", true, true, false, "", ""},
        {"derivative", true, true, true, "", ""},
        {"integral", true, true, true, "", ""},
        {"crop", true, true, true, "Confirm crop", "Confirm crop"},
    };
    for (const Case& c : cases) {
        for (bool active : {true, false}) {
            const QString target = active ? QStringLiteral("active logger") : QStringLiteral("combined graph");
            QTest::newRow(qPrintable(QStringLiteral("%1 on the %2").arg(c.command, target)))
                << c.command << active << 41 << false << c.full << c.box;
            QTest::newRow(qPrintable(QStringLiteral("%1 on the %2, 2 samples").arg(c.command, target)))
                << c.command << active << 2 << false << c.few << c.fewBox;
            QTest::newRow(qPrintable(QStringLiteral("%1 on the %2 during a run").arg(c.command, target)))
                << c.command << active << 41 << true << c.running << c.box;
        }
    }
}

void TestMainWindowAnalysis::commands()
{
    QFETCH(QString, command);
    QFETCH(bool, activeLogger);
    QFETCH(int, samples);
    QFETCH(bool, run);
    QFETCH(bool, acts);
    QFETCH(QString, box);
    writeSettings(2);
    auto w = std::make_unique<MainWindow>();
    // Without this signal the active index stays at -1, which stands for the combined graph.
    if (activeLogger)
        emit w->mDrum->plotAt(1)->changedActivePlot(1);
    QCOMPARE(w->mDrum->getActiveIndex(), activeLogger ? 1 : -1);
    Plot* plot = w->mDrum->getActivePlot();
    ExpData* data = w->mDrum->getActiveData();
    QCOMPARE(plot, activeLogger ? w->mDrum->plotAt(1) : w->graph);
    // The other target, which no command may touch.
    Plot* other = activeLogger ? w->graph : w->mDrum->plotAt(1);
    ExpData* otherData = activeLogger ? w->mDrum->dataC() : w->mDrum->dataAt(1);
    fill(data, samples);
    // The other experiment has 41 samples in every row, so any change to it can be told from a
    // fixed number.
    fill(otherData, 41);
    w->updateAll();
    // The tools between markers get two x-markers on both graphs.
    for (Plot* p : {plot, other}) {
        ExpData* d = p->getData();
        // With 41 samples the markers sit at 2 s and 12 s, away from both ends; with two samples
        // they sit on the only points, 0 s and 0.5 s.
        const double x0 = d->getXAt(d->getXSize() > 2 ? 4 : 0);
        const double x1 = d->getXAt(d->getXSize() > 2 ? 24 : 1);
        p->newMarker(0, -1, x0, d->interpolateY(0, x0));
        p->newMarker(0, -1, x1, d->interpolateY(0, x1));
    }
    // Only the flag is set; no samples arrive, so the data stay put while the command sees a run.
    w->isRun = run;
    // The zoom tool is on beforehand, so that slope has a check mark to take away.
    w->zoomAct->setChecked(true);
    const int columns = data->getNSens();
    const int rows = data->getXSize();
    const QString name = data->getSens(0)->name;

    BoxAnswerer answerer(QMessageBox::Yes);
    if (command == QLatin1String("crop")) {
        w->cropAct->trigger();
    } else {
        const QMap<QString, int> datum{{"slope", REG_SLOPE},           {"linear regression", REG_LIN},
                                       {"quadratic regression", REG_QUAD}, {"smooth", REG_SMOOTH},
                                       {"derivative", REG_DERIVATIVE},   {"integral", REG_INTEGRAL}};
        const int item = itemOf(w->regression, datum.value(command));
        QVERIFY(item >= 0);
        w->doFunctions(item);
    }
    QCoreApplication::processEvents();
    QCOMPARE(answerer.seen.join(','), box);

    bool acted = false;
    if (command == QLatin1String("slope")) {
        acted = w->slopeMode && plot->isSlopeOn() && plot->getSlopeMarker();
        // The check marks change only when the tool comes on.
        QCOMPARE(w->zoomAct->isChecked(), !acted);
    } else if (command == QLatin1String("linear regression") || command == QLatin1String("quadratic regression")) {
        acted = count(plot, MARKER_REGRESSION) == 1;
    } else if (command == QLatin1String("integral")) {
        acted = count(plot, MARKER_INTEGRAL) == 1;
    } else if (command == QLatin1String("smooth")) {
        // Smoothing replaces the column in place and marks its name, while the derivative adds a
        // column; each is recognized by that trace.
        acted = data->getSens(0)->name == name + QStringLiteral(" (smooth)");
    } else if (command == QLatin1String("derivative")) {
        acted = data->getNSens() == columns + 1;
    } else if (command == QLatin1String("crop")) {
        acted = data->getXSize() < rows;
        if (acted)
            QVERIFY(plot->getCurveMarkers().isEmpty());
    }
    QCOMPARE(acted, acts);

    // The other graph and its experiment are as they were.
    QCOMPARE(other->getCurveMarkers().size(), 2);
    QCOMPARE(count(other, MARKER_REGRESSION) + count(other, MARKER_INTEGRAL), 0);
    QVERIFY(!other->getSlopeMarker());
    QCOMPARE(otherData->getXSize(), 41);
    QCOMPARE(otherData->getNSens(), 2);
    QVERIFY(!otherData->getSens(0)->name.endsWith(QLatin1String("(smooth)")));
    // The flag was set by hand with no run behind it, so it is taken back before the window is
    // destroyed.
    w->isRun = false;
}

void TestMainWindowAnalysis::toolModesExcludeEachOther()
{
    writeSettings(3);
    auto w = std::make_unique<MainWindow>();
    emit w->mDrum->plotAt(0)->changedActivePlot(0);
    fill(w->mDrum->dataAt(0), 41);
    w->updateAll();
    QAction* acts[] = {w->zoomAct, w->markerAct, w->annotateAct};
    auto modes = [&](Plot* p) {
        // The order is zoom, marker, annotate, slope; the first three match the order of acts, so
        // one index serves both.
        return QVector<bool>{p->isZoomOn(), p->isMarkerOn(), p->isAnnotateOn(), p->isSlopeOn()};
    };
    // From the second round on, the tool of the round before is still on, so each trigger also has
    // to switch that one off, on the slot's graph and on the combined one.
    for (int on = 0; on < 3; ++on) {
        acts[on]->trigger();
        for (int k = 0; k < 3; ++k)
            QCOMPARE(acts[k]->isChecked(), k == on);
        QVector<bool> want(4, false);
        want[on] = true;
        QCOMPARE(modes(w->mDrum->plotAt(0)), want);
        QCOMPARE(modes(w->graph), want);
        QVERIFY(!w->slopeMode);
    }
    // Slope: its own mode on the active graph; the three actions unchecked.
    w->doFunctions(itemOf(w->regression, REG_SLOPE));
    QVERIFY(w->slopeMode);
    for (QAction* a : acts)
        QVERIFY(!a->isChecked());
    QCOMPARE(modes(w->mDrum->plotAt(0)), (QVector<bool>{false, false, false, true}));
    // Marker mode switches the tangent off with its text.
    const int before = w->mDrum->plotAt(0)->markers.size();
    w->markerAct->trigger();
    QVERIFY(!w->slopeMode);
    QVERIFY(!w->mDrum->plotAt(0)->isSlopeOn());
    QVERIFY(!w->mDrum->plotAt(0)->getSlopeMarker());
    QCOMPARE(w->mDrum->plotAt(0)->markers.size(), before - 1);
    // A second "Slope" after a first one switches it off again.
    w->doFunctions(itemOf(w->regression, REG_SLOPE));
    w->doFunctions(itemOf(w->regression, REG_SLOPE));
    QVERIFY(!w->slopeMode);
    QVERIFY(!w->mDrum->plotAt(0)->getSlopeMarker());
}

void TestMainWindowAnalysis::fileWithRowsWithoutValue_data()
{
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("named on the command line (slot 0's graph)") << true;
    QTest::newRow("opened with Open (the combined graph)") << false;
}

// A combined file whose first column has rows without a value (its logger lost the
// frames at 0.1 and 0.5 s), on the line 20 + 10 t: with markers at 0 and 0.2 s the
// integral is 20 x 0.2 + 5 x 0.2^2 = 4.2, its mark sits at 21 (0.1 s, a row without a
// value) and the linear regression has the slope 10, whichever graph shows the file.
void TestMainWindowAnalysis::fileWithRowsWithoutValue()
{
    QFETCH(bool, commandLine);
    const double none = qQNaN();
    QTemporaryDir dir;
    const QString file = dir.filePath("class.xml");
    {
        ExpData saved;
        saved.setDataNew(2, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}, 0.1);
        saved.addSensorData(0, SENSOR_HUMIDITY, {20, none, 22, 23, 24, none, 26, 27}, -1);
        // The second column has a further gap at 0.3 s, where the first has a value, so gaps must
        // be kept per column and not per row.
        saved.addSensorData(1, SENSOR_HUMIDITY, {15, none, 17, none, 19, none, 21, 22}, -1);
        QString error;
        QVERIFY2(ReadWrite::write(file, "class", &saved, {}, {}, {}, "Line", &error), qPrintable(error));
    }
    writeSettings(1);
    auto w = std::make_unique<MainWindow>();
    if (commandLine) {
        w->setArgumentFile(file);
        QCOMPARE(w->argumentFile, file);
        // Reading the file does not by itself select the slot here; the signal makes its graph the
        // active one, which the commands work on.
        emit w->mDrum->plotAt(0)->changedActivePlot(0);
    } else {
        QVERIFY(w->doReadClass(file));
    }
    Plot* plot = w->mDrum->getActivePlot();
    QCOMPARE(plot, commandLine ? w->mDrum->plotAt(0) : w->graph);
    ExpData* data = plot->getData();
    QCOMPARE(data->getXSize(), 8);
    // The gap must still be a gap after writing and reading; a 0 in its place would spoil the
    // results below.
    QVERIFY(qIsNaN(data->getYNoConvAt(0, 1)));
    // Both markers lie on the line, at rows that have values, with the row without one between
    // them.
    plot->newMarker(0, -1, 0, 20);
    plot->newMarker(0, -1, 0.2, 22);

    BoxAnswerer answerer(QMessageBox::Ok);
    w->doFunctions(itemOf(w->regression, REG_INTEGRAL));
    w->doFunctions(itemOf(w->regression, REG_LIN));
    QCoreApplication::processEvents();
    // The two stay null when a command refuses, and the titles of the boxes seen then go into the
    // failure message.
    const myPlotMarker* area = nullptr;
    const myPlotMarker* line = nullptr;
    for (const myPlotMarker* m : plot->markers) {
        if (m->type == MARKER_INTEGRAL)
            area = m;
        if (m->type == MARKER_REGRESSION)
            line = m;
    }
    QVERIFY2(area && line, qPrintable(answerer.seen.join(", ")));
    // Bridging the gap gives (20 + 22) / 2 x 0.2 = 4.2; counting it as 0 would give 1 + 1.1 = 2.1.
    QVERIFY2(std::fabs(area->integral - 4.2) < 1e-9, qPrintable(QString::number(area->integral)));
    QVERIFY2(std::fabs(area->yValue() - 21) < 1e-9, qPrintable(QString::number(area->yValue())));
    // The points 0/20 and 0.2/22 alone fix the line: 2 / 0.2 = 10, starting at 20.
    QVERIFY2(std::fabs(line->b - 10) < 1e-9 && std::fabs(line->c - 20) < 1e-9,
             qPrintable(QString("slope %1, intercept %2").arg(line->b).arg(line->c)));
    // Any box at all would mean that a command complained about the gaps.
    QCOMPARE(answerer.seen, QStringList());
}

QTEST_MAIN(TestMainWindowAnalysis)
#include "tst_mainwindow_analysis.moc"
