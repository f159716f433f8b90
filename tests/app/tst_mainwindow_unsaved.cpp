// Unsaved data and the questions that guard it, in the window offscreen: when the exit
// question comes, what Open asks before it replaces the combined experiment, and which
// unsaved marks Save clears. Runs are live samples handed to the window as the slots'
// logger data delivers them; file names go through the window's file-dialog seam and
// the saved files are read back by Python's XML parser.

#include "expdata.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "settingskeys.h"
#include "testsupport.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

QString fixture(const QString& name)
{
    return TestSupport::sourceDir() + "/tests/core/fixtures/" + name;
}

struct Window : WindowTest::TestWindow
{
    // The questions asked ("title|text") and the answers still to give: y(es), n(o), c(ancel).
    QStringList questions;
    QString answers;
    QTimer answerer;

    explicit Window(int numDefined)
    {
        auto s = ZantiSettings::openStore();
        s->clear();
        ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, numDefined);
        s->sync();
        open();
        // A question box runs its own event loop: the timer answers it from there.
        QObject::connect(&answerer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            questions << box->windowTitle() + "|" + box->text();
            const QChar a = answers.isEmpty() ? QChar('c') : answers.at(0);
            answers.remove(0, 1);
            box->button(a == 'y' ? QMessageBox::Yes : a == 'n' ? QMessageBox::No : QMessageBox::Cancel)->click();
        });
        answerer.start(10);
    }
    ~Window() { answerer.stop(); }

    // Live samples `from` .. `to` of slot `slot`: every sensor of its logger holds
    // 1.5 × the sample number, then the logger data reports the sample.
    void live(int slot, int from, int to)
    {
        QuadrixData* d = w->mDrum->drumDataAt(slot);
        for (int n = from; n <= to; ++n) {
            for (Sensor* s : d->getSensors()) {
                if (s)
                    s->lastValue = QVector<double>{1.5 * n};
            }
            emit d->onlineReceived(slot, short(n), {}, 0);
        }
        // The graphs and the combined experiment follow with the next live redraw.
        QTRY_VERIFY(!w->liveRedrawTimer || !w->liveRedrawTimer->isActive());
    }
    // Slot `slot`'s logger measures with its first sensor only.
    void keepOneSensor(int slot)
    {
        QuadrixData* d = w->mDrum->drumDataAt(slot);
        QVERIFY(measuring(slot) > 1);
        d->setActiveSensors({d->getSensors().first()});
        QCOMPARE(measuring(slot), 1);
    }
    // The sensors slot `slot`'s logger measures with: its experiment's columns.
    int measuring(int slot) const
    {
        int n = 0;
        for (const Sensor* s : w->mDrum->drumDataAt(slot)->getSensors())
            n += s && s->active;
        return n;
    }
    void exit()
    {
        answers += 'n';
        w->doExit();
    }
};

// An experiment file read by Python's XML parser: "numSamples numSensors v0 v1 ..." of
// its first column.
QString fileSummary(const QString& path)
{
    const QString script = "import sys, xml.etree.ElementTree as ET\n"
                           "root = ET.fromstring(open(sys.argv[1], 'rb').read().decode('utf-16-le'))\n"
                           "first = root.find('Sensor')\n"
                           "samples = first.find('Samples') if first is not None else []\n"
                           "values = [repr(float(v.get('v'))) for v in samples]\n"
                           "print(' '.join([root.get('numSamples'), root.get('numSensors')] + values))\n";
    QByteArray out, err;
    if (TestSupport::runPython(script, {path}, &out, &err) != 0)
        return QString::fromUtf8(err);
    return QString::fromUtf8(out).trimmed();
}

} // namespace

class TestMainWindowUnsaved : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowTest::quietEnglish(); }
    void exitQuestion_data();
    void exitQuestion();
    void openAsksFirst_data();
    void openAsksFirst();
    void saveClearsWhatItWrote();
    void yesSavesEveryLoggerWhole_data();
    void yesSavesEveryLoggerWhole();
};

void TestMainWindowUnsaved::exitQuestion_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asked");
    QTest::newRow("nothing since the start: no question") << "" << false;
    QTest::newRow("a logger run") << "run" << true;
    QTest::newRow("a simulated run") << "simulation" << true;
    QTest::newRow("a saved run, one sensor per logger: no question") << "sensors1,run,save" << false;
    QTest::newRow("a saved run: the loggers' other sensors were not written") << "run,save" << true;
    QTest::newRow("an x-marker on slot 0's graph after the save") << "run,save,marker0" << true;
    QTest::newRow("an x-marker on slot 1's graph after the save") << "run,save,marker1" << true;
    QTest::newRow("a slot not in use: no question") << "slot5" << false;
}

void TestMainWindowUnsaved::exitQuestion()
{
    QFETCH(QString, change);
    QFETCH(bool, asked);
    QTemporaryDir dir;
    Window w(2);
    for (const QString& step : change.split(',', Qt::SkipEmptyParts)) {
        if (step == "sensors1") {
            for (int slot : {0, 1})
                STOP_IF_FAILED(w.keepOneSensor(slot));
        } else if (step == "run") {
            STOP_IF_FAILED(w.live(0, 0, 3));
            STOP_IF_FAILED(w.live(1, 0, 3));
        } else if (step == "simulation") {
            w->simDataFirst({SENSOR_SIM_DISTANCE, SENSOR_SIM_SPEED, SENSOR_SIM_ENERGY});
            for (int k = 0; k < 3; ++k)
                w->simDataReceived(0.04f * k, {10, 0, 98});
        } else if (step == "save") {
            w.saveName = dir.filePath("run.xml");
            QVERIFY(w->doSave());
        } else if (step.startsWith("marker")) {
            const int slot = step.right(1).toInt();
            ExpData* d = w->mDrum->dataAt(slot);
            w->mDrum->plotAt(slot)->newMarker(0, -1, d->getXAt(1), d->getYAt(0, 1));
        } else if (step == "slot5") {
            ExpData* d = w->mDrum->dataAt(5);
            d->setDataNew(1, {0, 1}, 1);
            d->addSensorData(0, SENSOR_LIGHT, {3, 4}, -1);
            QVERIFY(d->isNeedSave());
        }
    }
    QVERIFY(w.questions.isEmpty());
    w.exit();
    QCOMPARE(w.questions.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(w.questions.first(),
                 QString("Changes not saved|Do you want to save experiment and annotations before leaving?"));
    QCOMPARE(w.exits, QVector<int>{0});
}

void TestMainWindowUnsaved::openAsksFirst_data()
{
    QTest::addColumn<bool>("run");           // a run of six samples before Open
    QTest::addColumn<bool>("openChosen");    // a file was chosen in the open dialog
    QTest::addColumn<QString>("answers");
    QTest::addColumn<bool>("saveChosen");    // a name was chosen in the save dialog
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("exitAsks");      // leaving afterwards asks
    QTest::newRow("nothing unsaved: opened without a question") << false << true << "" << true << 0 << true << false;
    QTest::newRow("no file chosen: no question") << true << false << "" << true << 0 << false << true;
    QTest::newRow("cancel keeps everything") << true << true << "c" << true << 1 << false << true;
    QTest::newRow("no opens the file and gives the run up") << true << true << "n" << true << 1 << true << false;
    QTest::newRow("yes saves the run, then opens") << true << true << "y" << true << 1 << true << false;
    QTest::newRow("yes with the save dialog cancelled asks again")
        << true << true << "yc" << false << 2 << false << true;
}

void TestMainWindowUnsaved::openAsksFirst()
{
    QFETCH(bool, run);
    QFETCH(bool, openChosen);
    QFETCH(QString, answers);
    QFETCH(bool, saveChosen);
    QFETCH(int, asked);
    QFETCH(bool, opened);
    QFETCH(bool, exitAsks);
    QTemporaryDir dir;
    Window w(2);
    if (run)
        STOP_IF_FAILED(w.live(0, 0, 5));
    ExpData* c = w->mDrum->dataC();
    const int columnsBefore = c->getNSens();

    w.openName = openChosen ? fixture("exp_utf8.xml") : QString();
    const QString saved = dir.filePath("before-open.xml");
    const QString savedLogger = dir.filePath("before-open-logger1.xml");
    if (saveChosen)
        w.saveNames = QStringList{saved, savedLogger};
    w.answers = answers;
    w->doRead();
    QCOMPARE(w.questions.size(), asked);
    const QString question("Changes not saved|Do you want to save experiment and annotations before opening another file?");
    for (const QString& q : w.questions)
        QCOMPARE(q, question);
    QCOMPARE(w->isOnlyStaticClassMode, opened);
    // The file's experiment: two columns, the first 1.25, 2.5, 3.75.
    QCOMPARE(c->getNSens(), opened ? 2 : columnsBefore);
    if (opened)
        QCOMPARE(c->getYNoConvAt(0, 2), 3.75);
    const bool savedRun = answers.startsWith('y') && saveChosen;
    QCOMPARE(QFileInfo::exists(saved), savedRun);
    if (savedRun) {
        // The run as the combined view showed it: slot 0's six samples, slot 1's empty
        // column, the mean.
        QCOMPARE(fileSummary(saved), QString("6 3 0.0 1.5 3.0 4.5 6.0 7.5"));
        // Then slot 0's run with every sensor.
        QCOMPARE(fileSummary(savedLogger),
                 QString("6 %1 0.0 1.5 3.0 4.5 6.0 7.5").arg(w.measuring(0)));
    }
    QCOMPARE(QFileInfo::exists(savedLogger), savedRun);

    w.questions.clear();
    w.exit();
    QCOMPARE(w.questions.size(), exitAsks ? 1 : 0);
}

// Save clears the marks of what it wrote: the combined experiment and the loggers it
// holds whole (one column each), but not a logger with more sensors than its column
// there, nor a logger's samples that came after an opened file took the combined view.
// Those samples stay out of the opened experiment.
void TestMainWindowUnsaved::saveClearsWhatItWrote()
{
    QTemporaryDir dir;
    Window w(2);
    ExpData* c = w->mDrum->dataC();
    ExpData* slot0 = w->mDrum->dataAt(0);
    ExpData* slot1 = w->mDrum->dataAt(1);
    STOP_IF_FAILED(w.keepOneSensor(1));
    STOP_IF_FAILED(w.live(0, 0, 3));
    STOP_IF_FAILED(w.live(1, 0, 3));
    QVERIFY(c->isNeedSave() && slot0->isNeedSave() && slot1->isNeedSave());
    w.saveName = dir.filePath("both.xml");
    QVERIFY(w->doSave());
    QVERIFY(!c->isNeedSave() && slot0->isNeedSave() && !slot1->isNeedSave());

    // An opened file in the combined view while slot 0's run goes on. Open asks for
    // slot 0's other sensors; No gives them up.
    w.openName = fixture("exp_utf8.xml");
    w.answers = "n";
    w->doRead();
    QCOMPARE(w.questions.size(), 1);
    QVERIFY(!slot0->isNeedSave());
    QVERIFY(w->isOnlyStaticClassMode);
    STOP_IF_FAILED(w.live(0, 4, 6));
    QCOMPARE(slot0->getXSize(), 7);
    QCOMPARE(c->getXSize(), 3);
    QCOMPARE(c->getNSens(), 2);
    QCOMPARE(c->getYSize(0), 3);
    QCOMPARE(c->getYNoConvAt(0, 2), 3.75);
    QVERIFY(slot0->isNeedSave());

    w.saveName = dir.filePath("opened.xml");
    QVERIFY(w->doSave());
    QCOMPARE(fileSummary(w.saveName), QString("3 2 1.25 2.5 3.75"));
    QVERIFY(!c->isNeedSave());
    QVERIFY(slot0->isNeedSave());
    QVERIFY(!slot1->isNeedSave());

    // A run the logger starts by itself ends class-only mode, as Run does.
    STOP_IF_FAILED(w.live(1, 0, 2));
    QVERIFY(!w->isOnlyStaticClassMode);
    QVERIFY(w->layoutList->isEnabled());

    w.questions.clear();
    w.exit();
    QCOMPARE(w.questions.size(), 1);
    QCOMPARE(w.exits, QVector<int>{0});
}

// Yes to the exit question saves the combined experiment, which holds one column of
// each logger, and then each logger's experiment with all its sensors. A logger's save
// that is cancelled asks the question again.
void TestMainWindowUnsaved::yesSavesEveryLoggerWhole_data()
{
    QTest::addColumn<int>("names"); // file names chosen before the dialogs are cancelled
    QTest::addColumn<int>("asked");
    QTest::newRow("every save chosen") << 3 << 1;
    QTest::newRow("the second logger's save cancelled: asked again") << 2 << 2;
}

void TestMainWindowUnsaved::yesSavesEveryLoggerWhole()
{
    QFETCH(int, names);
    QFETCH(int, asked);
    QTemporaryDir dir;
    Window w(2);
    STOP_IF_FAILED(w.live(0, 0, 3));
    STOP_IF_FAILED(w.live(1, 0, 4));
    const QStringList files{dir.filePath("class.xml"), dir.filePath("logger1.xml"), dir.filePath("logger2.xml")};
    w.saveNames = files.mid(0, names);
    w.saveNames << QString();
    w.answers = "y";
    w.exit();
    QCOMPARE(w.questions.size(), asked);
    QCOMPARE(w.exits, QVector<int>{0});
    QCOMPARE(w.asked.value(0), QString("Save experiment data"));
    for (int slot : {0, 1})
        QVERIFY2(w.asked.value(1 + slot).startsWith(QString("Save experiment data: every sensor of logger %1 (")
                                                         .arg(slot + 1)),
                 qPrintable(w.asked.join(" / ")));
    // The combined file: slot 0's column (to sample 3), slot 1's and the mean.
    QCOMPARE(fileSummary(files[0]), QString("5 3 0.0 1.5 3.0 4.5"));
    const int sensors0 = w.measuring(0);
    QVERIFY(sensors0 > 1);
    QCOMPARE(fileSummary(files[1]), QString("4 %1 0.0 1.5 3.0 4.5").arg(sensors0));
    QCOMPARE(QFileInfo::exists(files[2]), names == 3);
    if (names == 3)
        QCOMPARE(fileSummary(files[2]),
                 QString("5 %1 0.0 1.5 3.0 4.5 6.0").arg(w.measuring(1)));
}

QTEST_MAIN(TestMainWindowUnsaved)
#include "tst_mainwindow_unsaved.moc"
