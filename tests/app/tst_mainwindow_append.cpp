// Append mode of opening a file, through the window: a second experiment file beside
// slot 0's experiment, lined up by dragging the time-shift dialog's handle; the table
// and the combined experiment follow; a dialog closed without a drag, or dragged back
// to 0, leaves the data as it was; refused files change nothing; the result saved and
// read back.

#include "common.h"
#include "expdata.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "quadrixtypes.h"
#include "readwrite.h"
#include "sensor.h"
#include "settingskeys.h"
#include "syncdata.h"
#include "table.h"
#include "testsupport.h"
#include "windowtest.h"

#include <QDialogButtonBox>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using Doubles = QVector<double>;

namespace {

// An experiment file as the program writes it, in UTF-8: times k * rate, one column
// per (sensor ID, values).
QByteArray experimentFile(double rate, const QVector<QPair<int, Doubles>>& columns, const QString& title)
{
    int n = 0;
    for (const auto& c : columns)
        n = qMax(n, c.second.size());
    QString xml = QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ExpData>\n"
                          "<ExpDataRoot numSensors=\"%1\" numSamples=\"%2\" Rate=\"%3\" title=\"%4\" view=\"Line\" "
                          "activeSens=\"0\" XYIndex=\"-1\" appendIndex=\"0\">%4<Times>")
                      .arg(columns.size())
                      .arg(n)
                      .arg(rate)
                      .arg(title);
    for (int k = 0; k < n; ++k)
        xml += QString("<T t=\"%1\"/>").arg(k * rate, 0, 'f', 6);
    xml += "</Times>";
    for (int i = 0; i < columns.size(); ++i) {
        xml += QString("<Sensor DataIndex=\"%1\" SensorID=\"%2\" Name=\"s%1\" minView=\"0\" maxView=\"0\" "
                       "curveMode=\"-1\" leftPad=\"0\"><Samples>")
                   .arg(i)
                   .arg(columns.at(i).first);
        for (double v : columns.at(i).second)
            xml += QString("<V v=\"%1\"/>").arg(v, 0, 'f', 3);
        xml += "</Samples></Sensor>";
    }
    xml += "<LineMarkers/><BarMarkers/></ExpDataRoot>\n";
    return xml.toUtf8();
}

Doubles ramp(int n, double start, double step)
{
    Doubles v(n);
    for (int k = 0; k < n; ++k)
        v[k] = start + k * step;
    return v;
}

const Doubles A0 = ramp(20, 20.0, 0.25); // amb. temperature, run A
const Doubles A1 = ramp(20, 1.0, 0.125); // voltage, run A
const Doubles B0 = ramp(30, 25.0, 0.5);  // amb. temperature, run B
const Doubles B1 = ramp(30, -2.0, 0.25); // voltage, run B

// What slot 0 holds, to compare before and after.
struct Snapshot
{
    int nSens = 0;
    Doubles x;
    QVector<Doubles> columns;
    QVector<int> pads;
    explicit Snapshot(const ExpData* d)
        : nSens(d->getNSens())
        , x(d->getX())
    {
        for (int i = 0; i < nSens; ++i) {
            columns << d->getYNoConv(i);
            pads << d->getLeftPad(i);
        }
    }
    bool operator==(const Snapshot& o) const
    {
        return nSens == o.nSens && x == o.x && columns == o.columns && pads == o.pads;
    }
};

// Runs `act` on the time-shift dialog once it is the modal window; counts the dialogs seen.
struct SyncDriver
{
    int seen = 0;
    QTimer timer;
    std::function<void(SyncData*)> act;
    SyncDriver()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* dlg = qobject_cast<SyncData*>(QApplication::activeModalWidget())) {
                ++seen;
                if (act)
                    act(dlg);
                // A failed check inside act returns from act only: close the dialog so
                // the test function gets control back instead of act running again.
                if (!act || QTest::currentTestFailed())
                    dlg->reject();
            }
        });
        timer.start(10);
    }
};

// What a drag does to the slider: its handle down, moved through `positions`, let go.
void drag(SyncData* dlg, const QVector<int>& positions)
{
    auto* slider = dlg->findChild<QSlider*>("horizontalSlider");
    slider->setSliderDown(true);
    for (int p : positions)
        slider->setSliderPosition(p);
    slider->setSliderDown(false);
}

} // namespace

class TestMainWindowAppend : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    std::unique_ptr<MainWindow> w;
    QString fileA, fileB;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = tmp.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // A window with run A read into slot 0, as from the command line.
    void windowWithRunA()
    {
        w = std::make_unique<MainWindow>();
        QVERIFY(w->doRead(fileA));
        QCOMPARE(w->data->getNSens(), 2);
    }

private slots:
    void initTestCase()
    {
        WindowTest::quietEnglish();
        auto s = ZantiSettings::openStore();
        s->clear();
        ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, 2);
        s->sync();
        MainWindow::setProcessExit([](int) {});
        fileA = write("runA.xml", experimentFile(0.5, {{SENSOR_AMB_TEMP, A0}, {SENSOR_VOLTAGE, A1}}, "Run A"));
        fileB = write("runB.xml", experimentFile(0.5, {{SENSOR_AMB_TEMP, B0}, {SENSOR_VOLTAGE, B1}}, "Run B"));
        QVERIFY(!fileA.isEmpty() && !fileB.isEmpty());
    }

    void cleanup() { w.reset(); }
    void cleanupTestCase() { MainWindow::setProcessExit(nullptr); }

    // Run B beside run A, its handle dragged to 5 and back to 3 (3 samples later),
    // then OK: the shift of the last drag position stays; the combined experiment
    // follows each drag.
    void appendAndShift()
    {
        STOP_IF_FAILED(windowWithRunA());
        SyncDriver driver;
        Snapshot during(w->data);
        driver.act = [&](SyncData* dlg) {
            auto* slider = dlg->findChild<QSlider*>("horizontalSlider");
            QCOMPARE(slider->maximum(), 100);
            // Run B's temperature is the column the combined experiment shows.
            w->updateSens(0, 2);
            drag(dlg, {1, 2, 3, 4, 5, 4, 3});
            during = Snapshot(w->data);
            ExpData* c = w->mDrum->dataC();
            const int k = w->mDrum->classColumnOf(0);
            QCOMPARE(c->getYNoConv(k), Doubles(3, B0.first()) + B0);
            QCOMPARE(c->getLeftPad(k), 3);
            dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        };
        QVERIFY(w->doReadAppend(fileB));
        if (QTest::currentTestFailed()) // a check inside driver.act failed
            return;
        QCOMPARE(driver.seen, 1);
        QVERIFY(during == Snapshot(w->data));

        ExpData* d = w->data;
        QCOMPARE(d->getNSens(), 4);
        QCOMPARE(d->getYNoConv(0), A0);
        QCOMPARE(d->getYNoConv(1), A1);
        QCOMPARE(d->getYNoConv(2), Doubles(3, B0.first()) + B0);
        QCOMPARE(d->getLeftPad(2), 3);
        QCOMPARE(d->getLeftPad(3), 3);
        QCOMPARE(d->getLeftPad(0), 0);
        // Sample k of run B is drawn at (k + 3) intervals, sample k of run A at k.
        QCOMPARE(d->getXSize(), 33);
        for (int k = 0; k < 33; ++k)
            QCOMPARE(d->getXAt(k), k * 0.5);
        QVERIFY(d->isNeedSave());

        // Slot 0's table: no value in the fillers' rows, run B's first sample at row 3.
        Table* t = w->mDrum->tableAt(0);
        QCOMPARE(t->columnCount(), 5);
        QCOMPARE(t->item(2, 3)->text(), QString("----"));
        QCOMPARE(t->item(3, 3)->text(), d->getSens(2)->valueToString(B0.first()));
        QCOMPARE(t->item(32, 4)->text(), d->getSens(3)->valueToString(B1.last()));
        QCOMPARE(t->item(32, 1)->text(), QString("----"));
        QCOMPARE(t->item(19, 1)->text(), d->getSens(0)->valueToString(A0.last()));

    }

    // The dialog closed without a drag, or after the handle came back to 0, or moved only
    // by the keyboard and clicks: slot 0 holds both runs unshifted, exactly.
    void cancelledShiftLeavesDataUnchanged_data()
    {
        QTest::addColumn<QVector<int>>("drags");
        QTest::addColumn<bool>("keys");
        QTest::newRow("closed at once") << QVector<int>{} << false;
        QTest::newRow("dragged later and back to 0") << QVector<int>{4, 9, 0} << false;
        QTest::newRow("dragged earlier and back to 0") << QVector<int>{-6, -1, 0} << false;
        QTest::newRow("moved by keys and a click on the groove") << QVector<int>{} << true;
    }

    void cancelledShiftLeavesDataUnchanged()
    {
        QFETCH(QVector<int>, drags);
        QFETCH(bool, keys);
        STOP_IF_FAILED(windowWithRunA());
        const Snapshot before(w->data);
        SyncDriver driver;
        driver.act = [&](SyncData* dlg) {
            if (!drags.isEmpty())
                drag(dlg, drags);
            if (keys) {
                auto* slider = dlg->findChild<QSlider*>("horizontalSlider");
                slider->setFocus();
                QTest::keyClick(slider, Qt::Key_Right);
                QTest::keyClick(slider, Qt::Key_PageUp);
                slider->triggerAction(QAbstractSlider::SliderPageStepSub);
            }
            QTest::keyClick(dlg, Qt::Key_Escape);
        };
        QVERIFY(w->doReadAppend(fileB));
        QCOMPARE(driver.seen, 1);
        ExpData* d = w->data;
        QCOMPARE(d->getNSens(), 4);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(d->getYNoConv(i), before.columns.at(i));
            QCOMPARE(d->getLeftPad(i), 0);
        }
        QCOMPARE(d->getYNoConv(2), B0);
        QCOMPARE(d->getYNoConv(3), B1);
        QCOMPARE(d->getLeftPad(2), 0);
        QCOMPARE(d->getX(), ramp(30, 0, 0.5));
    }

    // A file that cannot go beside run A is refused with a message; run A stays as it
    // was and no time-shift dialog opens.
    void refusedFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("why");
        const QByteArray quarter =
            experimentFile(0.25, {{SENSOR_AMB_TEMP, B0}, {SENSOR_VOLTAGE, B1}}, "Run B fast");
        const QByteArray manual = experimentFile(0, {{SENSOR_VOLTAGE, B1}}, "By hand");
        const QByteArray good = experimentFile(0.5, {{SENSOR_VOLTAGE, B1}}, "Run C");
        QTest::newRow("another interval") << quarter << ".xml" << false << "sampled every 0.25 s";
        QTest::newRow("manual sampling") << manual << ".xml" << false << "by hand";
        QTest::newRow("no samples") << experimentFile(0.5, {{SENSOR_VOLTAGE, {}}}, "Empty") << ".xml" << false
                                    << "no samples";
        QTest::newRow("damaged file") << good.left(good.size() / 2) << ".xml" << false << "damaged";
        QTest::newRow("not an experiment file") << good << ".txt" << false << "not an experiment file";
        QTest::newRow("during a run") << good << ".xml" << true << "stop it";
    }

    void refusedFilesChangeNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, suffix);
        QFETCH(bool, running);
        QFETCH(QString, why);
        STOP_IF_FAILED(windowWithRunA());
        const QString name = write(QString("refused%1").arg(suffix), content);
        const Snapshot before(w->data);
        SyncDriver driver;
        w->isRun = running;
        QVERIFY(!w->doReadAppend(name));
        w->isRun = false;
        QVERIFY(before == Snapshot(w->data));
        QCOMPARE(w->data->getAppendIndex(), 0);
        auto* box = w->findChild<QMessageBox*>("fileFailedBox");
        QVERIFY(box);
        QVERIFY2(box->text().contains(why), qPrintable(box->text()));
        QTest::qWait(30);
        QCOMPARE(driver.seen, 0);
    }

    // With nothing in slot 0 the file is simply opened: no second experiment, no dialog.
    void appendToNothingOpens()
    {
        w = std::make_unique<MainWindow>();
        SyncDriver driver;
        QVERIFY(w->doReadAppend(fileB));
        QCOMPARE(w->data->getNSens(), 2);
        QCOMPARE(w->data->getYNoConv(0), B0);
        QCOMPARE(w->data->getAppendIndex(), 0);
        QTest::qWait(30);
        QCOMPARE(driver.seen, 0);
    }

    // Shifted 4 samples earlier and written back as the command-line file (Ctrl+S):
    // read back, both runs, their fillers and the times are as on screen.
    void savedAndReadBack()
    {
        STOP_IF_FAILED(windowWithRunA());
        SyncDriver driver;
        driver.act = [](SyncData* dlg) {
            drag(dlg, {-2, -4});
            dlg->accept();
        };
        QVERIFY(w->doReadAppend(fileB));
        const QString saved = tmp.filePath("both.xml");
        QVERIFY(w->doSave(saved));

        ExpData back(nullptr);
        QString error;
        QVERIFY2(!ReadWrite::read(saved, &back, nullptr, &error).isEmpty(), qPrintable(error));
        QVERIFY(Snapshot(&back) == Snapshot(w->data));
        QCOMPARE(back.getAppendIndex(), 1);
        QCOMPARE(back.getLeftPad(0), 4);
        QCOMPARE(back.getYNoConv(0), Doubles(4, A0.first()) + A0);
        QCOMPARE(back.getYNoConv(3), B1);
        QCOMPARE(back.getX(), ramp(30, 0, 0.5));
    }

    // Only with ZS_SHOT_DIR set, under Xvfb with a window manager: run B starts 3 s
    // later than run A; the handle dragged 6 samples earlier lines them up. The screen
    // is saved with the dialog open, then with slot 0's graph and with its table.
    void appendShot()
    {
        const QString dir = qEnvironmentVariable("ZS_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("screenshots only with ZS_SHOT_DIR");
        Doubles a(40), b(40);
        for (int k = 0; k < 40; ++k) {
            a[k] = 2 * std::sin(2 * M_PI * k * 0.5 / 8);
            b[k] = k < 6 ? 0 : 1.6 * std::sin(2 * M_PI * (k - 6) * 0.5 / 8);
        }
        const QString runA = write("shotA.xml", experimentFile(0.5, {{SENSOR_VOLTAGE, a}}, "Pendulum"));
        const QString runB = write("shotB.xml", experimentFile(0.5, {{SENSOR_VOLTAGE, b}}, "Pendulum again"));
        w = std::make_unique<MainWindow>();
        w->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(w->doRead(runA));
        SyncDriver driver;
        driver.act = [&](SyncData* dlg) {
            driver.timer.stop();
            drag(dlg, {-2, -4, -6});
            QTest::qWait(1500);
            QProcess::execute("import", {"-window", "root", dir + "/append-dialog.png"});
            dlg->accept();
        };
        QVERIFY(w->doReadAppend(runB));
        QTest::qWait(1500);
        QProcess::execute("import", {"-window", "root", dir + "/append-graph.png"});
        w->activePlotChanged(0);
        w->updateView(VIEW_TABLE);
        QTest::qWait(1500);
        QProcess::execute("import", {"-window", "root", dir + "/append-table.png"});
    }
};

QTEST_MAIN(TestMainWindowAppend)
#include "tst_mainwindow_append.moc"
