// The experiment file: a full round trip with every column and marker kind, the
// on-disk form checked by libxml2, files in other encodings, and hostile files that
// must be refused (or tamed) without touching the experiment.

#include "expdata.h"
#include "quadrixtypes.h"
#include "readwrite.h"
#include "sensor.h"
#include "settingskeys.h"
#include "specialfile.h"
#include "testsupport.h"
#include "tinydisk.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Resolves against the source folder, so the tests do not depend on the directory they are started
// from.
QString fixture(const QString& name)
{
    return TestSupport::sourceDir() + QStringLiteral("/tests/core/fixtures/") + name;
}

// Encodes text as the program's own files are encoded, without a byte-order mark. A QString unit
// becomes two bytes, low byte first on any host, so the buffer is twice the text's size and is
// overwritten completely.
QByteArray utf16le(const QString& text)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<ushort>(text.utf16(), text.size(), out.data());
    return out;
}

// Sets the fields that a marker in these tests needs; the offsets, line coefficients, flags and
// picture keep the defaults of MarkerRecord until a test assigns them. y is given in the unit
// shown, which is what write() takes.
MarkerRecord marker(int type, int connectToType, const QString& typeName, int iSens, double x, double y,
                    const QString& text)
{
    MarkerRecord m;
    m.type = type;
    m.connectToType = connectToType;
    m.typeName = typeName;
    m.iSens = iSens;
    m.x = x;
    m.y = y;
    m.text = text;
    return m;
}

// A one-column experiment that a refused file must leave as it is.
void fillSentinel(ExpData& d)
{
    // One voltage column with three samples; isSentinel() looks for this shape, so the two must be
    // changed together.
    d.setDataNew(1, {0, 1, 2}, 1);
    d.addSensorData(0, SENSOR_VOLTAGE, {1, 2, 3}, -1);
}

// The null check on the sensor stands before its ID is read, so an emptied experiment gives false
// rather than a crash.
bool isSentinel(const ExpData& d)
{
    return d.getNSens() == 1 && d.getXSize() == 3 && d.getSens(0) && d.getSens(0)->ID == SENSOR_VOLTAGE;
}

// libxml2's verdict on a saved (UTF-16LE, no byte-order mark) file.
bool xmllintAccepts(const QString& file, QByteArray* err)
{
    // The path is handed to the shell as $0 and not pasted into the command, so spaces or quotes
    // in it do no harm. iconv comes first because the file has neither a mark nor a declaration to
    // tell xmllint its encoding. The result is xmllint's, as the last command of the pipe.
    QByteArray out;
    return TestSupport::runProgram(
               QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("iconv -f UTF-16LE -t UTF-8 \"$0\" | xmllint --noout -"), file},
               60000, &out, err)
        == 0;
}

} // namespace

class TestReadWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTripKeepsEveryColumnAndMarkerKind();
    void savedFileIsBomlessUtf16AndValidXml();
    void failedSaveKeepsThePreviousFile();
    void fullDiskKeepsThePreviousFile_data();
    void fullDiskKeepsThePreviousFile();
    void readsOtherEncodings_data();
    void readsOtherEncodings();
    void readerDefaults_data();
    void readerDefaults();
    void markerElementsAndPictures();
    void unusableViewRangeAndMode_data();
    void unusableViewRangeAndMode();
    void hostileFiles_data();
    void hostileFiles();
    void specialFilesAreRefused_data();
    void specialFilesAreRefused();
    void saveNeverReplacesWhatIsNoFile_data();
    void saveNeverReplacesWhatIsNoFile();
    void longTextsReadBackWhole();
    void textsBeyondAnyRealOneAreCut();
    void picturesShareOneBudget();
    void pictureTextWhereverItStands_data();
    void pictureTextWhereverItStands();
    void largestExperimentReadsBack();

private:
    // Shared by the tests, which keep apart by file name; the rows of one test overwrite the same
    // file one after another. The folder goes with the test object.
    QTemporaryDir tmp;
};

// Runs once before the other tests. The tests further down rely on the unit set here: it decides
// which markers and view ranges are converted between the file and the screen.
void TestReadWrite::initTestCase()
{
    QVERIFY(tmp.isValid());
    // Temperatures are shown in Fahrenheit, so the file's base unit differs from the shown one.
    auto store = ZantiSettings::openStore();
    store->setValue(QStringLiteral("units/celsius"), false);
    // Writes the setting out before a sensor is created and asks for the unit.
    store->sync();
}

// Builds an experiment that uses the optional features together, saves it, has libxml2 check the
// file, and compares what comes back column by column and marker by marker. Values are compared in
// the base unit, view ranges in the unit shown.
void TestReadWrite::roundTripKeepsEveryColumnAndMarkerKind()
{
    // Columns: 0 temperature (°F shown, °C stored), 1 light (short, padded at the
    // front), 2 computed column with its own unit, 3 voltage (bar range, XY column).
    const double dt = 0.1024;
    const int n = 40;
    QVector<double> t(n), temp(n), volt(n), slope(n), light(25);
    for (int i = 0; i < n; ++i) {
        t[i] = i * dt;
        temp[i] = 20 + 0.1 * i;
        volt[i] = 0.01 * i;
        // The square root of two gives values that no short decimal can hold, so this column shows
        // whether computed values keep their digits.
        slope[i] = std::sqrt(2.0) * i / 3.0;
    }
    // 25 values against 40 times: the file must keep the column's own length instead of filling it
    // up.
    for (int i = 0; i < light.size(); ++i)
        light[i] = 100 + i;

    ExpData d;
    d.setDataNew(4, t, dt);
    // The last argument ends up as the column's curve mode hint: 0 here, 1 for the light and -1
    // for the voltage. The computed column has no such argument, so its hint is set directly;
    // together they make the {0, 1, 2, -1} expected after reading.
    d.addSensorData(0, SENSOR_AMB_TEMP, temp, 0);
    d.addSensorData(1, SENSOR_LIGHT, light, 1);
    d.addSpecialSensorData(QStringLiteral("Наклон"), QStringLiteral("°C/s"), 2, slope);
    d.curveModeHint[2] = 2;
    d.addSensorData(3, SENSOR_VOLTAGE, volt, -1);
    d.setLeftPad(1, 3);
    d.setXYIndex(3);
    d.setSelectedSensor(2);
    d.setAppendIndex(1);
    Sensor* v = d.getSens(3);
    v->barUserScale = true;
    v->barUserMin = 0.1;
    v->barUserMax = 0.3;
    // Checks the premise of the test: if the temperature were shown in Celsius, the conversions
    // below would prove nothing.
    QVERIFY(d.getSens(0)->needAltUnit());

    // One range per column, in column order and in the unit shown: 60 to 80 is in °F.
    const QVector<ColumnViewRange> scales{{60, 80}, {0, 500}, {-1, 5}, {0, 0.5}};
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);

    // The text combines a line break, two scripts and the characters that XML must escape.
    MarkerRecord note = marker(0, -1, "annotation", 0, 1.024, 70.5, QStringLiteral("Кипение\nשלום & <ok>"));
    note.bubble = true;
    note.locked = true;
    note.hasPicture = true;
    note.picture = picture;
    note.xOffset = -12;
    note.yOffset = 30;
    // Types and connected types come in pairs: this marker is type 1 connected to 5, and the text
    // after it type 5 connected to 1. The regression and its text are paired in the same way
    // through 4 and 5.
    MarkerRecord xm = marker(1, 5, "marker", 3, 2.048, 0.2, QString());
    MarkerRecord xmText = marker(5, 1, "floating text", 3, 2.048, 0.2, QStringLiteral("t = 2.048 s"));
    xmText.xOffset = 15;
    xmText.yOffset = -20;
    MarkerRecord reg = marker(4, 5, "regression", 2, 1.5, 0.4, QString());
    reg.linX0 = 0.5;
    reg.linX1 = 3.0;
    reg.a = 0.001;
    reg.b = 1.0 / 3.0;
    reg.c = -0.25;
    MarkerRecord regText = marker(5, 4, "floating text", 2, 1.5, 0.4, QStringLiteral("y = 0.333x - 0.25"));
    // Ten records go in and five come back. Apart from the kinds named below, the last one is
    // dropped because the experiment has no column 9.
    const QList<MarkerRecord> line{
        note,
        xm,
        xmText,
        marker(5, -1, "floating text", 1, 1, 1, QStringLiteral("v = 1.2 m/s")), // photogate text: not saved
        reg,
        regText,
        marker(3, 5, "", 0, 1, 70, QString()),                              // tangent: not saved
        marker(5, 3, "floating text", 0, 1, 70, QStringLiteral("slope")),    // its text: not saved
        marker(8, 5, "integral", 0, 1, 70, QString()),                      // integral: not saved
        marker(0, -1, "annotation", 9, 1, 1, QStringLiteral("no such column")),
    };
    const QList<MarkerRecord> bar{marker(0, -1, "annotation", 1, 0, 110, QStringLiteral("bar note"))};

    const QString file = tmp.filePath("roundtrip.xml");
    // An XML parser turns a bare line break inside an attribute into a space, so this title comes
    // back intact only if the break is escaped or kept in a text node. The quotes test the
    // escaping of attributes.
    const QString title = QStringLiteral("Run 1\nLogger 2 \"ü\"");
    QString error;
    QVERIFY2(ReadWrite::write(file, title, &d, scales, line, bar, QStringLiteral("Line,Map"), &error),
             qPrintable(error));
    QByteArray err;
    QVERIFY2(xmllintAccepts(file, &err), err.constData());

    ExpData r;
    ExperimentFileExtras extras;
    // read() returns the stored list of views; an empty string would mean that the file was
    // refused.
    QCOMPARE(ReadWrite::read(file, &r, &extras, &error), QStringLiteral("Line,Map"));
    QCOMPARE(extras.title, title);
    QCOMPARE(r.getNSens(), 4);
    QCOMPARE(r.getX(), t); // times exactly, 0.1024 s apart
    QCOMPARE(r.dt, dt);
    QCOMPARE(r.getXYIndex(), 3);
    QCOMPARE(r.activeSensIndex(), 2);
    QCOMPARE(r.getAppendIndex(), 1);
    QCOMPARE(r.curveModeHint, (QVector<int>{0, 1, 2, -1}));
    QCOMPARE(r.getLeftPad(1), 3);
    // The length stays at 25: the left pad is stored beside the values and not as extra samples.
    QCOMPARE(r.getYSize(1), light.size());

    const int ids[] = {SENSOR_AMB_TEMP, SENSOR_LIGHT, SENSOR_SPECIAL, SENSOR_VOLTAGE};
    for (int i = 0; i < 4; ++i) {
        const Sensor* w = d.getSens(i);
        const Sensor* s = r.getSens(i);
        QVERIFY(s);
        QCOMPARE(s->ID, ids[i]);
        // The file holds the name as the legend shows it, so the reader's plain name equals the
        // writer's legend name.
        QCOMPARE(s->name, w->nameForLegend(true));
        QCOMPARE(s->unitName, w->unitName);
        // Measured values are saved with at least one decimal more than shown, so rounding may
        // move them by half a unit of that last place. With a precision of 1 this allows 0.005;
        // the 1e-12 covers binary rounding.
        const double tolerance = 0.5 * std::pow(10.0, -(int(w->precision) + 1)) + 1e-12;
        for (int j = 0; j < d.getYSize(i); ++j) {
            if (i == 2)
                QCOMPARE(r.getYNoConvAt(i, j), d.getYNoConvAt(i, j)); // computed: every digit
            else
                QVERIFY(std::fabs(r.getYNoConvAt(i, j) - d.getYNoConvAt(i, j)) <= tolerance);
        }
        // The view range comes back in the shown unit (stored as single precision).
        QVERIFY2(std::fabs(s->minView - scales[i].fullMin) < 1e-4 * qMax(1.0, std::fabs(scales[i].fullMin)),
                 qPrintable(QString("column %1 minView %2").arg(i).arg(s->minView)));
        // The tolerance is relative but never below 1e-4: 0.05 for the limit of 500, and 1e-4 for
        // 0.5.
        QVERIFY(std::fabs(s->maxView - scales[i].fullMax) < 1e-4 * qMax(1.0, std::fabs(scales[i].fullMax)));
    }
    QVERIFY(r.getSens(3)->barUserScale);
    QVERIFY(std::fabs(r.getSens(3)->barUserMin - 0.1) < 1e-6);
    QVERIFY(std::fabs(r.getSens(3)->barUserMax - 0.3) < 1e-6);

    // Markers: the saved kinds, in order; y in the base unit as the graph expects it.
    const QList<MarkerRecord> want{note, xm, xmText, reg, regText};
    // The sizes must agree before the loop uses at(k).
    QCOMPARE(extras.lineMarkers.size(), want.size());
    for (int k = 0; k < want.size(); ++k) {
        const MarkerRecord& g = extras.lineMarkers.at(k);
        const MarkerRecord& w = want.at(k);
        QCOMPARE(g.typeName, w.typeName);
        QCOMPARE(g.iSens, w.iSens);
        QCOMPARE(g.x, w.x);
        // The annotation went in at 70.5 °F and must come back as (70.5 - 32) / 1.8, about 21.39
        // °C. Adding 1 to both sides is needed because qFuzzyCompare does not work when a value is
        // zero.
        QVERIFY(qFuzzyCompare(1 + g.y, 1 + d.getSens(w.iSens)->convertFromAltUnit(w.y)));
        QCOMPARE(g.xOffset, w.xOffset);
        QCOMPARE(g.yOffset, w.yOffset);
        QCOMPARE(g.linX0, w.linX0);
        QCOMPARE(g.linX1, w.linX1);
        QCOMPARE(g.a, w.a);
        QCOMPARE(g.b, w.b);
        QCOMPARE(g.c, w.c);
        QCOMPARE(g.text, w.text);
        QCOMPARE(g.bubble, w.bubble);
        QCOMPARE(g.locked, w.locked);
        QCOMPARE(g.hasPicture, w.hasPicture);
    }
    const QImage back = extras.lineMarkers.first().picture;
    QCOMPARE(back.size(), picture.size());
    // Looks at the centre of the picture and allows some deviation in colour, since a lossy
    // picture format does not return the exact red.
    QVERIFY(qRed(back.pixel(20, 10)) > 200 && qGreen(back.pixel(20, 10)) < 60);
    QCOMPARE(extras.barMarkers.size(), 1);
    QCOMPARE(extras.barMarkers.first().text, QStringLiteral("bar note"));
}

// Checks the bytes on the disk rather than the result of reading them, because a reader and a
// writer that share an error would still agree with each other.
void TestReadWrite::savedFileIsBomlessUtf16AndValidXml()
{
    ExpData d;
    d.setDataNew(2, {0, 0.05, 0.1}, 0.05);
    d.addSensorData(0, SENSOR_AMB_TEMP, {21.3, 21.4, 21.5}, 0);
    // Four values for three times: the last one is expected in the file all the same. 1e-5 tempts
    // a number formatter into exponent notation, and the last value needs eleven decimals.
    d.addSpecialSensorData(QStringLiteral("Speed"), QStringLiteral("m/s"), 1, {0.1, 0.2, 1e-5, 103.42135939752});
    const QString file = tmp.filePath("form.xml");
    // A control character (pasted into a title) cannot be stored in XML: it is left out
    // rather than making the file unreadable.
    QVERIFY(ReadWrite::write(file, QStringLiteral("Кипение") + QChar(1), &d, {}, {}, {}, QStringLiteral("Line")));

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The comparison starts at byte 0, so a byte-order mark in front would fail it.
    QVERIFY(bytes.startsWith(utf16le(QStringLiteral("<!DOCTYPE ExpData>\n<ExpDataRoot "))));

    QByteArray err;
    QVERIFY2(xmllintAccepts(file, &err), err.constData());
    ExpData back;
    ExperimentFileExtras extras;
    QCOMPARE(ReadWrite::read(file, &back, &extras), QStringLiteral("Line"));
    QCOMPARE(extras.title, QStringLiteral("Кипение"));

    // Fixed notation: one decimal more than shown (two for the temperature and the
    // computed column), more where the value needs them to read back exactly, never an
    // exponent; times with six decimals below 0.1 s. The computed column's unit
    // travels with it.
    const QString text = QString::fromUtf16(reinterpret_cast<const ushort*>(bytes.constData()), bytes.size() / 2);
    // 21.3 is padded to two decimals, while 1e-5 gets the five it needs.
    for (const char* v : {"21.30", "21.40", "0.10", "0.00001", "103.42135939752"})
        QVERIFY2(text.contains(QStringLiteral("<V v=\"%1\"/>").arg(QLatin1String(v))), v);
    for (const char* t : {"0.000000", "0.050000", "0.100000"})
        QVERIFY2(text.contains(QStringLiteral("<T t=\"%1\"/>").arg(QLatin1String(t))), t);
    // Searches the attribute values of samples and times for an e in either case, the sign of an
    // exponent.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("<[VT] [vt]=\"[^\"]*[eE]"))));
    QVERIFY(text.contains(QLatin1String("unit=\"m/s\"")));
    // Empty marker lists are still written, as empty elements.
    QVERIFY(text.contains(QLatin1String("<LineMarkers/>")));
    QVERIFY(text.contains(QLatin1String("<BarMarkers/>")));
}

// Two saves that must fail: one because the experiment is incomplete, one because the folder does
// not exist. Both must leave a message.
void TestReadWrite::failedSaveKeepsThePreviousFile()
{
    const QString file = tmp.filePath("keep.xml");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("previous experiment");
    }
    // A column without a sensor cannot be saved: nothing of the old file may be lost.
    ExpData d;
    // Two columns are announced and one is filled, so column 1 has no sensor when the save reaches
    // it.
    d.setDataNew(2, {0, 1}, 1);
    d.addSensorData(0, SENSOR_VOLTAGE, {1, 2}, -1);
    QString error;
    QVERIFY(!ReadWrite::write(file, QString(), &d, {}, {}, {}, QString(), &error));
    QVERIFY(!error.isEmpty());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("previous experiment"));

    error.clear();
    // Completes the experiment, so the second failure can come from the folder alone. The cleared
    // error text proves that the message is a new one.
    d.addSensorData(1, SENSOR_LIGHT, {5}, -1);
    QVERIFY(!ReadWrite::write(tmp.filePath("no/such/folder/x.xml"), QString(), &d, {}, {}, {}, QString(), &error));
    QVERIFY(error.contains(QLatin1String("x.xml")));
}

// The byte limits do not describe a requirement on the format. They make sure that a row still
// meets the disk at the moment its name says, even if the format changes size.
void TestReadWrite::fullDiskKeepsThePreviousFile_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("minBytes");
    QTest::addColumn<int>("maxBytes");
    // Qt buffers up to 16 KB before it writes: a smaller file meets the full disk only
    // when it is flushed, a larger one already while it is written.
    QTest::newRow("small file: the disk is full at the flush") << 120 << 5000 << 16000;
    QTest::newRow("large file: the disk is full while writing") << 900 << 40000 << 200000;
}

// A save onto a disk with 4 KB left: it fails, says the system's reason once, and the
// file saved before stays byte for byte; no temporary file is left behind.
void TestReadWrite::fullDiskKeepsThePreviousFile()
{
    QFETCH(int, samples);
    QFETCH(int, minBytes);
    QFETCH(int, maxBytes);
    auto experiment = [](int n, ExpData* d) {
        QVector<double> t(n), v(n);
        for (int i = 0; i < n; ++i) {
            t[i] = 0.1 * i;
            v[i] = 1.0 + 0.001 * i;
        }
        d->setDataNew(1, t, 0.1);
        d->addSensorData(0, SENSOR_VOLTAGE, v, -1);
    };
    ExpData now;
    experiment(samples, &now);
    // The row's file has the size it is meant to have.
    const QString sized = tmp.filePath("sized.xml");
    // A trial save with plenty of room measures the file; without it a row could slip to the other
    // side of Qt's buffer and silently test the wrong case.
    QVERIFY(ReadWrite::write(sized, QStringLiteral("run"), &now, {}, {}, {}, QStringLiteral("Line")));
    const qint64 size = QFileInfo(sized).size();
    QVERIFY2(size >= minBytes && size <= maxBytes, qPrintable(QString::number(size)));

    TinyDisk disk(32);
    // Mounting a small disk may not be possible where the test runs; it is then skipped with the
    // reason instead of failing.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString file = disk.filePath("run.xml");
    ExpData before;
    // The earlier file has three samples and is saved while there is still room.
    experiment(3, &before);
    QVERIFY(ReadWrite::write(file, QStringLiteral("run"), &before, {}, {}, {}, QStringLiteral("Line")));
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = old.readAll();
    // Closed here and opened again after the failed save, so the second reading starts at the
    // beginning of whatever file then bears the name.
    old.close();
    // The smallest new file has at least 5000 bytes and so cannot fit into the 4096 left.
    QVERIFY(disk.fill(4096));

    QString error;
    QVERIFY2(!ReadWrite::write(file, QStringLiteral("run"), &now, {}, {}, {}, QStringLiteral("Line"), &error),
             "a save onto a full disk reported success");
    // Counting instead of searching catches a message in which two layers both add the reason or
    // the file name.
    QCOMPARE(error.count(QStringLiteral("No space left on device")), 1);
    QCOMPARE(error.count(QStringLiteral("run.xml")), 1);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), oldBytes);
    // The listing must show the old file alone; a temporary file left by the failed save would
    // appear here.
    QCOMPARE(disk.files(), QStringList{QStringLiteral("run.xml")});
}

// The fixtures differ in how the encoding can be recognised: by declaration, by byte-order mark,
// or by a declared single-byte code. The non-ASCII titles and names would come out garbled if the
// wrong one were picked.
void TestReadWrite::readsOtherEncodings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lineMarkers");

    QTest::newRow("UTF-8 with declaration, Marker elements as line markers")
        << "exp_utf8.xml" << QStringLiteral("Опыт 1") << "Line,Map" << QStringLiteral("Напряжение") << 1;
    QTest::newRow("UTF-16 big-endian with byte-order mark")
        << "exp_utf16be_bom.xml" << QStringLiteral("ניסוי") << "Line" << QStringLiteral("אור") << 2;
    QTest::newRow("ISO-8859-1 by declaration")
        << "exp_latin1.xml" << QStringLiteral("Température") << "Line" << QStringLiteral("Température °") << 0;
}

void TestReadWrite::readsOtherEncodings()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, view);
    QFETCH(QString, name);
    QFETCH(int, lineMarkers);
    ExpData d;
    ExperimentFileExtras extras;
    QString error;
    QCOMPARE(ReadWrite::read(fixture(file), &d, &extras, &error), view);
    QCOMPARE(extras.title, title);
    QCOMPARE(d.getSens(0)->name, name);
    QCOMPARE(extras.lineMarkers.size(), lineMarkers);
    // The UTF-8 fixture has three times, the other two have two.
    QCOMPARE(d.getXSize(), 2 + (file == "exp_utf8.xml" ? 1 : 0));
    if (file == "exp_utf8.xml") {
        QCOMPARE(d.getSens(1)->unitName, QStringLiteral("м/с"));
        // Its second column holds one value fewer than there are times and must not be filled up.
        QCOMPARE(d.getYSize(1), 2);
        QCOMPARE(extras.lineMarkers.first().text, QStringLiteral("Метка"));
    }
    if (file == "exp_utf16be_bom.xml") {
        // This fixture also carries the optional attributes, so their reading is checked on a file
        // the current writer did not just produce.
        QCOMPARE(d.getAppendIndex(), 2);
        QVERIFY(d.getSens(0)->barUserScale);
        QCOMPARE(d.getLeftPad(0), 1);
        QCOMPARE(d.curveModeHint.value(0), 2);
    }
}

// The title is looked for in the root's text first, then in its attribute, and last in the file
// name.
void TestReadWrite::readerDefaults_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("view");

    QTest::newRow("no title anywhere: the file name up to its first point")
        << "run.2.xml" << "<ExpDataRoot numSensors=\"0\"/>" << "run" << "Line";
    // An attribute that is present but empty counts as a title: the result is empty and not "a"
    // from the file name.
    QTest::newRow("empty title attribute and no text")
        << "a.xml" << "<ExpDataRoot numSensors=\"0\" title=\"\" view=\"Map\"/>" << "" << "Map";
    QTest::newRow("text node wins over the attribute")
        << "b.xml" << "<ExpDataRoot title=\"attr\">text<Times/></ExpDataRoot>" << "text" << "Line";
    QTest::newRow("white space only is no title text")
        << "c.xml" << "<ExpDataRoot title=\"attr\">\n <Times/></ExpDataRoot>" << "attr" << "Line";
}

// The file is written without mark or declaration, like the program's own, and its name matters
// since it can become the title.
void TestReadWrite::readerDefaults()
{
    QFETCH(QString, fileName);
    QFETCH(QString, xml);
    QFETCH(QString, title);
    QFETCH(QString, view);
    const QString file = tmp.filePath(fileName);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(utf16le(xml));
    f.close();
    ExpData d;
    ExperimentFileExtras extras;
    QCOMPARE(ReadWrite::read(file, &d, &extras), view);
    QCOMPARE(extras.title, title);
}

// Reads a handwritten file that holds old and new marker elements side by side, with texts in two
// places and pictures in two formats.
void TestReadWrite::markerElementsAndPictures()
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    // The picture of the first marker is filled in at %1 as Base64. The second marker says that it
    // has a compressed picture, but its text does not decode to one.
    const QString xml = QStringLiteral(
        "<!DOCTYPE ExpData><ExpDataRoot numSensors=\"1\"><Times><T t=\"0\"/></Times>"
        "<Sensor DataIndex=\"0\" SensorID=\"27\"><Samples><V v=\"1\"/></Samples></Sensor>"
        "<Marker typeName=\"annotation\" iSens=\"0\" Text=\"old\"><markerTitle>ignored</markerTitle></Marker>"
        "<LineMarkers>"
        "<LineMarker typeName=\"annotation\" iSens=\"0\" Text=\"attr\" image=\"1\" r=\"0.99\">"
        "<markerTitle>title text</markerTitle>%1</LineMarker>"
        "<LineMarker typeName=\"whatever\" iSens=\"0\" image=\"1\" isCompressed=\"1\"><markerTitle/>bm90IGEganBlZw==</LineMarker>"
        "</LineMarkers><BarMarkers><BarMarker iSens=\"0\" Text=\"b\"><markerTitle/></BarMarker></BarMarkers>"
        "</ExpDataRoot>")
                            .arg(QString::fromLatin1(png.toBase64()));
    const QString file = tmp.filePath("markers.xml");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Written as UTF-8 without a declaration, which is XML's default, so the reader must tell it
    // from the UTF-16 without a mark used elsewhere.
    f.write(xml.toUtf8());
    f.close();

    ExpData d;
    ExperimentFileExtras extras;
    QCOMPARE(ReadWrite::read(file, &d, &extras), QStringLiteral("Line"));
    // "LineMarker" elements win over "Marker" elements.
    QCOMPARE(extras.lineMarkers.size(), 2);
    const MarkerRecord& a = extras.lineMarkers.at(0);
    // The child element wins over the Text attribute. In the bar marker below the child is empty,
    // and there the attribute is used.
    QCOMPARE(a.text, QStringLiteral("title text"));
    QCOMPARE(a.r, 0.99);
    QVERIFY(a.hasPicture);
    QCOMPARE(a.picture.size(), QSize(8, 6)); // no "isCompressed": PNG
    const MarkerRecord& b = extras.lineMarkers.at(1);
    // An unknown type name is passed on as it stands, and a missing one reads as an empty string;
    // neither drops the marker.
    QCOMPARE(b.typeName, QStringLiteral("whatever"));
    QVERIFY(b.hasPicture);
    QVERIFY(b.picture.isNull()); // undecodable: an empty picture, still a picture
    QCOMPARE(extras.barMarkers.size(), 1);
    QCOMPARE(extras.barMarkers.first().typeName, QString());
    QCOMPARE(extras.barMarkers.first().text, QStringLiteral("b"));
}

// Single precision ends near 3.4e38, so 1e40 and -1e300 cannot be held. One bad limit is enough to
// discard the pair. Modes are limited to -1 to 2: 7 becomes 2 and -5 becomes -1.
void TestReadWrite::unusableViewRangeAndMode_data()
{
    QTest::addColumn<QString>("minView");
    QTest::addColumn<QString>("maxView");
    QTest::addColumn<int>("curveMode");
    QTest::addColumn<bool>("rangeKept");
    QTest::addColumn<int>("modeRead");

    QTest::newRow("usable range and mode are kept") << "2" << "9" << 1 << true << 1;
    QTest::newRow("maximum beyond single precision") << "0" << "1e40" << 0 << false << 0;
    QTest::newRow("minimum far beyond single precision") << "-1e300" << "5" << 2 << false << 2;
    QTest::newRow("mode above the known ones is hidden") << "2" << "9" << 7 << true << 2;
    QTest::newRow("mode below the known ones is no mode") << "2" << "9" << -5 << true << -1;
}

// A stored view range that single precision cannot hold is ignored (the sensor's own
// range is shown) and a second save writes only finite numbers; a mode out of range
// is clamped and written back clamped.
void TestReadWrite::unusableViewRangeAndMode()
{
    QFETCH(QString, minView);
    QFETCH(QString, maxView);
    QFETCH(int, curveMode);
    QFETCH(bool, rangeKept);
    QFETCH(int, modeRead);
    // Writes a one-column file with the given sensor attributes and reads it into d. False means
    // that the file could not be written or was refused.
    auto readFile = [this](const QString& name, const QString& attributes, ExpData* d) {
        const QString file = tmp.filePath(name);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(utf16le(QStringLiteral("<ExpDataRoot numSensors=\"1\" Rate=\"1\"><Times><T t=\"0\"/><T t=\"1\"/>"
                                       "</Times><Sensor DataIndex=\"0\" SensorID=\"%1\" %2><Samples><V v=\"3\"/>"
                                       "<V v=\"4\"/></Samples></Sensor></ExpDataRoot>")
                            .arg(SENSOR_VOLTAGE)
                            .arg(attributes)));
        f.close();
        ExperimentFileExtras extras;
        return !ReadWrite::read(file, d, &extras).isEmpty();
    };
    ExpData d;
    QVERIFY(readFile(QStringLiteral("range.xml"),
                     QStringLiteral("minView=\"%1\" maxView=\"%2\" curveMode=\"%3\"").arg(minView, maxView).arg(curveMode),
                     &d));
    const Sensor* s = d.getSens(0);
    QVERIFY(s);
    QCOMPARE(d.curveModeHint.value(0), modeRead);
    QVERIFY(std::isfinite(s->minView) && std::isfinite(s->maxView));
    // readSetMinMax tells whether the range came from the file; it must be false when the stored
    // range was discarded.
    QCOMPARE(s->readSetMinMax, rangeKept);
    if (rangeKept) {
        QCOMPARE(s->minView, minView.toDouble());
        QCOMPARE(s->maxView, maxView.toDouble());
    } else {
        // As if the file had stored no range at all.
        ExpData plain;
        // Reading the same file without range attributes yields the sensor's own range to compare
        // with, so the test needs no fixed numbers for it.
        QVERIFY(readFile(QStringLiteral("norange.xml"), QString(), &plain));
        QCOMPARE(s->minView, plain.getSens(0)->minView);
        QCOMPARE(s->maxView, plain.getSens(0)->maxView);
    }

    // Saved again, then read by Python's XML parser: every number is finite.
    const QString again = tmp.filePath(QStringLiteral("range2.xml"));
    QVERIFY(ReadWrite::write(again, QStringLiteral("t"), &d, {}, {}, {}, QStringLiteral("Line")));
    QByteArray out, err;
    // Python's float() accepts "inf" and "nan" as text, so the script has to test for finite
    // values explicitly. It names the encoding because the file has no mark. The last word printed
    // is the mode as written.
    QCOMPARE(TestSupport::runPython(QStringLiteral(
                                        "import sys, math, xml.etree.ElementTree as ET\n"
                                        "s = ET.fromstring(open(sys.argv[1], 'rb').read().decode('utf-16-le')).find('Sensor')\n"
                                        "vals = [float(s.get(k)) for k in ('minView', 'maxView', 'barMinView', 'barMaxView')]\n"
                                        "print(all(math.isfinite(v) for v in vals), s.get('curveMode'))\n"),
                                    {again}, &out, &err),
             0);
    // A mode of 7 in the first file must stand as 2 in the second.
    QCOMPARE(out.trimmed(), QByteArray("True ") + QByteArray::number(modeRead));
}

// A row gives the bytes of a file and the number of columns expected after reading, or -1 if the
// file must be refused. The good document at the start is the base for the damaged ones.
void TestReadWrite::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("columns"); // -1: refused

    const QString head = QStringLiteral("<!DOCTYPE ExpData>\n");
    // Puts the document type in front and encodes as the program does, so a row differs from a
    // normal file just in its body.
    auto doc = [&](const QString& body) { return utf16le(head + body); };
    const QString sensor0 = QStringLiteral(
        "<Sensor DataIndex=\"0\" SensorID=\"27\" Name=\"U\"><Samples><V v=\"1\"/><V v=\"2\"/></Samples></Sensor>");
    const QString times = QStringLiteral("<Times><T t=\"0\"/><T t=\"1\"/></Times>");
    const QByteArray good = doc("<ExpDataRoot numSensors=\"1\" Rate=\"1\">" + times + sensor0 + "</ExpDataRoot>");

    QTest::newRow("empty file is refused") << QByteArray() << -1;
    QTest::newRow("file cut in the middle of a sample is refused") << good.left(good.size() * 2 / 3) << -1;
    // Dropping one byte leaves half a UTF-16 unit at the end.
    QTest::newRow("odd number of UTF-16 bytes is refused") << good.left(good.size() - 1) << -1;
    QTest::newRow("binary junk is refused") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << -1;
    QTest::newRow("negative sensor count is refused")
        << doc("<ExpDataRoot numSensors=\"-1\">" + times + "</ExpDataRoot>") << -1;
    QTest::newRow("two billion sensors are refused")
        << doc("<ExpDataRoot numSensors=\"2000000000\">" + times + sensor0 + "</ExpDataRoot>") << -1;
    // The count does not fit an int and reads as 0. The sensor element then points beyond the
    // columns and is ignored, so the file is accepted with no column.
    QTest::newRow("sensor count beyond int reads as 0")
        << doc("<ExpDataRoot numSensors=\"99999999999999999999\">" + times + sensor0 + "</ExpDataRoot>") << 0;
    QTest::newRow("column index beyond the columns is ignored")
        << doc("<ExpDataRoot numSensors=\"1\">" + times + sensor0
               + "<Sensor DataIndex=\"7\" SensorID=\"20\"><Samples><V v=\"5\"/></Samples></Sensor>"
                 "<Sensor DataIndex=\"-3\" SensorID=\"20\"/></ExpDataRoot>")
        << 1;
    QTest::newRow("second element for a column is ignored")
        << doc("<ExpDataRoot numSensors=\"1\">" + times + sensor0
               + "<Sensor DataIndex=\"0\" SensorID=\"20\"/></ExpDataRoot>")
        << 1;
    // The two columns without an element still need a sensor object; the test asks getSens() for
    // it.
    QTest::newRow("columns without an element get an empty column")
        << doc("<ExpDataRoot numSensors=\"3\">" + times + sensor0 + "</ExpDataRoot>") << 3;
    QTest::newRow("XY index beyond the columns is ignored")
        << doc("<ExpDataRoot numSensors=\"1\" XYIndex=\"40\" activeSens=\"9\">" + times + sensor0 + "</ExpDataRoot>")
        << 1;
    // Combines a negative rate, a pad of the largest int, an unknown mode and values beyond double
    // precision. The general checks in hostileFiles() decide whether the results are usable.
    QTest::newRow("huge and non-finite numbers read as 0, pad and mode tamed")
        << doc("<ExpDataRoot numSensors=\"1\" Rate=\"-5\">" + times
               + "<Sensor DataIndex=\"0\" SensorID=\"27\" leftPad=\"2147483647\" curveMode=\"7\" minView=\"1e999\">"
                 "<Samples><V v=\"1e999\"/><V v=\"nan\"/><V v=\"-inf\"/></Samples></Sensor></ExpDataRoot>")
        << 1;
    // The floating text names column 0, which exists, but it belongs to the marker before it,
    // which is dropped. Of four elements the last alone remains.
    QTest::newRow("markers of missing columns are dropped with their texts")
        << doc("<ExpDataRoot numSensors=\"1\">" + times + sensor0
               + "<LineMarkers><LineMarker typeName=\"marker\" iSens=\"5\"><markerTitle/></LineMarker>"
                 "<LineMarker typeName=\"floating text\" iSens=\"0\"><markerTitle/></LineMarker>"
                 "<LineMarker typeName=\"annotation\" iSens=\"-1\"><markerTitle/></LineMarker>"
                 "<LineMarker typeName=\"annotation\" iSens=\"0\"><markerTitle>kept</markerTitle></LineMarker>"
                 "</LineMarkers></ExpDataRoot>")
        << 1;
    // The parser holds what follows the root at once: a file of 1.5 GB would not fit.
    QTest::newRow("17 million characters after the root are refused")
        << doc("<ExpDataRoot numSensors=\"1\">" + times + sensor0 + "</ExpDataRoot>\n<!--"
               + QString(17 << 20, QLatin1Char('x')) + "-->\n")
        << -1;
    // The counterpart to the row above: a short comment in the same place is normal and must not
    // cause a refusal.
    QTest::newRow("a comment after the root is read")
        << doc("<ExpDataRoot numSensors=\"1\">" + times + sensor0 + "</ExpDataRoot>\n<!-- saved -->\n") << 1;
    QTest::newRow("UTF-16 file claiming UTF-8 still reads")
        << utf16le("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpDataRoot numSensors=\"1\">" + times + sensor0
                   + "</ExpDataRoot>")
        << 1;
    QTest::newRow("broken UTF-8 is refused")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ExpDataRoot numSensors=\"0\" title=\"\xff\xfe\xc3\"/>")
        << -1;
    QTest::newRow("unknown encoding is refused")
        << QByteArray("<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><ExpDataRoot numSensors=\"0\"/>") << -1;
    // Each entity repeats the one before ten times: 20 characters for a become 20 million for g,
    // out of a document of less than a kilobyte.
    QTest::newRow("entity expansion bomb is refused")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE ExpData [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
                      "<ExpDataRoot numSensors=\"0\">&g;</ExpDataRoot>")
        << -1;
    // The reference is left out and the rest of the file accepted. hostileFiles() then checks that
    // the title holds no text from the file named.
    QTest::newRow("external entity is not fetched")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE ExpData [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                      "<ExpDataRoot numSensors=\"0\">&x;</ExpDataRoot>")
        << 0;

    // A JPEG that claims 60000 × 60000 pixels: the picture is left out, not decoded.
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::green);
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        small.save(&b, "JPG");
    }
    // FF C0 marks the start of the frame in a baseline JPEG. After the marker come two bytes of
    // length and one of precision, so the height stands at offset 5 and the width at offset 7. EA
    // 60 is 60000.
    const int sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (sof >= 0) {
        jpeg[sof + 5] = char(0xEA);
        jpeg[sof + 6] = char(0x60);
        jpeg[sof + 7] = char(0xEA);
        jpeg[sof + 8] = char(0x60);
    }
    QTest::newRow("picture claiming 60000 x 60000 pixels is left out")
        << doc("<ExpDataRoot numSensors=\"1\">" + times + sensor0
               + "<LineMarkers><LineMarker typeName=\"annotation\" iSens=\"0\" image=\"1\" isCompressed=\"1\">"
                 "<markerTitle>big</markerTitle>"
               + QString::fromLatin1(jpeg.toBase64()) + "</LineMarker></LineMarkers></ExpDataRoot>")
        << 1;
}

// A refused file must leave a message and change neither the experiment nor the extras. An
// accepted one must satisfy the same general limits whatever the row, and two rows have checks of
// their own.
void TestReadWrite::hostileFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, columns);
    const QString file = tmp.filePath(QStringLiteral("hostile.xml"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();

    ExpData d;
    // Gives the experiment and the title known contents first, so that a partial read before a
    // refusal would show.
    fillSentinel(d);
    ExperimentFileExtras extras;
    extras.title = QStringLiteral("untouched");
    QString error;
    const QString view = ReadWrite::read(file, &d, &extras, &error);
    if (columns < 0) {
        QVERIFY2(view.isEmpty(), "a hostile file was accepted");
        QVERIFY(!error.isEmpty());
        QVERIFY(isSentinel(d));
        QCOMPARE(extras.title, QStringLiteral("untouched"));
        return;
    }
    QVERIFY2(!view.isEmpty(), qPrintable(error));
    QCOMPARE(d.getNSens(), columns);
    for (int i = 0; i < columns; ++i) {
        QVERIFY(d.getSens(i));
        // A pad of 2147483647 must have come down to the column's length.
        QVERIFY(d.getLeftPad(i) <= d.getYSize(i));
        QVERIFY(d.curveModeHint.value(i) >= -1 && d.curveModeHint.value(i) <= 2);
        // Values such as 1e999 or nan must have been replaced by something finite.
        for (int j = 0; j < d.getYSize(i); ++j)
            QVERIFY(std::isfinite(d.getYNoConvAt(i, j)));
    }
    QVERIFY(d.getXYIndex() < columns);
    QVERIFY(d.dt >= 0);
    for (const MarkerRecord& m : extras.lineMarkers) {
        QVERIFY(m.iSens >= 0 && m.iSens < columns);
        QVERIFY(m.picture.width() <= 8192);
    }
    // The tag is a plain char pointer; wrapping the other side in QByteArray compares the text
    // instead of the addresses.
    if (QTest::currentDataTag() == QByteArray("markers of missing columns are dropped with their texts")) {
        QCOMPARE(extras.lineMarkers.size(), 1);
        QCOMPARE(extras.lineMarkers.first().text, QStringLiteral("kept"));
    }
    // "root:" is how the first entry of a Unix password file usually begins.
    QVERIFY(!extras.title.contains(QLatin1String("root:")));
    if (QTest::currentDataTag() == QByteArray("picture claiming 60000 x 60000 pixels is left out")) {
        QCOMPARE(extras.lineMarkers.size(), 1);
        // The marker still says that it has a picture, although none was decoded, just as for
        // other undecodable data.
        QVERIFY(extras.lineMarkers.first().hasPicture);
        QVERIFY(extras.lineMarkers.first().picture.isNull());
    }
}

// The kind travels as an int, because a QtTest column needs a type known to Qt's meta-type system;
// the test casts it back. The reason is a part of the message expected.
void TestReadWrite::specialFilesAreRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe named .xml: refused at once, never waited on") << int(SpecialFile::Pipe) << "a pipe";
    QTest::newRow("zero device named .xml: refused, never read") << int(SpecialFile::EndlessDevice) << "a device";
    QTest::newRow("link to a zero device: refused, never read") << int(SpecialFile::LinkToDevice) << "a device";
    QTest::newRow("read error: told as such, not as a damaged file")
        << int(SpecialFile::ReadError) << SpecialFile::ioErrorText();
    QTest::newRow("file beyond the bound: refused unread") << int(SpecialFile::Sparse) << "larger than";
    QTest::newRow("folder named .xml") << int(SpecialFile::Folder) << "a folder";
}

// Uses a folder of its own for the row, so a pipe or device is never in the way of another test
// that writes run.xml.
void TestReadWrite::specialFilesAreRefused()
{
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.xml"));
    // One byte beyond the bound of 1.5 GB (sparse: it takes no room on the disk).
    QVERIFY(SpecialFile::make(SpecialFile::Kind(kind), file, (qint64(1536) << 20) + 1));
    ExpData d;
    fillSentinel(d);
    ExperimentFileExtras extras;
    QString error;
    QVERIFY(ReadWrite::read(file, &d, &extras, &error).isEmpty());
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The name must be in the message, but once, even when several layers report the failure.
    QCOMPARE(error.count(QStringLiteral("run.xml")), 1);
    // Calling such a thing damaged would blame the contents, which were not the cause.
    QVERIFY2(!error.contains(QStringLiteral("damaged")), qPrintable(error));
    QVERIFY(isSentinel(d));
}

void TestReadWrite::saveNeverReplacesWhatIsNoFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe named .xml") << int(SpecialFile::Pipe) << "a pipe";
    QTest::newRow("link to a zero device") << int(SpecialFile::LinkToDevice) << "a device";
}

// A save onto a pipe or a device fails with the reason, and the thing stays what it was.
void TestReadWrite::saveNeverReplacesWhatIsNoFile()
{
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.xml"));
    QVERIFY(SpecialFile::make(SpecialFile::Kind(kind), file));
    // Taken before the save and with links resolved, so the checks at the end look at the device
    // behind the link.
    const QString thing = QFileInfo(file).canonicalFilePath();
    ExpData d;
    fillSentinel(d);
    QString error;
    QVERIFY(!ReadWrite::write(file, QStringLiteral("t"), &d, {}, {}, {}, QStringLiteral("Line"), &error));
    QVERIFY2(error.contains(reason) && error.count(QStringLiteral("run.xml")) == 1, qPrintable(error));
    const QFileInfo after(thing);
    QVERIFY(after.exists());
    QVERIFY2(!after.isFile(), "the pipe or device was replaced by a file");
}

// Whatever the program writes it reads back whole: a title, a column name, a unit and
// a label of 100,000 characters each (the longest the editors take), in attributes and
// in text nodes, and a group name in front of a column name.
void TestReadWrite::longTextsReadBackWhole()
{
    // Builds n characters from seven letters in turn, with a space at every 97th place. None of
    // the lengths used ends on a space, and no two spaces meet, so trimming or collapsing white
    // space cannot account for a difference.
    auto text = [](int n, char c) {
        QString t;
        t.reserve(n);
        for (int i = 0; i < n; ++i)
            t += QLatin1Char(i % 97 == 96 ? ' ' : char(c + i % 7));
        return t;
    };
    const QString title = text(100000, 'a'), label = text(100000, 'k'), unit = text(100000, 'u');
    const QString group = text(32767, 'g'); // a line edit's longest text
    ExpData d;
    d.setDataNew(2, {0, 1}, 1);
    d.addSpecialSensorData(text(100000, 'n'), unit, 0, {1, 2});
    d.addSensorData(1, SENSOR_VOLTAGE, {3, 4}, -1);
    // The group name is joined to the name when saving: the column comes back as "<group> -
    // Voltage", longer than the group name alone.
    d.getSens(1)->groupName = group;
    const QList<MarkerRecord> markers{marker(0, -1, "annotation", 0, 0.5, 1.5, label),
                                      marker(0, -1, "annotation", 1, 0.5, 3.5, text(5000, 'q'))};
    const QString file = tmp.filePath("longwhole.xml");
    QVERIFY(ReadWrite::write(file, title, &d, {}, markers, {}, QStringLiteral("Line")));

    ExpData back;
    ExperimentFileExtras extras;
    QCOMPARE(ReadWrite::read(file, &back, &extras), QStringLiteral("Line"));
    QCOMPARE(extras.title.size(), 100000);
    QCOMPARE(extras.title, title);
    QCOMPARE(back.getSens(0)->name, d.getSens(0)->name);
    QCOMPARE(back.getSens(0)->unitName, unit);
    QCOMPARE(back.getSens(1)->name, group + QStringLiteral(" - Voltage"));
    QCOMPARE(extras.lineMarkers.size(), 2);
    QCOMPARE(extras.lineMarkers.at(0).text, label);
    QCOMPARE(extras.lineMarkers.at(1).text.size(), 5000);
    // An empty list of notices proves that the reader did not consider anything too long.
    QVERIFY2(extras.notices.isEmpty(), qPrintable(extras.notices.join('\n')));
}

// Texts longer than anything the program writes come from elsewhere: each is cut to
// its first 100,000 characters, the rest of the file is read, and the reader says so.
void TestReadWrite::textsBeyondAnyRealOneAreCut()
{
    // Two and a half times the limit, so a cut is certain to show.
    const int n = 250000;
    const QString longText(n, QLatin1Char('x'));
    ExpData d;
    d.setDataNew(1, {0, 1}, 1);
    d.addSpecialSensorData(longText, longText, 0, {1, 2});
    // The short second marker comes after the long texts and shows that reading went on behind
    // them.
    const QList<MarkerRecord> markers{marker(0, -1, "annotation", 0, 0.5, 1.5, longText),
                                      marker(0, -1, "annotation", 0, 0.7, 1.2, QStringLiteral("short"))};
    const QString file = tmp.filePath("long.xml");
    QVERIFY(ReadWrite::write(file, longText, &d, {}, markers, {}, QStringLiteral("Line")));

    // The title as an attribute only, without the text node.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf16(reinterpret_cast<const ushort*>(f.readAll().constData()), int(f.size() / 2));
    f.close();
    const QString onlyAttribute = tmp.filePath("longattr.xml");
    // Removes the title from between the root's start tag and the first child. The attribute
    // remains, so the second file takes the other way to the title.
    text.replace(QStringLiteral(">") + longText + QStringLiteral("<Times>"), QStringLiteral("><Times>"));
    QFile g(onlyAttribute);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write(utf16le(text));
    g.close();

    for (const QString& path : {file, onlyAttribute}) {
        ExpData back;
        ExperimentFileExtras extras;
        QCOMPARE(ReadWrite::read(path, &back, &extras), QStringLiteral("Line"));
        QCOMPARE(back.getYNoConv(0), (QVector<double>{1, 2}));
        // The four places where the long text was put: title, column name, unit and marker label.
        const QString texts[] = {extras.title, back.getSens(0)->name, back.getSens(0)->unitName,
                                 extras.lineMarkers.value(0).text};
        for (const QString& t : texts)
            QCOMPARE(t, QString(100000, QLatin1Char('x')));
        QCOMPARE(extras.lineMarkers.value(1).text, QStringLiteral("short"));
        // One sentence: the title, the name, the unit and the label, each counted once.
        QCOMPARE(extras.notices.size(), 1);
        const QString notice = extras.notices.first();
        QVERIFY2(notice.contains(QFileInfo(path).fileName()) && notice.contains(QStringLiteral("4 texts"))
                     && notice.contains(QStringLiteral("100000 characters")),
                 qPrintable(notice));
    }
}

// A file's pictures are kept at the balloon's picture size: camera photos are scaled
// down as they are decoded, none is left out for its size, and a file with more pictures
// than any lesson has stops taking them at 32 M pixels (128 MB) all together.
void TestReadWrite::picturesShareOneBudget()
{
    // A single-coloured picture compresses to very little, so the files stay small while the
    // decoded pictures are large.
    auto jpegOf = [](const QSize& size) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QByteArray jpeg;
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        picture.save(&b, "JPG");
        return jpeg;
    };
    // Puts the same picture into count markers, whose texts are their numbers. The file is written
    // by hand because the program itself might scale the pictures before saving.
    auto fileWith = [this](const QByteArray& jpeg, int count, const QString& name) {
        QString markers;
        for (int k = 0; k < count; ++k)
            markers += QStringLiteral("<LineMarker typeName=\"annotation\" iSens=\"0\" image=\"1\" isCompressed=\"1\">"
                                      "<markerTitle>%1</markerTitle>%2</LineMarker>")
                           .arg(k)
                           .arg(QString::fromLatin1(jpeg.toBase64()));
        const QString file = tmp.filePath(name);
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(utf16le(QStringLiteral("<ExpDataRoot numSensors=\"1\"><Times><T t=\"0\"/></Times>"
                                           "<Sensor DataIndex=\"0\" SensorID=\"27\"><Samples><V v=\"1\"/></Samples>"
                                           "</Sensor><LineMarkers>%1</LineMarkers></ExpDataRoot>")
                                .arg(markers)));
        return file;
    };

    // Eight 4000 x 3000 photos (96 M pixels as taken): every one, at 512 x 384.
    {
        ExpData d;
        ExperimentFileExtras extras;
        QCOMPARE(ReadWrite::read(fileWith(jpegOf(QSize(4000, 3000)), 8, "photos.xml"), &d, &extras),
                 QStringLiteral("Line"));
        // The longer side comes down from 4000 to 512, and 3000 * 512 / 4000 = 384 keeps the
        // proportions. Eight of these take about 1.6 M pixels, so the budget counts the scaled
        // size and not the 96 M pixels of the originals.
        QCOMPARE(extras.lineMarkers.size(), 8);
        for (const MarkerRecord& m : extras.lineMarkers) {
            QVERIFY(m.hasPicture);
            QCOMPARE(m.picture.size(), QSize(512, 384));
        }
    }
    // 140 pictures of 512 x 512: the first 128 make 32 M pixels, the rest are left out.
    {
        ExpData d;
        ExperimentFileExtras extras;
        QCOMPARE(ReadWrite::read(fileWith(jpegOf(QSize(512, 512)), 140, "many.xml"), &d, &extras),
                 QStringLiteral("Line"));
        // Running out of the budget drops pictures but no markers.
        QCOMPARE(extras.lineMarkers.size(), 140);
        for (int k = 0; k < 140; ++k) {
            QVERIFY(extras.lineMarkers.at(k).hasPicture);
            // One picture has 262,144 pixels; 128 of them make 33,554,432, which is exactly 32 *
            // 1024 * 1024. The picture that reaches the limit is still taken and the next one is
            // not.
            QCOMPARE(extras.lineMarkers.at(k).picture.isNull(), k >= 128);
        }
    }
}

// A picture's Base64 is read the same way wherever it stands, and a damaged file around
// it is refused with the place of the damage.
void TestReadWrite::pictureTextWhereverItStands_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("decoded"); // the picture is the one written
    QTest::addColumn<QString>("refusal"); // empty: read; else the refusal's text holds it

    // A noisy picture, so that its JPEG takes a few thousand Base64 characters.
    QImage img(96, 64, QImage::Format_RGB32);
    // Uses a fixed formula instead of random numbers, since the test function must build the same
    // picture again to compare with. Both places have to be changed together.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x * 37 + y * 91) % 256, (x * x + y * 13) % 256, (x * y * 7) % 256));
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPG", 95);
    }
    const QString b64 = QString::fromLatin1(jpeg.toBase64());
    // The row with a cut file needs more than 2000 characters of Base64, and the padded rows need
    // enough lines to reach their size.
    QVERIFY(b64.size() > 3000);
    QString wrapped; // as MIME writes it: lines of 76 characters
    for (int i = 0; i < b64.size(); i += 76)
        wrapped += b64.mid(i, 76) + QLatin1Char('\n');
    // Splits at the middle. The first half has an even length but need not be a multiple of four,
    // so the halves may be decodable just when joined.
    const QString half1 = b64.left(b64.size() / 4 * 2), half2 = b64.mid(b64.size() / 4 * 2);

    const QString head = QStringLiteral(
        "<!DOCTYPE ExpData>\n<ExpDataRoot numSensors=\"1\" Rate=\"1\">\n<Times><T t=\"0\"/></Times>\n"
        "<Sensor DataIndex=\"0\" SensorID=\"27\"><Samples><V v=\"1\"/></Samples></Sensor>\n<LineMarkers>\n");
    const QString open = QStringLiteral(
        "<LineMarker typeName=\"annotation\" iSens=\"0\" image=\"1\" isCompressed=\"1\"><markerTitle>p</markerTitle>");
    const QString tail = QStringLiteral("</LineMarker>\n</LineMarkers>\n</ExpDataRoot>\n");
    auto le = [](const QString& t) { return utf16le(t); };
    // Writes the mark FE FF and then the text with the high byte first, starting behind those two
    // bytes.
    auto beWithMark = [](const QString& t) {
        QByteArray out(2 + t.size() * 2, Qt::Uninitialized);
        out[0] = char(0xFE);
        out[1] = char(0xFF);
        qToBigEndian<ushort>(t.utf16(), t.size(), out.data() + 2);
        return out;
    };

    QTest::newRow("as the program writes it") << le(head + open + b64 + tail) << true << QString();
    QTest::newRow("big-endian with a byte-order mark") << beWithMark(head + open + b64 + tail) << true << QString();
    QTest::newRow("UTF-8 with a declaration")
        << QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + head + open + b64 + tail).toUtf8() << true
        << QString();
    QTest::newRow("in lines of 76 characters") << le(head + open + wrapped + tail) << true << QString();
    // The same lines, each followed by so much white space that the picture's text takes
    // megabytes: it is read in many pieces, and the line count of a damage behind it
    // covers every one of them.
    QString padded;
    // A line of 76 characters grows to 40,077 with its break and spaces, so some fifty lines pass
    // two million characters.
    for (int i = 0; i < b64.size(); i += 76)
        padded += b64.mid(i, 76) + QLatin1Char('\n') + QString(40000, QLatin1Char(' '));
    QVERIFY(padded.size() > 2000000);
    QTest::newRow("in lines padded to megabytes") << le(head + open + padded + tail) << true << QString();
    QTest::newRow("big-endian, in lines padded to megabytes")
        << beWithMark(head + open + padded + tail) << true << QString();
    {
        // Computes the place of the damage from the text: the line is the number of breaks plus
        // one, the column the number of characters after the last break. The padding ends with
        // 40,000 spaces, so with the 12 characters of the tag the column is 40012.
        const QString upTo = head + open + padded + "</LineMarkr>";
        QTest::newRow("misspelt end tag after a picture of megabytes: refused at its place")
            << le(upTo + "\n</LineMarkers>\n</ExpDataRoot>\n") << false
            << QStringLiteral("line %1, column %2")
                   .arg(upTo.count(QLatin1Char('\n')) + 1)
                   .arg(upTo.size() - upTo.lastIndexOf(QLatin1Char('\n')) - 1);
    }
    // A comment does not end the marker's text: the parts before and after it are joined before
    // decoding.
    QTest::newRow("split by a comment: both halves count")
        << le(head + open + half1 + "<!-- cut -->" + half2 + tail) << true << QString();
    // Text inside a comment is not content, so the marker has a picture entry but nothing to
    // decode.
    QTest::newRow("in a comment: no picture text")
        << le(head + open + "<!--" + b64 + "-->" + tail) << false << QString();
    // The characters in front become part of the same text, which then no longer decodes to the
    // picture. The ">" also checks that the picture's start is not looked for by that character.
    QTest::newRow("after a text of its own: one text")
        << le(head + open + "x>" + b64 + tail) << false << QString();
    // The place of the damage, counted by hand: line 6, where the parser stops after the
    // marker's start, the picture and the 12 characters of "</LineMarkr>".
    QTest::newRow("misspelt end tag after the picture: refused at its place")
        << le(head + open + b64 + "</LineMarkr>\n</LineMarkers>\n</ExpDataRoot>\n") << false
        << QStringLiteral("line 6, column %1").arg(open.size() + b64.size() + 12);
    // Text is not allowed outside the root element, in front of it or behind it. These rows check
    // that a long run of Base64 there is not skipped over as if it were a picture.
    QTest::newRow("picture text before the root: refused")
        << le("<!DOCTYPE ExpData>" + b64 + "\n<ExpDataRoot numSensors=\"0\"/>\n") << false << QStringLiteral("line 1");
    QTest::newRow("picture text after the root: refused")
        << le("<!DOCTYPE ExpData>\n<ExpDataRoot numSensors=\"0\"/>" + b64 + "<x/>") << false
        << QStringLiteral("line 2");
    QTest::newRow("file cut in the picture: refused") << le(head + open + b64.left(2000)) << false
                                                      << QStringLiteral("line 6");
    // The entity is not declared, which is an error in the middle of the picture's text; the part
    // before it must not be accepted as the whole.
    QTest::newRow("unknown entity in the picture: refused")
        << le(head + open + half1 + "&bad;" + half2 + tail) << false << QStringLiteral("line 6");
}

// Three outcomes: refused with the place in the message and the experiment unchanged, read without
// a picture, or read with the exact picture.
void TestReadWrite::pictureTextWhereverItStands()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, decoded);
    QFETCH(QString, refusal);
    const QString file = tmp.filePath(QStringLiteral("picture.xml"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();

    ExpData d;
    fillSentinel(d);
    ExperimentFileExtras extras;
    QString error;
    const QString view = ReadWrite::read(file, &d, &extras, &error);
    if (!refusal.isEmpty()) {
        QVERIFY2(view.isEmpty(), "a damaged file was accepted");
        QVERIFY2(error.contains(QStringLiteral("is damaged")) && error.contains(refusal), qPrintable(error));
        QVERIFY(isSentinel(d));
        return;
    }
    QVERIFY2(!view.isEmpty(), qPrintable(error));
    QCOMPARE(extras.lineMarkers.size(), 1);
    const MarkerRecord& m = extras.lineMarkers.first();
    QVERIFY(m.hasPicture);
    // The marker's own text must stay apart from the picture text that follows it.
    QCOMPARE(m.text, QStringLiteral("p"));
    if (!decoded) {
        QVERIFY(m.picture.isNull());
        return;
    }
    // The decoder's own reading of the JPEG, pixel for pixel.
    QImage expected;
    {
        // JPEG is lossy, so the picture read is compared with a decoded JPEG made in the same way
        // and not with the drawing itself. Converting both to one format keeps a difference in
        // pixel layout from counting as a difference in content.
        QImage img(96, 64, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb((x * 37 + y * 91) % 256, (x * x + y * 13) % 256, (x * y * 7) % 256));
        QByteArray jpeg;
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPG", 95);
        expected = QImage::fromData(jpeg, "JPG");
    }
    QCOMPARE(m.picture.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

// The largest experiment of eight loggers, each of 16 sensors and 30,000 samples, with
// the class experiment's 16 means beside them, every value below 0.01 and needing all
// its 17 digits to read back: the file is saved and opened again with every value as
// it was. Such a file passes 256 MB.
void TestReadWrite::largestExperimentReadsBack()
{
    // 144 columns of 30,000 samples make 4,320,000 values.
    constexpr int Columns = 8 * 16 + 16;
    constexpr int Samples = 30000;
    const QString file = tmp.filePath(QStringLiteral("largest.xml"));
    // Values spread over [0.001, 0.01) by the golden ratio's fractions: almost all need
    // 16 or 17 significant digits.
    auto value = [](int column, int sample) {
        // k is different for each pair of column and sample, so swapped columns or shifted samples
        // would show. The value depends on nothing else, and the check can compute it again
        // instead of keeping a copy of the data.
        const double phi = 0.6180339887498949;
        const double k = double(column) * Samples + sample + 1;
        return 0.001 + 0.009 * (k * phi - std::floor(k * phi));
    };
    {
        // The inner scope frees the first experiment before the file is read, so the two are not
        // in memory together.
        ExpData d;
        QVector<double> times(Samples);
        for (int j = 0; j < Samples; ++j)
            times[j] = j * 0.1;
        d.setDataNew(Columns, times, 0.1);
        QVector<double> column(Samples);
        for (int i = 0; i < Columns; ++i) {
            for (int j = 0; j < Samples; ++j)
                column[j] = value(i, j);
            d.addSensorData(i, SENSOR_VOLTAGE, column, -1);
        }
        QString error;
        QVERIFY2(ReadWrite::write(file, QStringLiteral("Largest"), &d, {}, {}, {}, QStringLiteral("Line"), &error),
                 qPrintable(error));
    }
    // 256 << 20 is 268,435,456 bytes, or about 62 for each value. A smaller file would no longer
    // test what the comment above promises.
    QVERIFY2(QFileInfo(file).size() > (qint64(256) << 20), qPrintable(QString::number(QFileInfo(file).size())));

    ExpData back;
    ExperimentFileExtras extras;
    QString error;
    QCOMPARE(ReadWrite::read(file, &back, &extras, &error), QStringLiteral("Line"));
    // Removed before the comparisons, so the space is given back at once even if one of them
    // fails.
    QFile::remove(file);
    QCOMPARE(back.getNSens(), Columns);
    QCOMPARE(back.getXSize(), Samples);
    QCOMPARE(back.getXAt(Samples - 1), 2999.9);
    // Counts the values that differ by exact comparison. QCOMPARE on doubles allows a small
    // relative difference, which would hide a lost last digit.
    int differing = 0;
    for (int i = 0; i < Columns; ++i) {
        // The length is checked before the inner loop reads by index.
        QCOMPARE(back.getYSize(i), Samples);
        for (int j = 0; j < Samples; ++j)
            differing += back.getYNoTempConversionAt(i, j) != value(i, j);
    }
    QCOMPARE(differing, 0);
}

QTEST_MAIN(TestReadWrite)
#include "tst_readwrite.moc"
