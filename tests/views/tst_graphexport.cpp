// A graph exported as PDF, SVG, PostScript and images and checked by pdfinfo, xmllint
// and file(1); printing to a PDF printer; saving and opening an experiment together
// with the markers of its graphs.

#include "expdata.h"
#include "graphexport.h"
#include "myplotmarker.h"
#include "plot.h"
#include "quadrixtypes.h"
#include "scalemanager.h"
#include "sensor.h"
#include "testsupport.h"
#include "tinydisk.h"

#include <qwt_text.h>

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Exports one shared plot to files and has outside programs examine them, then prints it, and at
// the end writes an experiment with its markers and reads it back into fresh objects. initTestCase
// builds the data and the plot; the tests hand the plot to GraphExport and check its result, its
// error text and the file left on disk. Qt Test runs the slots in the order of declaration, and
// the one that puts markers on the shared plot is the last, so the others draw it without them.
QString runTool(const QString& command, const QString& file, int* rc = nullptr)
{
    QByteArray out, err;
    // The shell gets the file as its argument $0 and not as part of the command text, so a path
    // with spaces stays whole while the command may carry options: "file -b" runs as file -b "$0".
    const int code = TestSupport::runProgram(QStringLiteral("/bin/sh"),
                                             {QStringLiteral("-c"), command + QStringLiteral(" \"$0\""), file},
                                             60000, &out, &err);
    if (rc)
        *rc = code;
    // Both streams are joined, so a failed check can show what the tool complained about.
    return QString::fromUtf8(out + err);
}

// Sets only what every kind of marker needs; a picture, a bubble or the regression's values are
// added by the caller on the returned record.
MarkerRecord record(const QString& typeName, int iSens, double x, double y, const QString& text)
{
    MarkerRecord r;
    r.typeName = typeName;
    r.iSens = iSens;
    r.x = x;
    r.y = y;
    r.text = text;
    return r;
}

} // namespace

// One object serves the whole run: files made in tmp and changes to the plot outlast the test that
// made them, so tests that need a fresh file use names of their own.
class TestGraphExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void exportFormats_data();
    void exportFormats();
    void exportFailuresKeepThePreviousFile();
    void exportOnFullDiskKeepsThePreviousFile_data();
    void exportOnFullDiskKeepsThePreviousFile();
    void exportFilters();
    void printToPdfPrinter();
    void cancelledPrintDialogPrintsNothing();
    void saveAndOpenWithGraphMarkers();

private:
    QTemporaryDir tmp;
    ExpData* data = nullptr;
    Plot* plot = nullptr;
};

// Two sensors over 60 samples, 0.1024 apart: the temperature swings between about 15 and 25 in
// slightly more than one sine period, the light climbs from 300 to 418. Different shapes and
// ranges give the graph two distinct curves.
void TestGraphExport::initTestCase()
{
    QVERIFY(tmp.isValid());
    data = new ExpData(nullptr);
    QVector<double> t, temp, light;
    for (int i = 0; i < 60; ++i) {
        t << i * 0.1024;
        temp << 20 + 5 * std::sin(i / 9.0);
        light << 300 + 2 * i;
    }
    // The count of 2 covers the sensor indexes 0 and 1 filled next; the last test expects the same
    // count after reading the file back.
    data->setDataNew(2, t, 0.1024);
    data->addSensorData(0, SENSOR_AMB_TEMP, temp, -1);
    data->addSensorData(1, SENSOR_LIGHT, light, -1);
    plot = new Plot(data, GRAPH_LINE, false, 0);
    plot->setData();
    // The line break matters later: the printer's document name must turn it into " -- ", and a
    // saved file must bring it back unchanged.
    plot->updateTitle(QStringLiteral("Run 1\nLogger 2"));
    plot->resize(760, 420);
    plot->replot();
}

void TestGraphExport::cleanupTestCase()
{
    // The plot was built on the data, so it goes first. Both pointers are null if initTestCase
    // stopped early, and deleting null does nothing.
    delete plot;
    delete data;
}

void TestGraphExport::exportFormats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("checker");
    QTest::addColumn<QString>("expect");

    // At 72 points to 25.4 mm, 300 mm are 850.4 points and 200 mm are 566.9, which pdfinfo rounds
    // to 850 x 567.
    QTest::newRow("PDF, 300 x 200 mm") << "graph.pdf" << "pdfinfo" << "Page size:       850 x 567 pts";
    QTest::newRow("SVG, well-formed") << "graph.svg" << "xmllint --noout" << "";
    QTest::newRow("PostScript made by pdftops") << "graph.ps" << "file -b" << "PostScript document";
    // The same sheet in pixels: 300 / 25.4 * 85 = 1003.9 and 200 / 25.4 * 85 = 669.3, hence 1004 x
    // 669.
    QTest::newRow("PNG at 85 dpi") << "graph.png" << "file -b" << "PNG image data, 1004 x 669";
    QTest::newRow("JPEG picked by suffix") << "graph.jpg" << "file -b" << "JPEG image data";
}

void TestGraphExport::exportFormats()
{
    QFETCH(QString, name);
    QFETCH(QString, checker);
    QFETCH(QString, expect);
    const QString file = tmp.filePath(name);
    QString error;
    // Only the file name tells the format; nothing else in the call does.
    QVERIFY2(GraphExport::renderDocument(plot, file, &error), qPrintable(error));
    QVERIFY(QFileInfo(file).size() > 0);
    int rc = -1;
    const QString report = runTool(checker, file, &rc);
    // Both checks are needed: xmllint reports a malformed file by its exit code, while file(1)
    // also exits with 0 for content of another type, where only the text tells.
    QVERIFY2(rc == 0, qPrintable(report));
    QVERIFY2(report.contains(expect), qPrintable(report));
}

void TestGraphExport::exportFailuresKeepThePreviousFile()
{
    const QString ps = tmp.filePath("old.ps");
    {
        QFile f(ps);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Without pdftops there is no PostScript, and that is said, not hidden.
    const QByteArray path = qgetenv("PATH");
    // With a PATH that leads nowhere pdftops cannot be found, though it is installed for the other
    // tests.
    qputenv("PATH", "/nonexistent");
    QString error;
    // The result is kept and PATH restored before the first check, because a failing QVERIFY
    // leaves the function at once and the later tests would then find none of their tools.
    const bool ok = GraphExport::renderDocument(plot, ps, &error);
    qputenv("PATH", path);
    QVERIFY(!ok);
    QVERIFY(error.contains(QLatin1String("pdftops")));
    QFile f(ps);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old"));

    // An unknown suffix is refused and leaves no file behind; a missing folder is an error naming
    // the file.
    QVERIFY(!GraphExport::renderDocument(plot, tmp.filePath("graph.docx"), &error));
    QVERIFY(!QFile::exists(tmp.filePath("graph.docx")));
    QVERIFY(!GraphExport::renderDocument(plot, tmp.filePath("missing/folder/graph.pdf"), &error));
    QVERIFY(error.contains(QLatin1String("graph.pdf")));
}

void TestGraphExport::exportOnFullDiskKeepsThePreviousFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bare");
    // The largest size the export may have on an ordinary disk. For the small image 16000 keeps it
    // below the buffer's 16384 bytes, so the case really reaches the flush.
    QTest::addColumn<int>("maxBytes");
    // Below Qt's 16 KB write buffer the full disk shows only at the flush.
    QTest::newRow("small image of a bare graph: full at the flush") << "graph.png" << true << 16000;
    QTest::newRow("large image: full while writing") << "graph.png" << false << 10000000;
    QTest::newRow("PDF document") << "graph.pdf" << false << 10000000;
}

// An export onto a full disk fails with the system's reason, once, and the file
// exported before stays byte for byte.
void TestGraphExport::exportOnFullDiskKeepsThePreviousFile()
{
    QFETCH(QString, name);
    QFETCH(bool, bare);
    QFETCH(int, maxBytes);
    // No axes, no title, no curves: a plain area that compresses to a few kilobytes.
    QwtPlot blank;
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        blank.enableAxis(axis, false);
    blank.resize(760, 420);
    blank.replot();
    QwtPlot* graph = bare ? &blank : plot;
    // A first export with enough room shows that this graph can be exported at all and how big it
    // gets, so the later failure comes from the disk. The prefix leaves the suffix, and with it
    // the format, as it was.
    const QString sized = tmp.filePath(QStringLiteral("sized-") + name);
    QString error;
    QVERIFY2(GraphExport::renderDocument(graph, sized, &error), qPrintable(error));
    const qint64 size = QFileInfo(sized).size();
    QVERIFY2(size > 0 && size <= maxBytes, qPrintable(QString::number(size)));

    // Mounting may be impossible on this machine; the test is then skipped, after the part that
    // needs no mount.
    TinyDisk disk(32);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString file = disk.filePath(name);
    const QByteArray oldBytes("the image exported before");
    {
        // The inner scope closes the file, so the old bytes are on the disk before the rest of it
        // is filled.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(oldBytes), qint64(oldBytes.size()));
    }
    QVERIFY(disk.fill(0));
    QVERIFY2(!GraphExport::renderDocument(graph, file, &error), "an export onto a full disk reported success");
    QCOMPARE(error.count(QStringLiteral("No space left on device")), 1);
    QCOMPARE(error.count(name), 1);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), oldBytes);
    // The old file is the only one left: a failed export must also clear away whatever it wrote
    // beside it.
    QCOMPARE(disk.files(), QStringList{name});
}

void TestGraphExport::exportFilters()
{
    const QString filters = GraphExport::exportFilters(true);
    // Two semicolons separate the filters of a Qt file dialog. With true the documents come before
    // the images, with false there are images only.
    QVERIFY(filters.startsWith(
        QLatin1String("PDF Documents (*.pdf);;SVG Documents (*.svg);;Postscript Documents (*.ps);;Images (*.")));
    QVERIFY(filters.contains(QLatin1String(" *.png")));
    QVERIFY(filters.endsWith(QLatin1Char(')')));
    QVERIFY(GraphExport::exportFilters(false).startsWith(QLatin1String("Images (")));
}

void TestGraphExport::printToPdfPrinter()
{
    QPrinter printer(QPrinter::HighResolution);
    // Sets the name and the orientation; the output format and file are chosen afterwards and must
    // not undo them, as pdfinfo has to show the name in the finished file.
    GraphExport::setupPrinter(plot, &printer);
    QCOMPARE(printer.docName(), QStringLiteral("Run 1 -- Logger 2"));
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    const QString file = tmp.filePath("printed.pdf");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    QString error;
    QVERIFY2(GraphExport::printTo(plot, &printer, &error), qPrintable(error));
    QVERIFY(QFileInfo(file).size() > 1000);
    int rc = -1;
    const QString info = runTool(QStringLiteral("pdfinfo"), file, &rc);
    QVERIFY2(rc == 0, qPrintable(info));
    QVERIFY2(info.contains(QLatin1String("Run 1 -- Logger 2")), qPrintable(info));
    QVERIFY2(info.contains(QLatin1String("Bode example")), qPrintable(info));

    // Grey-scale printing frames the canvas with the scales; it still prints.
    QPrinter grey(QPrinter::HighResolution);
    grey.setOutputFormat(QPrinter::PdfFormat);
    grey.setOutputFileName(tmp.filePath("grey.pdf"));
    grey.setColorMode(QPrinter::GrayScale);
    // This printer never went through setupPrinter, and no error text is asked for: printTo has to
    // work without either.
    QVERIFY(GraphExport::printTo(plot, &grey));
    QVERIFY(QFileInfo(tmp.filePath("grey.pdf")).size() > 1000);
}

void TestGraphExport::cancelledPrintDialogPrintsNothing()
{
    bool sawDialog = false;
    // The print call below blocks in the dialog's own event loop, so the timer has to be started
    // before it and fires inside that loop.
    QTimer::singleShot(200, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            sawDialog = true;
            dialog->reject();
        }
    });
    QVERIFY(!GraphExport::print(plot));
    // Tells a cancelled dialog from a print that returned false without ever showing one.
    QVERIFY(sawDialog);
}

void TestGraphExport::saveAndOpenWithGraphMarkers()
{
    // The line graph: an annotation with a picture, an x-marker with its text and a
    // regression with its text; the bar graph: one annotation.
    MarkerRecord note = record(QStringLiteral("annotation"), 0, 1.0, 22.0, QStringLiteral("boiling"));
    note.bubble = true;
    note.hasPicture = true;
    note.picture = QImage(30, 30, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    note.picture.fill(Qt::blue);
    MarkerRecord reg = record(QStringLiteral("regression"), 1, 2.0, 310, QString());
    reg.linX0 = 1;
    reg.linX1 = 4;
    reg.b = 2;
    reg.c = 300;
    // Each floating text stands right behind the marker it belongs to and repeats its sensor and
    // position. Keep the pairs together: the checks below expect entry 1 linked to 2 and entry 3
    // to 4.
    const QList<MarkerRecord> records{note,
                                      record(QStringLiteral("marker"), 1, 3.0, 320, QString()),
                                      record(QStringLiteral("floating text"), 1, 3.0, 320, QStringLiteral("x")),
                                      reg,
                                      record(QStringLiteral("floating text"), 1, 2.0, 310, QStringLiteral("y = 2x"))};
    QList<myPlotMarker*> list;
    for (const MarkerRecord& r : records)
        list << GraphExport::fromRecord(r);
    plot->setMarkers(list);
    Plot bar(data, GRAPH_BAR, false, 0);
    bar.setMarkers({GraphExport::fromRecord(record(QStringLiteral("annotation"), 1, 0, 300, QStringLiteral("bar")))});
    QCOMPARE(plot->markers.size(), 5);
    QCOMPARE(plot->markers.at(1)->connectTo, plot->markers.at(2));

    // The write call receives the data, the scales and the markers but not the plot, so the modes
    // of the curves must be stored in the data first.
    plot->keepCurveModesInData();
    const QString file = tmp.filePath("graphs.xml");
    QString error;
    QVERIFY2(GraphExport::write(file, plot->title().text(), data, plot->scaler->scales, plot->markers, bar.markers,
                                QStringLiteral("Line"), &error),
             qPrintable(error));

    // Fresh objects, so nothing left in the originals can make a comparison pass. The data is
    // declared before its plots and is therefore destroyed after them.
    ExpData opened(nullptr);
    Plot graph2(&opened, GRAPH_LINE, false, 1);
    Plot bar2(&opened, GRAPH_BAR, false, 1);
    // The text given to write as "Line" comes back as the result; a refused file gives an empty
    // one.
    QCOMPARE(GraphExport::read(file, &opened, &graph2, &bar2, &error), QStringLiteral("Line"));
    QCOMPARE(graph2.title().text(), QStringLiteral("Run 1\nLogger 2"));
    QCOMPARE(bar2.title().text(), QStringLiteral("Run 1\nLogger 2"));
    QCOMPARE(graph2.markers.size(), 5);
    const int kinds[] = {MARKER_ANNOTATE, MARKER_X, MARKER_FLOATING_TEXT, MARKER_REGRESSION, MARKER_FLOATING_TEXT};
    for (int k = 0; k < 5; ++k) {
        QCOMPARE(graph2.markers.at(k)->type, kinds[k]);
        QCOMPARE(graph2.markers.at(k)->iSens, plot->markers.at(k)->iSens);
        QCOMPARE(graph2.markers.at(k)->xValue(), plot->markers.at(k)->xValue());
        QVERIFY(qFuzzyCompare(graph2.markers.at(k)->yValue(), plot->markers.at(k)->yValue()));
    }
    QCOMPARE(graph2.markers.at(0)->label().text(), QStringLiteral("boiling"));
    QVERIFY(graph2.markers.at(0)->isBubble());
    QVERIFY(graph2.markers.at(0)->isPic());
    QCOMPARE(graph2.markers.at(0)->getPic().size(), QSize(30, 30));
    // The links must lead to the markers of the new graph, not to those that were saved.
    QCOMPARE(graph2.markers.at(1)->connectTo, graph2.markers.at(2));
    QCOMPARE(graph2.markers.at(3)->connectTo, graph2.markers.at(4));
    QCOMPARE(graph2.markers.at(3)->b, 2.0);
    QCOMPARE(bar2.markers.size(), 1);
    QCOMPARE(bar2.markers.first()->label().text(), QStringLiteral("bar"));

    // A refused file leaves the graphs as they were.
    QFile junk(tmp.filePath("junk.xml"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // A negative sensor count must be refused before anything is replaced: the five markers and
    // two sensors of the previous read are still there.
    junk.write("<ExpDataRoot numSensors=\"-4\"/>");
    junk.close();
    QVERIFY(GraphExport::read(junk.fileName(), &opened, &graph2, &bar2, &error).isEmpty());
    QCOMPARE(graph2.markers.size(), 5);
    QCOMPARE(opened.getNSens(), 2);
}

QTEST_MAIN(TestGraphExport)
#include "tst_graphexport.moc"
