// The simulations inside the main window, offscreen: a run fills slot 0's
// experiment at the right times and the combined experiment that Save writes; a new
// run drops the previous markers; unsaved data is offered for saving before a run
// replaces it, and Yes saves the first logger's whole experiment; "None" ends the run,
// and the exit takes the web views down. Saved files are read by Python's XML parser.

#include "common.h"
#include "expdata.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "sensor.h"
#include "settingskeys.h"
#include "simulations.h"
#include "simulsetup.h"
#include "simwebview.h"
#include "testsupport.h"
#include "ui_simulsetup.h"
#include "windowtest.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

struct Window : WindowTest::TestWindow
{
    Window()
    {
        auto s = ZantiSettings::openStore();
        s->clear();
        ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, 1);
        ZantiSettings::write(*s, ZANTI_SIMULATIONS, true);
        s->sync();
        open();
    }
    void choose(int entry) { w->simMenu->actions().at(entry)->trigger(); }
    void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            w->simScene->doTimer();
    }
};

// Answers the next question box with `button` and records its title.
void answerNextQuestion(QMessageBox::StandardButton button, QString* title)
{
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        *title = box->windowTitle();
        box->button(button)->click();
    });
}

// An experiment file read by Python's XML parser: "numSamples numSensors", the
// sensor IDs, the kinds of the graph's markers, and the values of the first column,
// one field a line.
QStringList fileSummary(const QString& path)
{
    const QString script = "import sys, xml.etree.ElementTree as ET\n"
                           "root = ET.fromstring(open(sys.argv[1], 'rb').read().decode('utf-16-le'))\n"
                           "print(root.get('numSamples'), root.get('numSensors'))\n"
                           "print(','.join(s.get('SensorID') for s in root.findall('Sensor')))\n"
                           "print(','.join(m.get('typeName') for m in root.iter('LineMarker')))\n"
                           "first = root.find('Sensor')\n"
                           "print(' '.join(v.get('v') for v in first.find('Samples')) if first is not None else '')\n";
    QByteArray out, err;
    if (TestSupport::runPython(script, {path}, &out, &err) != 0)
        return {QString::fromUtf8(err)};
    return QString::fromUtf8(out).trimmed().split('\n');
}

// An x-marker pair on slot 0's graph at samples 2 and 6 of its first column.
void markTwoSamples(MainWindow* w)
{
    ExpData* d = w->data;
    Plot* p = w->mDrum->plotAt(0);
    p->newMarker(0, -1, d->getXAt(2), d->getYAt(0, 2));
    p->newMarker(0, -1, d->getXAt(6), d->getYAt(0, 6));
}

} // namespace

class TestMainWindowSimulations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        WindowTest::quietEnglish();
        QVERIFY(QDir::setCurrent(TestSupport::sourceDir()));
    }
    void runFillsSlotZeroAtTheRightTimes();
    void unsavedDataIsOfferedBeforeARun_data();
    void unsavedDataIsOfferedBeforeARun();
    void freeFallSaveWritesTheSamples();
    void newRunDropsThePreviousMarkers();
    void questionSavesTheFirstLoggersExperiment();
    void noneEndsTheRun();
    void webSimulationAndExit();
};

void TestMainWindowSimulations::runFillsSlotZeroAtTheRightTimes()
{
    Window w;
    QVERIFY(w->simSetup);
    QCOMPARE(w->simScene->objectName(), QString("simulations scene"));
    w.choose(3); // Pendulum
    QCOMPARE(w->simSetup->currentIndex(), 1);
    w->simSetup->ui->PNDstartButton->click();
    w.tick(26);
    ExpData* d = w->data;
    QCOMPARE(d->getNSens(), 2);
    QCOMPARE(d->getSens(0)->ID, 203);
    QCOMPARE(d->getSens(1)->ID, 201);
    QCOMPARE(d->dt, 0.04);
    QCOMPARE(d->getXSize(), 26);
    for (int n = 0; n < 26; ++n)
        QVERIFY2(std::fabs(d->getXAt(n) - 0.04 * n) < 1e-6, qPrintable(QString("time of sample %1").arg(n)));
    // 30 degrees, damped once by the panel's 10 % a second
    QVERIFY(std::fabs(d->getYNoConvAt(0, 0) - 30 * std::pow(0.9, 0.02)) < 1e-5);
    QCOMPARE(d->getYNoConvAt(0, 25), w->simScene->pendulum->Phi);
    QCOMPARE(d->getYNoConvAt(1, 25), w->simScene->pendulum->speed);

    // Free fall next: a new experiment of its own three sensors.
    w.choose(2);
    QString title;
    answerNextQuestion(QMessageBox::No, &title);
    w->simSetup->ui->FFStartButton->click();
    QCOMPARE(title, QString("Changes not saved"));
    w.tick(3);
    QCOMPARE(d->getNSens(), 3);
    QCOMPARE(d->getXSize(), 3);
    QCOMPARE(d->getYNoConvAt(0, 0), 10.0);
    QCOMPARE(d->getXAt(2), double(0.08f));
}

void TestMainWindowSimulations::unsavedDataIsOfferedBeforeARun_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("runs");
    QTest::newRow("cancel keeps the experiment and starts nothing") << int(QMessageBox::Cancel) << false;
    QTest::newRow("no replaces the experiment") << int(QMessageBox::No) << true;
}

void TestMainWindowSimulations::unsavedDataIsOfferedBeforeARun()
{
    QFETCH(int, answer);
    QFETCH(bool, runs);
    Window w;
    w.choose(2);
    w->simSetup->ui->FFStartButton->click();
    w.tick(5);
    QVERIFY(w->data->isNeedSave());
    w->simSetup->ui->FFrestartButton->click();

    QString title;
    answerNextQuestion(QMessageBox::StandardButton(answer), &title);
    w->simSetup->ui->FFStartButton->click();
    QCOMPARE(title, QString("Changes not saved"));
    QCOMPARE(w->simScene->running, runs);
    QCOMPARE(w->simSetup->running(), runs);
    w.tick(2);
    QCOMPARE(w->data->getXSize(), runs ? 2 : 5);

    // Nothing unsaved: no question.
    w->data->setNeedSave(false);
    w->simSetup->ui->FFrestartButton->click();
    title.clear();
    answerNextQuestion(QMessageBox::Cancel, &title);
    w->simSetup->ui->FFStartButton->click();
    QVERIFY(title.isEmpty());
    QVERIFY(w->simScene->running);
    QTest::qWait(10);
}

// Save during a free-fall run writes the samples as if a logger had sent them: with one
// logger in use, its graph shows the run, and Save writes slot 0's experiment whole
// (height, speed, energy).
void TestMainWindowSimulations::freeFallSaveWritesTheSamples()
{
    QTemporaryDir dir;
    Window w;
    w.choose(2);
    w->simSetup->ui->FFStartButton->click();
    w.tick(26);
    w.saveName = dir.filePath("fall.xml");
    QVERIFY(w->doSave());
    const QStringList f = fileSummary(w.saveName);
    QCOMPARE(f.value(0), QString("26 3"));
    QCOMPARE(f.value(1), QString("200,201,202"));
    const QStringList heights = f.value(3).split(' ');
    QCOMPARE(heights.size(), 26);
    // From rest at 10 m on Earth, 0.04 s apart: 10 - 9.8 t² / 2 (the ball lands at 1.43 s).
    for (int k = 0; k < 26; ++k) {
        const double t = 0.04 * k;
        QVERIFY2(std::fabs(heights.at(k).toDouble() - (10 - 4.9 * t * t)) < 0.01, qPrintable(heights.at(k)));
    }
    // Nothing is left unsaved: the combined experiment is the height and its mean.
    QVERIFY(!w->data->isNeedSave());
    QVERIFY(!w->mDrum->dataC()->isNeedSave());
}

// A new simulated run starts without the markers and the regression of the run before,
// as a logger's new run does.
void TestMainWindowSimulations::newRunDropsThePreviousMarkers()
{
    Window w;
    w.choose(2);
    w->simSetup->ui->FFStartButton->click();
    w.tick(10);
    Plot* p = w->mDrum->plotAt(0);
    markTwoSamples(w.w.get());
    p->doRegression(1);
    QCOMPARE(p->markers.size(), 6); // two x-markers, the line, and their three texts
    w->simSetup->ui->FFrestartButton->click();
    QString title;
    answerNextQuestion(QMessageBox::No, &title);
    w->simSetup->ui->FFStartButton->click();
    QCOMPARE(title, QString("Changes not saved"));
    QVERIFY(p->markers.isEmpty());
    QVERIFY(p->getCurveMarkers().isEmpty());
    w.tick(3);
    QCOMPARE(w->data->getXSize(), 3);
}

// Yes to the question before a run saves what the question names: the first logger's
// whole experiment, every column, with its markers.
void TestMainWindowSimulations::questionSavesTheFirstLoggersExperiment()
{
    QTemporaryDir dir;
    Window w;
    w.choose(2);
    w->simSetup->ui->FFStartButton->click();
    w.tick(10);
    markTwoSamples(w.w.get());

    w.choose(3); // Pendulum
    w.saveName = dir.filePath("first logger.xml");
    QString title;
    answerNextQuestion(QMessageBox::Yes, &title);
    w->simSetup->ui->PNDstartButton->click();
    QCOMPARE(title, QString("Changes not saved"));
    const QStringList f = fileSummary(w.saveName);
    QCOMPARE(f.value(0), QString("10 3"));
    QCOMPARE(f.value(1), QString("200,201,202"));
    QCOMPARE(f.value(2).split(',').count("marker"), 2);
    QCOMPARE(f.value(2).split(',').count("floating text"), 2);
    QVERIFY(std::fabs(f.value(3).split(' ').value(6).toDouble() - (10 - 4.9 * 0.24 * 0.24)) < 0.01);
    // The run goes on with the pendulum, and nothing of it is saved yet.
    QVERIFY(w->simScene->running);
    w.tick(2);
    QCOMPARE(w->data->getNSens(), 2);
    QVERIFY(w->data->isNeedSave());
}

void TestMainWindowSimulations::noneEndsTheRun()
{
    Window w;
    w.choose(2);
    w->simSetup->ui->FFStartButton->click();
    w.tick(4);
    w.choose(0);
    QVERIFY(!w->simScene->running);
    QVERIFY(!w->simSetup->running());
    QVERIFY(!w->simW->isVisibleTo(w.w.get()));
    w.tick(3);
    QCOMPARE(w->data->getXSize(), 4);
    QVERIFY(w->data->finalData);
}

void TestMainWindowSimulations::webSimulationAndExit()
{
    Window w;
    w.choose(2);
    w->simSetup->ui->FFStartButton->click();
    w.choose(6); // Molecular View of a Liquid: the run goes on behind it
    auto* view = qobject_cast<simWebView*>(w->simV->widget(4));
    QVERIFY(view && view->isPageCreated);
    QCOMPARE(view->indexOfPage, 2);
    QVERIFY(!w->graphW->isVisibleTo(w.w.get()));
    w.tick(2);
    QCOMPARE(w->data->getXSize(), 2);

    QPointer<QWebEnginePage> page = view->page();
    w->data->setNeedSave(false);
    w->mDrum->dataC()->setNeedSave(false);
    w->doExit();
    QCOMPARE(w.exits, QVector<int>{0});
    QVERIFY(page.isNull());
    QCOMPARE(w->simV->count(), 3);
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestMainWindowSimulations t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainwindow_simulations.moc"
