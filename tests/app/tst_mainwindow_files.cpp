// The window's file commands when the file system says no: a save onto a full disk
// (a tmpfs of a few kilobytes) or into a missing folder, and opening things that are
// no files; what the teacher is told, and what stays as it was. Also what a save
// writes: the names of the columns after Ctrl+S round trips, and the view range the
// graph shows after a run. Offscreen, with the file dialogs replaced.

#include "emulatorprocess.h"
#include "expdata.h"
#include "indicators.h"
#include "loggerrig.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "quadrixtypes.h"
#include "readwrite.h"
#include "sensor.h"
#include "settingskeys.h"
#include "specialfile.h"
#include "testsupport.h"
#include "tinydisk.h"
#include "windowtest.h"

#include <qwt_scale_div.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

enum Command { SAVE_XML, SAVE_CSV, EXPORT_CSV, EXPORT_PICTURE, CTRL_S };

struct Window : WindowTest::TestWindow
{
    Window() { open(); }

    // Runs a command and gathers the text of every message box it shows, modal or
    // not; each box is closed.
    QStringList boxesDuring(const std::function<void()>& command)
    {
        QStringList texts;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&texts] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        watch.start(20);
        command();
        watch.stop();
        for (QMessageBox* box : w->findChildren<QMessageBox*>()) {
            if (box->isVisible()) {
                texts << box->text();
                box->close();
            }
        }
        return texts;
    }

    // The command as the teacher gives it, with `name` chosen in its file dialog.
    void run(Command command, const QString& name)
    {
        openName = saveName = name;
        nextFilter = command == SAVE_CSV ? "Export to Excel (*.csv)" : "Zantiscope data files (*.xml)";
        switch (command) {
        case SAVE_XML:
        case SAVE_CSV: w->doSave(); break;
        case EXPORT_CSV: w->doExport(w->exports->findData(EXPORT_EXCEL)); break;
        case EXPORT_PICTURE: w->doExport(w->exports->findData(EXPORT_IMAGE)); break;
        case CTRL_S: w->doExitAfterCtrlS(); break;
        }
    }
};

// An experiment file of one voltage column with n samples 0.1 s apart, as the program writes it.
void writeExperiment(const QString& path, int n, const QString& name = QString())
{
    QVector<double> t(n), v(n);
    for (int i = 0; i < n; ++i) {
        t[i] = 0.1 * i;
        v[i] = 1.0 + 0.001 * i;
    }
    ExpData d(nullptr);
    d.setDataNew(1, t, 0.1);
    d.addSensorData(0, SENSOR_VOLTAGE, v, -1);
    if (!name.isEmpty())
        d.setSensorSpecialName(0, name);
    ReadWrite::write(path, QStringLiteral("run"), &d, {}, {}, {}, QStringLiteral("Line"));
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// An experiment file as Python's XML parser reads it: per column its name, view
// range and samples.
QJsonArray columnsByPython(const QString& file)
{
    const char* const script = R"(
import json, sys, xml.etree.ElementTree as ET
root = ET.fromstring(open(sys.argv[1], 'rb').read().decode('utf-16-le'))
print(json.dumps([{'name': s.get('Name'), 'min': float(s.get('minView')), 'max': float(s.get('maxView')),
                   'samples': [float(v.get('v')) for v in s.find('Samples')]} for s in root.iter('Sensor')]))
)";
    QByteArray out, err;
    if (TestSupport::runPython(script, {file}, &out, &err) != 0)
        qWarning() << err;
    return QJsonDocument::fromJson(out).array();
}

// The rows of a saved experiment file as Python's XML reader sees them: the times, and
// each column's values with null where a row has no value.
QJsonObject rowsByPython(const QString& file)
{
    const char* const script = R"(
import json, sys, xml.etree.ElementTree as ET
root = ET.fromstring(open(sys.argv[1], 'rb').read().decode('utf-16-le'))
times = [float(T.get('t')) for T in root.find('Times')]
cols = [[None if V.get('v') is None else float(V.get('v')) for V in S.find('Samples')]
        for S in root.iter('Sensor')]
print(json.dumps({'times': times, 'columns': cols}))
)";
    QByteArray out, err;
    if (TestSupport::runPython(script, {file}, &out, &err) != 0)
        qWarning() << err;
    return QJsonDocument::fromJson(out).object();
}

} // namespace

class TestMainWindowFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowTest::quietEnglish(); }
    void init() { LoggerRig::writeSettings({}, 1); }

    void failedWriteOnFullDisk_data();
    void failedWriteOnFullDisk();
    void failureIntoMissingFolderSaysWhyOnce_data();
    void failureIntoMissingFolderSaysWhyOnce();
    void openRefusesWhatIsNoFile_data();
    void openRefusesWhatIsNoFile();
    void ctrlSRoundTripsKeepColumnNames_data();
    void ctrlSRoundTripsKeepColumnNames();
    void saveWritesTheRangeTheGraphShows_data();
    void saveWritesTheRangeTheGraphShows();
    void savedCombinedRowsKeepTheLoggersTimes_data();
    void savedCombinedRowsKeepTheLoggersTimes();
    void savedCombinedRowsOfTwoLoggersLineUpByTime();
};

void TestMainWindowFiles::failedWriteOnFullDisk_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("name");
    // Below 16 KB a file meets the full disk only when it is flushed.
    QTest::newRow("toolbar Save of a small experiment file") << int(SAVE_XML) << 120 << "run.xml";
    QTest::newRow("toolbar Save of a large experiment file") << int(SAVE_XML) << 900 << "run.xml";
    QTest::newRow("Save in CSV form") << int(SAVE_CSV) << 900 << "run.csv";
    QTest::newRow("CSV export of the active experiment") << int(EXPORT_CSV) << 900 << "Experiment.csv";
    QTest::newRow("picture of the combined graph") << int(EXPORT_PICTURE) << 120 << "Image.png";
    QTest::newRow("Ctrl+S of a small experiment") << int(CTRL_S) << 120 << "run.xml";
    QTest::newRow("Ctrl+S of a large experiment") << int(CTRL_S) << 900 << "run.xml";
}

// The disk has 4 KB left: the command fails, says so once with the system's reason,
// leaves the file written before byte for byte and changes no unsaved flag; Ctrl+S
// does not end the program.
void TestMainWindowFiles::failedWriteOnFullDisk()
{
    QFETCH(int, command);
    QFETCH(int, samples);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString experiment = dir.filePath("experiment.xml");
    writeExperiment(experiment, samples);

    TinyDisk disk(32);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString target = disk.filePath(name);
    writeExperiment(target, 3); // what the teacher saved before
    const QByteArray before = fileBytes(target);
    QVERIFY(!before.isEmpty());

    Window w;
    if (command == CTRL_S) {
        // The file named on the command line, then more samples in slot 0.
        w->setArgumentFile(target);
        QCOMPARE(w->argumentFile, target);
        QVERIFY(w->doRead(experiment));
    } else {
        w.openName = w.saveName = experiment;
        w->doRead();
        QVERIFY(w->isOnlyStaticClassMode);
    }
    ExpData* c = w->mDrum->dataC();
    ExpData* slot0 = w->mDrum->dataAt(0);
    QCOMPARE((command == CTRL_S ? slot0 : c)->getXSize(), samples);
    c->setNeedSave(true);
    slot0->setNeedSave(true);
    const QString dataFolder = ReadWrite::getDataPath();
    QVERIFY(disk.fill(4096));

    const QStringList boxes = w.boxesDuring([&] { w.run(Command(command), target); });
    QCOMPARE(boxes.size(), 1);
    const QString& text = boxes.first();
    QVERIFY2(text.count(systemReason(ENOSPC)) == 1, qPrintable(text));
    QVERIFY2(text.count(name) == 1, qPrintable(text));
    QCOMPARE(fileBytes(target), before);
    QCOMPARE(disk.files(), QStringList{name});
    QVERIFY(c->isNeedSave());
    QVERIFY(slot0->isNeedSave());
    QCOMPARE(ReadWrite::getDataPath(), dataFolder);
    QVERIFY(w.exits.isEmpty());
}

void TestMainWindowFiles::failureIntoMissingFolderSaysWhyOnce_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("name");
    QTest::newRow("toolbar Save") << int(SAVE_XML) << "run.xml";
    QTest::newRow("Save in CSV form") << int(SAVE_CSV) << "run.csv";
    QTest::newRow("CSV export") << int(EXPORT_CSV) << "Experiment.csv";
    QTest::newRow("picture export") << int(EXPORT_PICTURE) << "Image.pdf";
    QTest::newRow("Ctrl+S after the file's folder was removed") << int(CTRL_S) << "run.xml";
}

// The reason is given once and the file named once, in one box; Ctrl+S's box gives it too.
void TestMainWindowFiles::failureIntoMissingFolderSaysWhyOnce()
{
    QFETCH(int, command);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString experiment = dir.filePath("experiment.xml");
    writeExperiment(experiment, 10);
    const QString folder = dir.filePath("lessons");
    QVERIFY(QDir().mkdir(folder));
    const QString target = folder + "/" + name;
    Window w;
    if (command == CTRL_S) {
        writeExperiment(target, 3);
        w->setArgumentFile(target);
        QCOMPARE(w->argumentFile, target);
    } else {
        w.openName = w.saveName = experiment;
        w->doRead();
    }
    QVERIFY(QDir(folder).removeRecursively());

    const QStringList boxes = w.boxesDuring([&] { w.run(Command(command), target); });
    QCOMPARE(boxes.size(), 1);
    const QString& text = boxes.first();
    QVERIFY2(text.count(systemReason(ENOENT)) == 1, qPrintable(text));
    QVERIFY2(text.count(name) == 1, qPrintable(text));
    QVERIFY(w.exits.isEmpty());
}

void TestMainWindowFiles::openRefusesWhatIsNoFile_data()
{
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("Open: pipe named .xml") << false << int(SpecialFile::Pipe) << "a pipe";
    QTest::newRow("Open: zero device named .xml") << false << int(SpecialFile::EndlessDevice) << "a device";
    QTest::newRow("Open: read error") << false << int(SpecialFile::ReadError) << systemReason(EIO);
    QTest::newRow("command line: pipe named .xml") << true << int(SpecialFile::Pipe) << "a pipe";
    QTest::newRow("command line: link to a zero device") << true << int(SpecialFile::LinkToDevice) << "a device";
    QTest::newRow("command line: read error") << true << int(SpecialFile::ReadError) << systemReason(EIO);
}

// Refused at once with the reason, not waited on, read without end or called damaged;
// the experiment on show stays, and Ctrl+S gets no target.
void TestMainWindowFiles::openRefusesWhatIsNoFile()
{
    QFETCH(bool, commandLine);
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString shown = dir.filePath("shown.xml");
    writeExperiment(shown, 10);
    const QString file = dir.filePath("lesson.xml");
    QVERIFY(SpecialFile::make(SpecialFile::Kind(kind), file));
    Window w;
    w.openName = w.saveName = shown;
    w->doRead();
    ExpData* d = commandLine ? w->mDrum->dataAt(0) : w->mDrum->dataC();
    if (commandLine)
        QVERIFY(w->doRead(shown));
    QCOMPARE(d->getXSize(), 10);

    w.openName = w.saveName = file;
    const QStringList boxes =
        w.boxesDuring([&] { commandLine ? w->setArgumentFile(file) : w->doRead(); });
    QCOMPARE(boxes.size(), 1);
    const QString& text = boxes.first();
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY2(text.count("lesson.xml") == 1, qPrintable(text));
    QVERIFY2(!text.contains("damaged"), qPrintable(text));
    QCOMPARE(d->getXSize(), 10);
    QVERIFY(w->argumentFile.isEmpty());
}

void TestMainWindowFiles::ctrlSRoundTripsKeepColumnNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("saved with this logger's group") << "Physics - UV";
    QTest::newRow("saved with another group") << "Chemistry - UV";
    QTest::newRow("saved without a group") << "UV";
}

// The command-line file written back by Ctrl+S twice, its logger slot in the group
// "Physics": the column keeps its name as it was.
void TestMainWindowFiles::ctrlSRoundTripsKeepColumnNames()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString file = dir.filePath("lesson.xml");
    writeExperiment(file, 20, name);
    QCOMPARE(columnsByPython(file).at(0).toObject().value("name").toString(), name);
    Window w;
    w->drum->setGroupName("Physics");
    for (int round = 1; round <= 2; ++round) {
        w->setArgumentFile(file);
        QCOMPARE(w->argumentFile, file);
        w->doExitAfterCtrlS();
        QCOMPARE(w.exits.size(), round);
        const QJsonArray columns = columnsByPython(file);
        QCOMPARE(columns.size(), 1);
        QCOMPARE(columns.at(0).toObject().value("name").toString(), name);
    }
}

void TestMainWindowFiles::saveWritesTheRangeTheGraphShows_data()
{
    QTest::addColumn<bool>("ctrlS");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("samples"); // that the window keeps of the 100 sent
    // Samples 80-99 and the status that ends the run are held back and come in one read.
    const QStringList burst{"--exec", "on sample 80 stall 500"};
    // The last of them reads as sample 355, too far ahead to be taken before the next
    // sample confirms it; the run ends first.
    const QStringList burstLastFar = burst + QStringList{"--exec", "shift 99 6 8 1"};
    QTest::newRow("toolbar Save of the combined experiment") << false << QStringList() << 100;
    QTest::newRow("Ctrl+S of slot 0's experiment") << true << QStringList() << 100;
    QTest::newRow("the last frames and the run's end in one read") << false << burst << 100;
    QTest::newRow("the last frame of that read held back") << false << burstLastFar << 99;
}

// After a 100-sample run the graph's column is saved with the range its axis shows,
// which holds all its samples; so does every column of the combined graph. Also when the
// run's last samples come in one read with its end.
void TestMainWindowFiles::saveWritesTheRangeTheGraphShows()
{
    QFETCH(bool, ctrlS);
    QFETCH(QStringList, faults);
    QFETCH(int, samples);
    QTemporaryDir dir;
    const QString file = dir.filePath("run.xml");
    EmulatorProcess emu(LoggerRig::quickLogger() + QStringList{"--exec", "runsamples 100"} + faults);
    QVERIFY(emu.start());
    LoggerRig::writeSettings({emu.portPath()}, 1);
    Window w;
    if (ctrlS) {
        writeExperiment(file, 3);
        w->setArgumentFile(file);
        QCOMPARE(w->argumentFile, file);
    }
    QVERIFY(QTest::qWaitFor([&] { return w->mDrum->drumDataAt(0)->isLoggerRecognized(); }, 15000));
    QVERIFY(emu.waitForLine("EV clock", 5000));
    const int mark = emu.lineCount();
    w->runAct->trigger();
    QVERIFY(emu.waitForLine("EV run-end", 15000, mark));
    if (!faults.isEmpty()) {
        // Twenty 15-byte live frames and the 33-byte status at least.
        QString released;
        QVERIFY(emu.waitForLine("EV stall-end", 5000, mark, &released));
        QVERIFY2(released.section('=', 1).toInt() >= 20 * 15 + 33, qPrintable(released));
    }
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() == samples; }, 10000));
    // The graphs take the last samples with the live redraw that follows them.
    QVERIFY(w->liveRedrawTimer);
    QTRY_VERIFY_WITH_TIMEOUT(!w->liveRedrawTimer->isActive(), 10000);

    // Save writes the combined experiment while the combined graph is shown alone.
    if (!ctrlS)
        w->layoutList->setCurrentIndex(LAYOUT_MULTI_TOGETHER);
    Plot* graph = ctrlS ? w->mDrum->plotAt(0) : w->graph;
    ExpData* d = ctrlS ? w->mDrum->dataAt(0) : w->mDrum->dataC();
    const int active = d->getSelectedSensor();
    const Sensor* sensor = d->getSens(active);
    QVERIFY(sensor);
    const QwtScaleDiv axis = graph->axisScaleDiv(QwtPlot::yLeft);
    // The graph shows every sample: its axis holds the shown column's values, and the
    // combined graph's time axis reaches the last sample.
    double first = d->getYAt(active, 0), last = first;
    for (int k = 0; k < samples; ++k) {
        first = qMin(first, d->getYAt(active, k));
        last = qMax(last, d->getYAt(active, k));
    }
    const double lowest = sensor->convertFromAltUnit(axis.lowerBound());
    const double highest = sensor->convertFromAltUnit(axis.upperBound());
    QVERIFY2(lowest <= first + 1e-9 && highest >= last - 1e-9,
             qPrintable(QString("shown %1..%2, samples %3..%4").arg(lowest).arg(highest).arg(first).arg(last)));
    if (!ctrlS) {
        const double end = d->getXAt(samples - 1);
        QVERIFY2(graph->axisScaleDiv(QwtPlot::xBottom).upperBound() >= end - 1e-9,
                 qPrintable(QString("time axis to %1, last sample at %2")
                                .arg(graph->axisScaleDiv(QwtPlot::xBottom).upperBound())
                                .arg(end)));
    }
    if (ctrlS) {
        w->doExitAfterCtrlS();
        QCOMPARE(w.exits.size(), 1);
    } else {
        w.openName = w.saveName = file;
        w.nextFilter = "Zantiscope data files (*.xml)";
        QVERIFY(w->doSave());
    }

    const QJsonArray columns = columnsByPython(file);
    QCOMPARE(columns.size(), d->getNSens());
    for (int i = 0; i < columns.size(); ++i) {
        // A logger graph keeps a column within its sensor's range, which the emulator's
        // values may leave: there only the graph's own column is checked.
        if (ctrlS && i != active)
            continue;
        const QJsonObject c = columns.at(i).toObject();
        const QJsonArray values = c.value("samples").toArray();
        QCOMPARE(values.size(), samples);
        double lo = values.at(0).toDouble(), hi = lo;
        for (const QJsonValue& v : values) {
            lo = qMin(lo, v.toDouble());
            hi = qMax(hi, v.toDouble());
        }
        QVERIFY(hi > lo);
        // Single precision in the file, a tenth of the last decimal in the samples.
        const double slack = 1e-5 * qMax(1.0, qAbs(hi)) + 0.01;
        QVERIFY2(c.value("min").toDouble() <= lo + slack && c.value("max").toDouble() >= hi - slack,
                 qPrintable(QString("column %1: range %2..%3, samples %4..%5")
                                .arg(i)
                                .arg(c.value("min").toDouble())
                                .arg(c.value("max").toDouble())
                                .arg(lo)
                                .arg(hi)));
    }
    const QJsonObject shown = columns.at(active).toObject();
    const double lower = sensor->convertFromAltUnit(axis.lowerBound());
    const double upper = sensor->convertFromAltUnit(axis.upperBound());
    const double tolerance = 1e-5 * qMax(1.0, qAbs(upper - lower));
    QVERIFY2(qAbs(shown.value("min").toDouble() - lower) <= tolerance
                 && qAbs(shown.value("max").toDouble() - upper) <= tolerance,
             qPrintable(QString("saved %1..%2, shown %3..%4")
                            .arg(shown.value("min").toDouble())
                            .arg(shown.value("max").toDouble())
                            .arg(lower)
                            .arg(upper)));
}


void TestMainWindowFiles::savedCombinedRowsKeepTheLoggersTimes_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("reconnect");
    QTest::addColumn<QVector<int>>("numbers"); // the samples the window receives
    QVector<int> everySeventh;
    for (int n = 0; n < 200; ++n)
        if (n % 7 != 6)
            everySeventh << n;
    QTest::newRow("every 7th live frame cut in half") << QStringList{"--exec", "cut live 7"} << false << everySeventh;
    // Lost after sample 59, back at sample 124: 64 samples, 6.55 s, never came.
    QVector<int> broken;
    for (int n = 0; n < 200; ++n)
        if (n < 60 || n >= 124)
            broken << n;
    QTest::newRow("link lost for 6.5 s and reconnected") << QStringList{"--exec", "on sample 60 suspend"} << true
                                                         << broken;
}

// The toolbar's Save writes the combined experiment: each row at the time its logger
// took the sample, lost frames and a broken link leaving their gaps, read back by
// Python's XML reader and compared with the emulator's values of each sample number.
void TestMainWindowFiles::savedCombinedRowsKeepTheLoggersTimes()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, reconnect);
    QFETCH(QVector<int>, numbers);
    QTemporaryDir dir;
    const QString file = dir.filePath("class.xml");
    const QString link = QDir::temp().filePath(QString("zs-files-%1").arg(QCoreApplication::applicationPid()));
    EmulatorProcess emu(LoggerRig::quickLogger() + QStringList{"--link", link, "--exec", "runsamples 200"} + faults);
    QVERIFY(emu.start());
    LoggerRig::writeSettings({link}, 1);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(emu.waitForLine("EV clock", 5000));
    w->runAct->trigger();
    if (reconnect) {
        // A pty throws away what the window has not read when it hangs up: the link
        // goes once the window holds sample 59.
        QVERIFY(emu.waitForLine("EV suspended sample=60", 15000));
        QVERIFY(QTest::qWaitFor([&] { return w->mDrum->dataAt(0)->getXSize() == 60; }, 15000));
        QVERIFY(emu.command("drop"));
        QVERIFY(emu.waitForLine("EV dropped", 10000));
        QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_LOST; }, 10000));
        QVERIFY(emu.command("reopen"));
        const int mark = emu.lineCount();
        QTest::mouseClick(w->indicator->iconLabel(0), Qt::LeftButton);
        QVERIFY(w.waitConnected(0));
        QVERIFY(emu.waitForLine("EV clock", 5000, mark));
        QVERIFY(emu.command("resume 124"));
    }
    QVERIFY(emu.waitForLine("EV run-end", 60000));
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() == numbers.size(); },
                            30000));

    // The combined experiment: Save writes it while the combined graph is shown alone.
    w->layoutList->setCurrentIndex(LAYOUT_MULTI_TOGETHER);
    w.openName = w.saveName = file;
    w.nextFilter = "Zantiscope data files (*.xml)";
    QVERIFY(w->doSave());

    // Rate index 3: a sample every 0.1024 s.
    const double dt = 0.1024;
    const ExpData* d = w->mDrum->dataAt(0);
    const Sensor* s = d->getSens(d->getSelectedSensor());
    QVERIFY(s);
    const int p = w->mDrum->drumDataAt(0)->getSensors().indexOf(const_cast<Sensor*>(s));
    QVERIFY(p >= 0);
    const QJsonObject rows = rowsByPython(file);
    const QJsonArray times = rows.value("times").toArray();
    const QJsonArray columns = rows.value("columns").toArray();
    QCOMPARE(columns.size(), 2); // the logger's column and the mean
    QCOMPARE(times.size(), numbers.size());
    for (int c = 0; c < 2; ++c) {
        const QJsonArray values = columns.at(c).toArray();
        QCOMPARE(values.size(), numbers.size());
        for (int r = 0; r < numbers.size(); ++r) {
            const int n = numbers.at(r);
            const double sent = Sensor(s->ID).convert(WORD(EmulatorProcess::rampWord(p, 0, n)));
            const double t = times.at(r).toDouble();
            const double v = values.at(r).toDouble(qQNaN());
            if (std::fabs(t - n * dt) > 1e-9 || !(std::fabs(v - sent) <= 1e-9 * qMax(1.0, std::fabs(sent))))
                QFAIL(qPrintable(QString("column %1, row %2: %3 at %4 s saved; sample %5 is %6 at %7 s")
                                     .arg(c)
                                     .arg(r)
                                     .arg(v)
                                     .arg(t)
                                     .arg(n)
                                     .arg(sent)
                                     .arg(n * dt)));
        }
    }
}

// Two loggers losing different frames (every 7th and every 5th): the saved combined
// experiment has a row for every time either logger took a sample, each logger's value
// in its own column, no value where it lost the frame, and a mean only in the rows
// where both loggers have a value (no value in the others).
void TestMainWindowFiles::savedCombinedRowsOfTwoLoggersLineUpByTime()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("class.xml");
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start({QStringList{"--exec", "runsamples 200", "--exec", "cut live 7"},
                                  QStringList{"--exec", "runsamples 200", "--exec", "cut live 5"}}));
    Window w;
    STOP_IF_FAILED(loggers.connect(w));
    w->runAct->trigger();
    for (int k = 0; k < 2; ++k)
        QVERIFY(loggers.at(k).waitForLine("EV run-end", 60000));
    // 200 - 28 and 200 - 40 samples arrive.
    const bool complete = QTest::qWaitFor([&] {
        return !w->isRun && w->mDrum->dataAt(0)->getXSize() == 172 && w->mDrum->dataAt(1)->getXSize() == 160;
    }, 30000);
    QVERIFY2(complete, qPrintable(QString("running %1, samples %2 and %3")
                                      .arg(w->isRun)
                                      .arg(w->mDrum->dataAt(0)->getXSize())
                                      .arg(w->mDrum->dataAt(1)->getXSize())));

    w.openName = w.saveName = file;
    w.nextFilter = "Zantiscope data files (*.xml)";
    QVERIFY(w->doSave());

    // Rate index 3: a sample every 0.1024 s. Sample n of a logger holds the emulator's
    // ramp value of n at its selected sensor's list position.
    const double dt = 0.1024;
    auto lost = [](int k, int n) { return k == 0 ? n % 7 == 6 : n % 5 == 4; };
    QVector<double> sent[2];
    for (int k = 0; k < 2; ++k) {
        const ExpData* d = w->mDrum->dataAt(k);
        const Sensor* s = d->getSens(d->getSelectedSensor());
        QVERIFY(s);
        const int p = w->mDrum->drumDataAt(k)->getSensors().indexOf(const_cast<Sensor*>(s));
        QVERIFY(p >= 0);
        for (int n = 0; n < 200; ++n)
            sent[k] << Sensor(s->ID).convert(WORD(EmulatorProcess::rampWord(p, 0, n)));
    }
    // The rows: every sample number either logger delivered. Logger 0 delivered its last
    // sample (199), logger 1 not (199 % 5 == 4): its column ends a row earlier, and the
    // mean with it.
    QVector<int> rowNumbers;
    for (int n = 0; n < 200; ++n)
        if (!lost(0, n) || !lost(1, n))
            rowNumbers << n;
    QCOMPARE(rowNumbers.size(), 195); // 34, 69, 104, 139 and 174 reached neither
    QVector<QVector<double>> expected(3);
    for (int r = 0; r < rowNumbers.size(); ++r) {
        const int n = rowNumbers.at(r);
        for (int k = 0; k < 2; ++k) {
            if (k == 1 && n == 199)
                continue;
            expected[k] << (lost(k, n) ? qQNaN() : sent[k].at(n));
        }
        if (n != 199)
            expected[2] << (lost(0, n) || lost(1, n) ? qQNaN() : (sent[0].at(n) + sent[1].at(n)) / 2);
    }

    const QJsonObject rows = rowsByPython(file);
    const QJsonArray times = rows.value("times").toArray();
    const QJsonArray columns = rows.value("columns").toArray();
    QCOMPARE(times.size(), rowNumbers.size());
    for (int r = 0; r < rowNumbers.size(); ++r)
        QVERIFY2(std::fabs(times.at(r).toDouble() - rowNumbers.at(r) * dt) < 1e-9,
                 qPrintable(QString("row %1 at %2 s, sample %3 taken at %4 s")
                                .arg(r)
                                .arg(times.at(r).toDouble())
                                .arg(rowNumbers.at(r))
                                .arg(rowNumbers.at(r) * dt)));
    QCOMPARE(columns.size(), 3);
    for (int c = 0; c < 3; ++c) {
        const QJsonArray values = columns.at(c).toArray();
        QCOMPARE(values.size(), expected[c].size());
        for (int r = 0; r < values.size(); ++r) {
            const double want = expected[c].at(r);
            const double got = values.at(r).toDouble(qQNaN());
            const bool same = qIsNaN(want) ? values.at(r).isNull()
                                           : std::fabs(got - want) <= 1e-9 * qMax(1.0, std::fabs(want));
            if (!same)
                QFAIL(qPrintable(QString("column %1, row %2 (sample %3): %4 saved, %5 expected")
                                     .arg(c)
                                     .arg(r)
                                     .arg(rowNumbers.at(r))
                                     .arg(values.at(r).isNull() ? QString("no value") : QString::number(got))
                                     .arg(qIsNaN(want) ? QString("no value") : QString::number(want))));
        }
    }
}

QTEST_MAIN(TestMainWindowFiles)
#include "tst_mainwindow_files.moc"
