// Unsaved data and the questions that guard it, in the window offscreen: when the exit
// question comes, what Open asks before it replaces the combined experiment, and which
// unsaved marks Save clears. Runs are live samples handed to the window as the slots'
// logger data delivers them; file names go through the window's file-dialog seam and
// the saved files are read back by Python's XML parser.

#include "bubbleedit.h"
#include "expdata.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "scalemanager.h"
#include "settingskeys.h"
#include "simulations.h"
#include "simulsetup.h"
#include "testsupport.h"
#include "ui_simulsetup.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <qwt_text_label.h>

#include <memory>

namespace {

QString fixture(const QString& name)
{
    return TestSupport::sourceDir() + "/tests/core/fixtures/" + name;
}

struct Window : WindowTest::TestWindow
{
    // The questions asked ("title|text"), the buttons each showed, and the answers still
    // to give: y(es), n(o), c(ancel), e (the Escape key), x (the box's own close button).
    QStringList questions;
    QStringList buttonsShown;
    QString answers;
    // The text typed into the annotation editor when it opens.
    QString annotation = QStringLiteral("Balloon");
    QTimer answerer;

    // A window of `numDefined` slots without loggers, with the simulations when asked.
    explicit Window(int numDefined, bool simulations = false)
    {
        auto s = ZantiSettings::openStore();
        s->clear();
        ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, numDefined);
        ZantiSettings::write(*s, ZANTI_SIMULATIONS, simulations);
        s->sync();
        begin();
    }
    // A window of the emulated loggers started.
    explicit Window(const WindowTest::EmulatedLoggers&) { begin(); }
    ~Window() { answerer.stop(); }

    void begin()
    {
        open();
        // The save dialog's file type follows the chosen name: ".csv" is the export.
        MainWindow::setFileDialogs(
            [this](const QString& caption, const QString&, const QString&) {
                asked << caption;
                return openName;
            },
            [this](const QString& caption, const QString&, const QString&, QString* filter, bool) {
                asked << caption;
                ++saveDialogs;
                const QString name = saveNames.isEmpty() ? saveName : saveNames.takeFirst();
                if (filter)
                    *filter = name.endsWith(".csv") ? "Export to Excel (*.csv)" : "Zantiscope data files (*.xml)";
                return name;
            });
        // A question box runs its own event loop: the timer answers it from there.
        QObject::connect(&answerer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* editor = qobject_cast<BubbleEdit*>(modal)) {
                editor->findChild<QTextEdit*>("textEdit")->setPlainText(annotation);
                editor->accept();
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            questions << box->windowTitle() + "|" + box->text();
            QStringList shown;
            for (QAbstractButton* b : box->buttons()) {
                if (b->isVisibleTo(box))
                    shown << b->text().remove('&');
            }
            shown.sort();
            buttonsShown << shown.join(',');
            const QChar a = answers.isEmpty() ? QChar('c') : answers.at(0);
            answers.remove(0, 1);
            if (a == 'e')
                QTest::keyClick(box, Qt::Key_Escape);
            else if (a == 'x')
                box->close();
            else
                box->button(a == 'y' ? QMessageBox::Yes : a == 'n' ? QMessageBox::No : QMessageBox::Cancel)->click();
        });
        answerer.start(10);
    }
    // The window on the screen, large enough for graphs that take clicks.
    void show()
    {
        w->resize(1400, 900);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // A click of the graph `p` at sample `k` of column `column` of its experiment, in the
    // tool mode the window is in.
    void clickSample(Plot* p, int column, int k)
    {
        // The graphs show the samples that arrived once the live redraw has run.
        QTRY_VERIFY(!w->liveRedrawTimer || !w->liveRedrawTimer->isActive());
        STOP_IF_FAILED(waitLaidOut(p));
        p->replot();
        const ExpData* d = p->getData();
        QVERIFY(k < d->getXSize());
        const QwtScaleMap xMap = p->canvasMap(QwtPlot::xBottom);
        QwtScaleMap yMap = p->canvasMap(QwtPlot::yLeft);
        p->scaler->fixScaleY(&yMap, column);
        const QPoint at(qRound(xMap.transform(d->getXAt(k))), qRound(yMap.transform(d->getYAt(column, k))));
        QVERIFY(p->canvas()->rect().contains(at));
        QTest::mouseClick(p->canvas(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // The graph `p` laid out in the window, with room for clicks.
    static void waitLaidOut(Plot* p)
    {
        QTRY_VERIFY(p->canvas()->width() > 200 && p->canvas()->height() > 100);
    }
    // Two x-markers set with the marker tool on the graph `p`, at the third sample and
    // the third from the end, far apart so that the second click misses the first readout.
    void setTwoMarkers(Plot* p)
    {
        const int before = p->markers.size();
        w->markerAct->trigger();
        STOP_IF_FAILED(clickSample(p, 0, 2));
        STOP_IF_FAILED(clickSample(p, 0, p->getData()->getXSize() - 3));
        w->markerAct->trigger();
        // Each x-marker with its readout.
        QCOMPARE(p->markers.size(), before + 4);
    }
    // An annotation holding `text` at a free spot of the graph `p`, set with the
    // annotation tool.
    void annotate(Plot* p, const QString& text)
    {
        const int before = p->markers.size();
        w->annotateAct->trigger();
        annotation = text;
        STOP_IF_FAILED(waitLaidOut(p));
        const QRect canvas = p->canvas()->rect();
        QTest::mouseClick(p->canvas(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(canvas.width() - 80, canvas.height() - 40));
        w->annotateAct->trigger();
        QCOMPARE(p->markers.size(), before + 1);
        QCOMPARE(p->markers.last()->label().text(), text);
    }
    // The combined graph in sight ("Combined view").
    void showCombined()
    {
        w->layoutList->setCurrentIndex(LAYOUT_MULTI_TOGETHER);
        QVERIFY(w->graph->isVisibleTo(w.get()));
    }
    // Where the bar markers of a file opened into the combined view are kept.
    Plot* combinedBars() const { return w->findChild<Plot*>("combined bar markers"); }
    void openFile(const QString& path)
    {
        openName = path;
        w->openAct->trigger();
        QVERIFY(w->isOnlyStaticClassMode);
    }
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

// An experiment file read by Python's XML parser, one field a line: "numSamples
// numSensors SensorIDs", then the line graph's and the bar graph's markers as
// "typeName:X:Text" (the text's lines joined by "|") joined by ";".
QStringList markerSummary(const QString& path)
{
    const QString script = "import sys, xml.etree.ElementTree as ET\n"
                           "root = ET.fromstring(open(sys.argv[1], 'rb').read().decode('utf-16-le'))\n"
                           "ids = ','.join(s.get('SensorID') for s in root.findall('Sensor'))\n"
                           "print(root.get('numSamples'), root.get('numSensors'), ids)\n"
                           "for name in ('LineMarker', 'BarMarker'):\n"
                           "    fields = lambda m: [m.get('typeName'), m.get('X'), m.get('Text').replace('\\n', '|')]\n"
                           "    print(';'.join(':'.join(fields(m)) for m in root.iter(name)))\n";
    QByteArray out, err;
    if (TestSupport::runPython(script, {path}, &out, &err) != 0)
        return {QString::fromUtf8(err)};
    return QString::fromUtf8(out).split('\n').mid(0, 3);
}

// A lesson saved earlier: three temperatures from 31.6 °C, an x-marker with its readout
// at the second, a balloon with a photo, and a note on the bar graph.
QString writeLessonFile(const QTemporaryDir& dir)
{
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::red);
    const QString png = QString::fromLatin1(WindowTest::imageBytes(photo, "PNG").toBase64());
    return WindowTest::writeLessonFile(
        dir.filePath("lesson.xml"), "Lesson", "31.6 32.8 34.0",
        "<LineMarker typeName=\"marker\" iSens=\"0\" X=\"1\" Y=\"32.8\" xOffset=\"50\" yOffset=\"50\" Text=\"\" "
        "bubble=\"0\" image=\"0\" locked=\"0\"><markerTitle/></LineMarker>"
        "<LineMarker typeName=\"floating text\" iSens=\"0\" X=\"1.2\" Y=\"30\" xOffset=\"50\" yOffset=\"50\" "
        "Text=\"Amb. Temperature = 32.8 °C\" bubble=\"0\" image=\"0\" locked=\"0\">"
        "<markerTitle>Amb. Temperature = 32.8 °C</markerTitle></LineMarker>"
        "<LineMarker typeName=\"annotation\" iSens=\"0\" X=\"0.5\" Y=\"33\" xOffset=\"10\" yOffset=\"-75\" "
        "Text=\"Balloon photo\" bubble=\"1\" image=\"1\" isCompressed=\"0\" locked=\"0\">"
        "<markerTitle>Balloon photo</markerTitle>" + png + "</LineMarker>",
        "<BarMarker typeName=\"annotation\" iSens=\"0\" X=\"0\" Y=\"32\" Text=\"Bar note\" bubble=\"0\" "
        "image=\"0\" locked=\"0\"><markerTitle>Bar note</markerTitle></BarMarker>");
}

// The rows of a CSV file as Python's csv reader counts them, header included.
int csvRows(const QString& path)
{
    QByteArray out, err;
    if (TestSupport::runPython("import csv, sys\n"
                               "print(len(list(csv.reader(open(sys.argv[1], encoding='latin-1')))))\n",
                               {path}, &out, &err)
        != 0)
        return -1;
    return out.trimmed().toInt();
}

// Free fall chosen in the simulations menu and started from its panel.
void startFreeFall(Window& w)
{
    w->simMenu->actions().at(2)->trigger();
    w->simSetup->ui->FFStartButton->click();
}

void tick(Window& w, int n)
{
    for (int i = 0; i < n; ++i)
        w->simScene->doTimer();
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
    void saveClearsWhatItWrote_data();
    void saveClearsWhatItWrote();
    void yesSavesEveryLoggerWhole_data();
    void yesSavesEveryLoggerWhole();
    void oneSensorLoggersMarkersAreSaved();
    void newRunDropsMarkersOfOtherData_data();
    void newRunDropsMarkersOfOtherData();
    void simulationAsksForTheOpenedFile_data();
    void simulationAsksForTheOpenedFile();
    void escapeKeepsTheWork_data();
    void escapeKeepsTheWork();
    void barMarkersGoWithTheirExperiment_data();
    void barMarkersGoWithTheirExperiment();
    void exportIsNoSave_data();
    void exportIsNoSave();
    void saveWritesTheExperimentShown_data();
    void saveWritesTheExperimentShown();
    void runAndDownloadAskForTheOpenedFile_data();
    void runAndDownloadAskForTheOpenedFile();
    void ctrlSAsksForOtherWork_data();
    void ctrlSAsksForOtherWork();
    void noneBringsTheOpenedFileBack_data();
    void noneBringsTheOpenedFileBack();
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
// Those samples stay out of the opened experiment. A CSV export clears nothing.
void TestMainWindowUnsaved::saveClearsWhatItWrote_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("experiment file") << "xml";
    QTest::newRow("CSV export") << "csv";
}

void TestMainWindowUnsaved::saveClearsWhatItWrote()
{
    QFETCH(QString, suffix);
    const bool file = suffix == "xml";
    QTemporaryDir dir;
    Window w(2);
    ExpData* c = w->mDrum->dataC();
    ExpData* slot0 = w->mDrum->dataAt(0);
    ExpData* slot1 = w->mDrum->dataAt(1);
    STOP_IF_FAILED(w.keepOneSensor(1));
    STOP_IF_FAILED(w.live(0, 0, 3));
    STOP_IF_FAILED(w.live(1, 0, 3));
    QVERIFY(c->isNeedSave() && slot0->isNeedSave() && slot1->isNeedSave());
    w.saveName = dir.filePath("both." + suffix);
    QCOMPARE(w->doSave(), file);
    QCOMPARE(c->isNeedSave(), !file);
    QVERIFY(slot0->isNeedSave());
    QCOMPARE(slot1->isNeedSave(), !file);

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
    // An x-marker added to the opened file.
    QVERIFY(!c->isNeedSave());
    w->graph->newMarker(0, -1, c->getXAt(1), c->getYAt(0, 1));
    QVERIFY(c->isNeedSave());

    w.saveName = dir.filePath("opened." + suffix);
    QCOMPARE(w->doSave(), file);
    if (file)
        QCOMPARE(fileSummary(w.saveName), QString("3 2 1.25 2.5 3.75"));
    else
        QCOMPARE(csvRows(w.saveName), 4);
    QCOMPARE(c->isNeedSave(), !file);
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
    QCOMPARE(w.asked.value(0), QString("Save experiment data: the class, one sensor of each logger and their average"));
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

// A logger with one sensor: its experiment is its column in the combined file, but the
// x-markers set on its own graph are not in that file. Save in the combined view leaves
// the logger unsaved; Save with the logger's graph in sight writes it whole, markers and
// all, and leaving then asks nothing.
void TestMainWindowUnsaved::oneSensorLoggersMarkersAreSaved()
{
    QTemporaryDir dir;
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start({{"--exec", "mask 1", "--exec", "runsamples 20"}}));
    Window w(loggers);
    STOP_IF_FAILED(loggers.connect(w));
    STOP_IF_FAILED(loggers.runToEnd(w, 20));
    ExpData* d = w->data;
    QCOMPARE(d->getNSens(), 1);
    STOP_IF_FAILED(w.show());
    Plot* own = w->mDrum->plotAt(0);
    STOP_IF_FAILED(w.setTwoMarkers(own));
    const double xShown[2] = {own->markers.at(0)->xValue(), own->markers.at(2)->xValue()};

    const QString combined = dir.filePath("combined.xml");
    STOP_IF_FAILED(w.showCombined());
    w.saveName = combined;
    w->saveAct->trigger();
    QVERIFY(QFileInfo::exists(combined));
    QCOMPARE(markerSummary(combined).value(1), QString());
    QVERIFY(d->isNeedSave());

    const QString logger = dir.filePath("logger.xml");
    w->layoutList->setCurrentIndex(LAYOUT_MULTI_WINDOWS);
    w.saveName = logger;
    w->saveAct->trigger();
    QVERIFY2(w.asked.value(1).startsWith("Save experiment data: every sensor of logger 1 ("), qPrintable(w.asked.join('/')));
    w->doExit();
    QCOMPARE(w.questions.size(), 0);
    QCOMPARE(w.exits, QVector<int>{0});
    const QStringList f = markerSummary(logger);
    QCOMPARE(f.value(0), QString("20 1 2"));
    // The two x-markers where the graph showed them, each with its readout.
    const QStringList markers = f.value(1).split(';');
    QVERIFY2(markers.size() == 4, qPrintable(f.value(1)));
    for (int k : {0, 2}) {
        const QStringList m = markers.at(k).split(':');
        QCOMPARE(m.value(0), QString("marker"));
        QCOMPARE(m.value(1).toDouble(), xShown[k / 2]);
        QCOMPARE(markers.at(k + 1).section(':', 0, 0), QString("floating text"));
        QVERIFY2(markers.at(k + 1).section(':', 2).startsWith("pH = "), qPrintable(markers.at(k + 1)));
    }
}

// A new run, of a logger or of the simulation, starts without the markers of the data
// the combined view showed before: neither an opened file's (readouts, a balloon photo,
// the bar graph's note) nor those set on the combined graph for the previous run.
void TestMainWindowUnsaved::newRunDropsMarkersOfOtherData_data()
{
    QTest::addColumn<bool>("logger");  // else the free-fall simulation
    QTest::addColumn<bool>("opened");  // else markers set on the combined graph after a run
    QTest::newRow("logger run after Open") << true << true;
    QTest::newRow("logger run after markers on the combined graph") << true << false;
    QTest::newRow("simulated run after Open") << false << true;
    QTest::newRow("simulated run after markers on the combined graph") << false << false;
}

void TestMainWindowUnsaved::newRunDropsMarkersOfOtherData()
{
    QFETCH(bool, logger);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    const QString lesson = writeLessonFile(dir);
    WindowTest::EmulatedLoggers loggers;
    std::unique_ptr<Window> made;
    if (logger) {
        STOP_IF_FAILED(loggers.start({{"--exec", "runsamples 20"}}));
        made = std::make_unique<Window>(loggers);
        STOP_IF_FAILED(loggers.connect(*made));
    } else {
        made = std::make_unique<Window>(1, true);
    }
    Window& w = *made;
    STOP_IF_FAILED(w.show());
    Plot* combined = w->graph;
    Plot* bar0 = w->mDrum->barAt(0);
    int samples = 20;
    if (opened) {
        STOP_IF_FAILED(w.openFile(lesson));
        QCOMPARE(combined->markers.size(), 3);
        QCOMPARE(w.combinedBars()->markers.size(), 1);
    } else {
        if (logger) {
            STOP_IF_FAILED(loggers.runToEnd(w, samples));
            // The next run is told apart by its length.
            samples = 30;
            QVERIFY(loggers.at(0).command("runsamples 30"));
        } else {
            startFreeFall(w);
            tick(w, 20);
            w->simSetup->ui->FFrestartButton->click();
            // The new run replaces the first logger's experiment and the combined graph's markers.
            w.answers = "n";
        }
        STOP_IF_FAILED(w.showCombined());
        STOP_IF_FAILED(w.setTwoMarkers(combined));
    }
    if (logger) {
        const int from = loggers.at(0).lineCount();
        w->runAct->trigger();
        // Before the first sample: the combined view shows the loggers' data again, and
        // nothing of the opened file.
        if (opened) {
            QVERIFY(!w->isOnlyStaticClassMode);
            QVERIFY(combined->markers.isEmpty());
            QVERIFY(w.combinedBars()->markers.isEmpty());
            // The logger has no samples yet; the file had three.
            QCOMPARE(w->mDrum->dataC()->getXSize(), 0);
        }
        QVERIFY(loggers.at(0).waitForLine("EV run-end", 20000, from));
        QTRY_COMPARE(w->data->getXSize(), samples);
    } else {
        w->simSetup->ui->FFStartButton->click();
        QVERIFY(w->simScene->running);
        if (!opened)
            QCOMPARE(w.questions.value(0).section('\n', 0, 0),
                     QString("Changes not saved|The simulation replaces the experiment of the first logger and the "
                             "one in the combined view."));
        tick(w, samples);
    }
    QVERIFY(!w->isOnlyStaticClassMode);
    QVERIFY(combined->markers.isEmpty());
    QVERIFY(bar0->markers.isEmpty());

    const QString saved = dir.filePath("new run.xml");
    STOP_IF_FAILED(w.showCombined());
    w.saveName = saved;
    w->saveAct->trigger();
    const QStringList f = markerSummary(saved);
    // The new run's first column (slot 0's and the mean of it), and no marker at all.
    QCOMPARE(f.value(0), QString("%1 2 %2").arg(samples).arg(logger ? "2,2" : "200,200"));
    QCOMPARE(f.value(1), QString());
    QCOMPARE(f.value(2), QString());
}

// The simulation replaces the combined view: an annotation added to an opened file is
// offered for saving before a simulated run, and Cancel or Escape keep it.
void TestMainWindowUnsaved::simulationAsksForTheOpenedFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancel keeps the file and its annotation") << "c";
    QTest::newRow("escape keeps the file and its annotation") << "e";
    QTest::newRow("no runs the simulation") << "n";
    QTest::newRow("yes saves the file with the annotation, then runs") << "y";
}

void TestMainWindowUnsaved::simulationAsksForTheOpenedFile()
{
    QFETCH(QString, answer);
    QTemporaryDir dir;
    const QString lesson = writeLessonFile(dir);
    Window w(1, true);
    STOP_IF_FAILED(w.show());
    STOP_IF_FAILED(w.openFile(lesson));
    Plot* combined = w->graph;
    STOP_IF_FAILED(w.annotate(combined, "Added in class"));
    QCOMPARE(combined->markers.size(), 4);
    QVERIFY(w->mDrum->dataC()->isNeedSave());

    const QString saved = dir.filePath("lesson with annotation.xml");
    w.saveName = saved;
    w.answers = answer;
    startFreeFall(w);
    QCOMPARE(w.questions, QStringList("Changes not saved|The simulation replaces the experiment in the combined view.\n"
                                      "Do you want to save experiment and annotations first?"));
    const bool runs = answer == "n" || answer == "y";
    QCOMPARE(w->simScene->running, runs);
    QCOMPARE(w->isOnlyStaticClassMode, !runs);
    QCOMPARE(combined->markers.size(), runs ? 0 : 4);
    QCOMPARE(QFileInfo::exists(saved), answer == "y");
    if (answer == "y") {
        const QStringList f = markerSummary(saved);
        QCOMPARE(f.value(0), QString("3 1 12"));
        const QStringList markers = f.value(1).split(';');
        QCOMPARE(markers.size(), 4);
        QVERIFY2(markers.at(2).startsWith("annotation:0.5:Balloon photo"), qPrintable(f.value(1)));
        QVERIFY2(markers.at(3).startsWith("annotation:") && markers.at(3).endsWith(":Added in class"),
                 qPrintable(f.value(1)));
    }
}

// A save question left with Escape or with its own close button never gives work up:
// the window stays open, nothing is opened or started, and the work stays unsaved.
// Where the program ends whatever the answer (the application quits), the question
// comes again.
void TestMainWindowUnsaved::escapeKeepsTheWork_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QString>("buttons"); // the buttons shown, sorted
    for (const char* how : {"e", "x"}) {
        const QString by = QString(how) == "e" ? "Escape" : "the box's close button";
        QTest::newRow(qPrintable("window's close button, " + by)) << "close" << how << "No,Yes";
        QTest::newRow(qPrintable("exit action, " + by)) << "exit" << how << "Cancel,No,Yes";
        QTest::newRow(qPrintable("Open, " + by)) << "open" << how << "Cancel,No,Yes";
        QTest::newRow(qPrintable("simulation, " + by)) << "simulation" << how << "Cancel,No,Yes";
        QTest::newRow(qPrintable("application quits, " + by + ", then No"))
            << "quit" << QString(how) + "n" << "No,Yes";
    }
}

void TestMainWindowUnsaved::escapeKeepsTheWork()
{
    QFETCH(QString, question);
    QFETCH(QString, answers);
    QFETCH(QString, buttons);
    QTemporaryDir dir;
    Window w(1, question == "simulation");
    STOP_IF_FAILED(w.show());
    if (question == "simulation") {
        startFreeFall(w);
        tick(w, 5);
        w->simSetup->ui->FFrestartButton->click();
    } else {
        STOP_IF_FAILED(w.live(0, 0, 5));
    }
    QVERIFY(w->data->isNeedSave());
    const int samples = w->data->getXSize();
    w.openName = writeLessonFile(dir);
    w.answers = answers;
    if (question == "close")
        QVERIFY(!w->close());
    else if (question == "exit")
        w->exitAct->trigger();
    else if (question == "open")
        w->openAct->trigger();
    else if (question == "simulation")
        w->simSetup->ui->FFStartButton->click();
    else
        w->doExitFromX();
    QCOMPARE(w.questions.size(), answers.size());
    QCOMPARE(w.buttonsShown.value(0), buttons);
    if (question == "quit") {
        QCOMPARE(w.exits, QVector<int>{0});
        return;
    }
    QVERIFY(w.exits.isEmpty());
    QVERIFY(w->isVisible());
    QVERIFY(!w->isOnlyStaticClassMode);
    QCOMPARE(w->data->getXSize(), samples);
    QVERIFY(w->data->isNeedSave());
    if (question == "simulation")
        QVERIFY(!w->simScene->running);
    QCOMPARE(w.saveDialogs, 0);
}

// Slot 0's bar graph holds the bar markers of slot 0's experiment (a file named on the
// command line brings them); a file opened into the combined view brings its own, kept
// for the combined experiment. Each goes only into the file of the experiment it
// belongs to.
void TestMainWindowUnsaved::barMarkersGoWithTheirExperiment_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("command-line file: its bar note stays out of the combined file, Ctrl+S keeps it")
        << "command line";
    QTest::newRow("command-line file, then another opened: Ctrl+S keeps the command-line file's bar note")
        << "command line, then open";
    QTest::newRow("opened file: its bar note is saved with the combined experiment") << "open";
    QTest::newRow("opened file while slot 0's run goes on: slot 0's file gets no bar note") << "open during run";
}

void TestMainWindowUnsaved::barMarkersGoWithTheirExperiment()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString lesson = writeLessonFile(dir);
    const QString combined = dir.filePath("combined.xml");
    const QString note = "annotation:0:Bar note";
    Window w(1);
    Plot* bar0 = w->mDrum->barAt(0);
    if (how.startsWith("command line")) {
        w->setArgumentFile(lesson);
        QVERIFY(!w->isOnlyStaticClassMode);
        QCOMPARE(bar0->markers.size(), 1);
        if (how.endsWith("open")) {
            const QString other = WindowTest::writeLessonFile(
                dir.filePath("other.xml"), "Other", "20 21 22", QString(),
                "<BarMarker typeName=\"annotation\" iSens=\"0\" X=\"0\" Y=\"20\" Text=\"Other note\" "
                "bubble=\"0\" image=\"0\" locked=\"0\"><markerTitle>Other note</markerTitle></BarMarker>");
            STOP_IF_FAILED(w.openFile(other));
            w->doExitAfterCtrlS();
            QCOMPARE(w.exits, QVector<int>{0});
            QVERIFY(w.questions.isEmpty());
            QCOMPARE(markerSummary(lesson).value(0), QString("3 1 12"));
            QCOMPARE(markerSummary(lesson).value(2), note);
            return;
        }
        STOP_IF_FAILED(w.showCombined());
        w.saveName = combined;
        w->saveAct->trigger();
        // Slot 0's column and the mean of it, without the note.
        QCOMPARE(markerSummary(combined).value(0), QString("3 2 12,12"));
        QCOMPARE(markerSummary(combined).value(2), QString());
        // Ctrl+S writes slot 0's experiment back, with its note.
        w->doExitAfterCtrlS();
        QCOMPARE(w.exits, QVector<int>{0});
        QCOMPARE(markerSummary(lesson).value(0), QString("3 1 12"));
        QCOMPARE(markerSummary(lesson).value(2), note);
        return;
    }
    if (how == "open during run") {
        STOP_IF_FAILED(w.live(0, 0, 3));
        w.answers = "n";
    }
    w.openName = lesson;
    w->openAct->trigger();
    QVERIFY(w->isOnlyStaticClassMode);
    // Slot 0's bar graph keeps its own markers (none here).
    QCOMPARE(bar0->markers.size(), 0);
    QCOMPARE(w.combinedBars()->markers.size(), 1);
    w.saveName = combined;
    w->saveAct->trigger();
    QCOMPARE(markerSummary(combined).value(0), QString("3 1 12"));
    QCOMPARE(markerSummary(combined).value(2), note);
    if (how == "open") {
        w.exit();
        QVERIFY(w.questions.isEmpty());
        return;
    }
    // Slot 0's run goes on behind the opened file; Yes to the exit question saves it whole.
    STOP_IF_FAILED(w.live(0, 4, 6));
    const QString slot0 = dir.filePath("slot0.xml");
    w.questions.clear();
    w.saveNames = QStringList{slot0};
    w.answers = "y";
    w->doExit();
    QCOMPARE(w.questions.size(), 1);
    QCOMPARE(w.exits, QVector<int>{0});
    const QStringList f = markerSummary(slot0);
    QCOMPARE(f.value(0).section(' ', 0, 0), QString("7"));
    QCOMPARE(f.value(2), QString());
}

// A CSV export keeps neither markers nor the experiment as the program reads it back:
// the work stays unsaved, and leaving still asks. At the exit question, a logger
// exported as CSV brings the question back.
void TestMainWindowUnsaved::exportIsNoSave_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("Save as CSV: two loggers, an annotation on the combined graph") << "loggers";
    QTest::newRow("Save as CSV: an opened file with an added annotation") << "opened";
    QTest::newRow("the exit question's save of a logger as CSV: asked again") << "exit";
}

void TestMainWindowUnsaved::exportIsNoSave()
{
    QFETCH(QString, work);
    QTemporaryDir dir;
    Window w(2);
    STOP_IF_FAILED(w.show());
    int rows = 7; // six samples and the header
    if (work == "opened") {
        STOP_IF_FAILED(w.openFile(writeLessonFile(dir)));
        STOP_IF_FAILED(w.annotate(w->graph, "Added in class"));
        rows = 4;
    } else {
        STOP_IF_FAILED(w.live(0, 0, 5));
        STOP_IF_FAILED(w.live(1, 0, 5));
    }
    if (work == "loggers") {
        STOP_IF_FAILED(w.showCombined());
        STOP_IF_FAILED(w.annotate(w->graph, "Added in class"));
    }
    if (work == "exit") {
        const QStringList files{dir.filePath("class.xml"), dir.filePath("logger1.csv"), dir.filePath("logger2.xml")};
        w.saveNames = files;
        w.answers = "yn";
        w->doExit();
        QCOMPARE(w.questions.size(), 2);
        QCOMPARE(csvRows(files[1]), rows);
        QCOMPARE(markerSummary(files[2]).value(0).section(' ', 0, 1), QString("6 %1").arg(w.measuring(1)));
    } else {
        const QString csv = dir.filePath("export.csv");
        w.saveName = csv;
        w->saveAct->trigger();
        QCOMPARE(csvRows(csv), rows);
        QVERIFY(w->mDrum->dataC()->isNeedSave());
        w.answers = "n";
        w->doExit();
        QCOMPARE(w.questions.size(), 1);
    }
    QCOMPARE(w.exits, QVector<int>{0});
}

// Save writes what the window shows: one logger's graph is that logger's experiment,
// every sensor and its markers; the combined graph alone, or beside several loggers'
// graphs, the combined experiment. The dialog's title says which.
void TestMainWindowUnsaved::saveWritesTheExperimentShown_data()
{
    QTest::addColumn<int>("loggers");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("active"); // the logger whose title is clicked, -1 none
    QTest::addColumn<int>("saved");  // the slot written, -1 the combined experiment
    QTest::newRow("one logger, its graph: every sensor and its markers") << 1 << 0 << -1 << 0;
    QTest::newRow("one logger, both views: every sensor of the logger") << 1 << 2 << -1 << 0;
    QTest::newRow("one logger, the combined graph alone: the combined experiment") << 1 << 1 << -1 << -1;
    QTest::newRow("two loggers, both views: the combined experiment") << 2 << 2 << -1 << -1;
    QTest::newRow("two loggers, logger 2 made active: its whole experiment") << 2 << 0 << 1 << 1;
    QTest::newRow("two loggers, none active: the combined experiment") << 2 << 0 << -1 << -1;
}

void TestMainWindowUnsaved::saveWritesTheExperimentShown()
{
    QFETCH(int, loggers);
    QFETCH(int, layout);
    QFETCH(int, active);
    QFETCH(int, saved);
    QTemporaryDir dir;
    Window w(loggers);
    STOP_IF_FAILED(w.show());
    STOP_IF_FAILED(w.live(0, 0, 5));
    if (loggers == 2)
        STOP_IF_FAILED(w.live(1, 0, 5));
    w->layoutList->setCurrentIndex(layout);
    if (active >= 0) {
        QTest::mouseClick(w->mDrum->plotAt(active)->titleLabel(), Qt::LeftButton);
        QCOMPARE(w->mDrum->getActiveIndex(), active);
    }
    Plot* shown = saved >= 0 ? w->mDrum->plotAt(saved) : w->graph;
    const bool marked = shown->isVisibleTo(w.w.get());
    if (marked)
        STOP_IF_FAILED(w.setTwoMarkers(shown));

    const QString file = dir.filePath("saved.xml");
    w.saveName = file;
    w->saveAct->trigger();
    QCOMPARE(w.asked.size(), 1);
    const QStringList f = markerSummary(file);
    if (saved >= 0) {
        QVERIFY2(w.asked.first().startsWith(QString("Save experiment data: every sensor of logger %1 (").arg(saved + 1)),
                 qPrintable(w.asked.first()));
        QStringList ids;
        for (const Sensor* s : w->mDrum->drumDataAt(saved)->getSensors()) {
            if (s && s->active)
                ids << QString::number(s->ID);
        }
        QVERIFY(ids.size() > 1);
        QCOMPARE(f.value(0), QString("6 %1 %2").arg(ids.size()).arg(ids.join(',')));
        QVERIFY(!w->mDrum->dataAt(saved)->isNeedSave());
    } else {
        QCOMPARE(w.asked.first(), QString("Save experiment data: the class, one sensor of each logger and their average"));
        QCOMPARE(f.value(0).section(' ', 0, 1), QString("6 %1").arg(loggers + 1));
        QVERIFY(!w->mDrum->dataC()->isNeedSave());
    }
    // Each x-marker with its readout.
    QCOMPARE(f.value(1).isEmpty() ? 0 : f.value(1).split(';').size(), marked ? 4 : 0);
    // One logger saved whole: nothing is left to ask for.
    if (loggers == 1 && saved == 0) {
        w->doExit();
        QVERIFY(w.questions.isEmpty());
        QCOMPARE(w.exits, QVector<int>{0});
    }
}

// Run and Download replace an opened file: while it holds unsaved changes they ask first.
// Cancel and Escape keep everything, No goes on, Yes saves the file with its changes.
// Unsaved live data of the loggers is not asked for.
void TestMainWindowUnsaved::runAndDownloadAskForTheOpenedFile_data()
{
    QTest::addColumn<QString>("file"); // "opened", "command line", or "live" data instead
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("answer");
    for (const char* action : {"Run", "Download"}) {
        for (const char* answer : {"c", "e", "n", "y"})
            QTest::newRow(qPrintable(QString("opened file, %1, answer %2").arg(action, answer)))
                << "opened" << action << answer;
    }
    QTest::newRow("command-line file, Run, answer c") << "command line" << "Run" << "c";
    QTest::newRow("command-line file, Run, answer y") << "command line" << "Run" << "y";
    QTest::newRow("live data: Run asks nothing") << "live" << "Run" << "";
}

void TestMainWindowUnsaved::runAndDownloadAskForTheOpenedFile()
{
    QFETCH(QString, file);
    QFETCH(QString, action);
    QFETCH(QString, answer);
    QTemporaryDir dir;
    const QString lesson = writeLessonFile(dir);
    Window w(1);
    STOP_IF_FAILED(w.show());
    Plot* annotated = w->graph;
    if (file == "opened") {
        STOP_IF_FAILED(w.openFile(lesson));
    } else if (file == "command line") {
        w->setArgumentFile(lesson);
        annotated = w->mDrum->plotAt(0);
    } else {
        STOP_IF_FAILED(w.live(0, 0, 5));
    }
    if (file != "live")
        STOP_IF_FAILED(w.annotate(annotated, "Added in class"));
    const int markers = annotated->markers.size();

    const QString saved = dir.filePath("before the run.xml");
    w.saveName = saved;
    w.answers = answer;
    (action == "Run" ? w->runAct : w->downloadAct)->trigger();
    if (file == "live") {
        QVERIFY(w.questions.isEmpty());
        QVERIFY(w->stopAct->isVisible());
        return;
    }
    QCOMPARE(w.questions, QStringList("Changes not saved|The " + action.toLower()
                                      + " replaces the opened experiment.\n"
                                        "Do you want to save experiment and annotations first?"));
    const bool goesOn = answer == "n" || answer == "y";
    if (action == "Run")
        QCOMPARE(w->stopAct->isVisible(), goesOn);
    if (file == "opened") {
        QCOMPARE(w->isOnlyStaticClassMode, !goesOn);
        QCOMPARE(annotated->markers.size(), goesOn ? 0 : markers);
    }
    QCOMPARE(w.saveDialogs, answer == "y" ? 1 : 0);
    if (answer == "y") {
        const QStringList f = markerSummary(saved);
        QCOMPARE(f.value(0), QString("3 1 12"));
        QVERIFY2(f.value(1).endsWith(":Added in class"), qPrintable(f.value(1)));
    }
}

// Ctrl+S with a file named on the command line writes that file back, then ends the
// program only when nothing else is unsaved; otherwise it asks as Exit does.
void TestMainWindowUnsaved::ctrlSAsksForOtherWork_data()
{
    QTest::addColumn<QString>("answer"); // empty: nothing else was changed
    QTest::newRow("nothing else unsaved: ends at once") << "";
    QTest::newRow("annotation on the combined graph, Escape keeps the window") << "e";
    QTest::newRow("annotation on the combined graph, Cancel keeps the window") << "c";
    QTest::newRow("annotation on the combined graph, No ends") << "n";
    QTest::newRow("annotation on the combined graph, Yes saves it and ends") << "y";
}

void TestMainWindowUnsaved::ctrlSAsksForOtherWork()
{
    QFETCH(QString, answer);
    QTemporaryDir dir;
    const QString lesson = writeLessonFile(dir);
    Window w(1);
    STOP_IF_FAILED(w.show());
    w->setArgumentFile(lesson);
    if (!answer.isEmpty()) {
        STOP_IF_FAILED(w.showCombined());
        STOP_IF_FAILED(w.annotate(w->graph, "On the combined graph"));
    }
    const QString combined = dir.filePath("combined.xml");
    w.saveName = combined;
    w.answers = answer;
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.w.get()));
    QTest::keyClick(w.w.get(), Qt::Key_S, Qt::ControlModifier);
    // The command-line file was written back, with its markers (the lesson came in UTF-8).
    const QStringList f = markerSummary(lesson);
    QCOMPARE(f.value(0), QString("3 1 12"));
    QCOMPARE(f.value(1).split(';').size(), 3);
    QCOMPARE(w.questions.size(), answer.isEmpty() ? 0 : 1);
    const bool ends = answer.isEmpty() || answer == "n" || answer == "y";
    QCOMPARE(w.exits, ends ? QVector<int>{0} : QVector<int>{});
    QCOMPARE(w->isVisible(), true);
    if (answer == "y")
        QVERIFY2(markerSummary(combined).value(1).endsWith(":On the combined graph"),
                 qPrintable(markerSummary(combined).value(1)));
    else
        QVERIFY(!QFileInfo::exists(combined));
}

// "None" in the simulations menu returns to the view the window had before the
// simulation: an opened file is in sight again.
void TestMainWindowUnsaved::noneBringsTheOpenedFileBack_data()
{
    QTest::addColumn<bool>("ran"); // a simulated run replaced the opened file
    QTest::newRow("simulation shown only: the opened file, the layout list disabled") << false;
    QTest::newRow("after a simulated run: the combined view, the layout list enabled") << true;
}

void TestMainWindowUnsaved::noneBringsTheOpenedFileBack()
{
    QFETCH(bool, ran);
    QTemporaryDir dir;
    Window w(1, true);
    STOP_IF_FAILED(w.show());
    STOP_IF_FAILED(w.openFile(writeLessonFile(dir)));
    if (ran) {
        startFreeFall(w);
        tick(w, 5);
    } else {
        w->simMenu->actions().at(2)->trigger(); // Free fall, not started
    }
    QVERIFY(!w->graph->isVisibleTo(w.w.get()));
    QCOMPARE(w->isOnlyStaticClassMode, !ran);

    w->simMenu->actions().at(0)->trigger(); // None
    QVERIFY(w->graph->isVisibleTo(w.w.get()));
    QVERIFY(!w->graphGridW->isVisibleTo(w.w.get()));
    QCOMPARE(w->layoutList->currentIndex(), int(LAYOUT_MULTI_TOGETHER));
    QCOMPARE(w->layoutList->isEnabled(), ran);
    ExpData* c = w->mDrum->dataC();
    if (ran) {
        QCOMPARE(c->getSens(0)->ID, int(SENSOR_SIM_DISTANCE));
    } else {
        // The file's three temperatures, its title and its markers.
        QCOMPARE(c->getXSize(), 3);
        QCOMPARE(c->getYNoConvAt(0, 2), 34.0);
        QCOMPARE(w->graph->markers.size(), 3);
    }
}

QTEST_MAIN(TestMainWindowUnsaved)
#include "tst_mainwindow_unsaved.moc"
