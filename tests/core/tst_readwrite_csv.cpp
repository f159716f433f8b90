// CSV export read back by Python's csv module in languages with a decimal point and
// with a decimal comma; import of fixtures (CRLF, byte-order mark, missing values)
// and the files the import refuses.

#include "common.h"
#include "expdata.h"
#include "quadrixtypes.h"
#include "readwrite.h"
#include "sensor.h"
#include "specialfile.h"
#include "testsupport.h"
#include "tinydisk.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Reads a CSV file the way a spreadsheet user's script would: the "sep=" line names
// the delimiter, blanks after it are skipped.
const char* const PythonReader = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    first = f.readline()
    if first.startswith('sep='):
        delim = first.strip()[4:]
    else:
        delim = ','
        f.seek(0)
    rows = list(csv.reader(f, delimiter=delim, skipinitialspace=True))
print(json.dumps({'sep': delim, 'rows': rows}))
)";

QString fixture(const QString& name)
{
    return TestSupport::sourceDir() + QStringLiteral("/tests/core/fixtures/") + name;
}

void chooseLanguage(const QString& code)
{
    Common::locale = code;
    Common::isLocaleRead = true;
}

double number(QString text)
{
    return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

} // namespace

class TestReadWriteCsv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(tmp.isValid()); }
    void exportReadBackByPython_data();
    void exportReadBackByPython();
    void timeColumnByInterval_data();
    void timeColumnByInterval();
    void importFixtures_data();
    void importFixtures();
    void exportThenImportKeepsNamesUnitsValues();
    void combinedExportNamesColumnsAsTheLegend();
    void exportWritesTheTablesTexts_data();
    void exportWritesTheTablesTexts();
    void largestCombinedExportImportsAgain();
    void exportBeyondTheImportsBoundIsRefused();
    void importRefusals_data();
    void importRefusals();
    void importRefusesSpecialFiles_data();
    void importRefusesSpecialFiles();
    void exportOnFullDiskKeepsThePreviousFile_data();
    void exportOnFullDiskKeepsThePreviousFile();

private:
    QTemporaryDir tmp;
};

void TestReadWriteCsv::exportReadBackByPython_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<bool>("germanSystem");

    QTest::newRow("English: comma between fields") << "en_US" << "," << false;
    QTest::newRow("Russian: semicolon and decimal comma") << "ru_RU" << ";" << false;
    QTest::newRow("Azerbaijani: decimal comma, so semicolon") << "az_AZ" << ";" << false;
    QTest::newRow("German system: decimal comma, so semicolon") << "def" << ";" << true;
}

void TestReadWriteCsv::exportReadBackByPython()
{
    QFETCH(QString, language);
    QFETCH(QString, sep);
    QFETCH(bool, germanSystem);

    if (germanSystem && QLocale::system().decimalPoint() != QLatin1Char(',')) {
        // The system's number format is fixed when the program starts: this row runs
        // again in a child started with a German number format. The child is marked,
        // so that a child that still does not get that format fails instead of
        // starting another child.
        if (qEnvironmentVariableIsSet("ZS_GERMAN_CSV_CHILD"))
            QFAIL(qPrintable(QStringLiteral("no German number format in the child (LC_ALL=%1, LC_NUMERIC=%2)")
                                 .arg(qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_NUMERIC"))));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZS_GERMAN_CSV_CHILD"), QStringLiteral("1"));
        // LC_ALL would override the number format.
        env.remove(QStringLiteral("LC_ALL"));
        env.insert(QStringLiteral("LC_NUMERIC"), QStringLiteral("de_DE.UTF-8"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("exportReadBackByPython:") + QString::fromLatin1(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(120000));
        QVERIFY2(child.exitCode() == 0, child.readAll().constData());
        return;
    }
    chooseLanguage(language == QLatin1String("def") ? QLocale::system().name() : language);

    const double dt = 0.1024;
    ExpData d;
    QVector<double> t, temp, speed;
    for (int i = 0; i < 12; ++i) {
        t << i * dt;
        temp << 21.3 + 0.25 * i;
        speed << -1.5 + i / 7.0;
    }
    d.setDataNew(4, t, dt);
    d.addSensorData(0, SENSOR_AMB_TEMP, temp, -1);
    d.addSpecialSensorData(QStringLiteral("Скорость"), QStringLiteral("м/с"), 1, speed);
    d.addSpecialSensorData(QStringLiteral("Speed, smoothed \"fast\""), QStringLiteral("m/s"), 2, speed.mid(0, 7));
    d.addSensorData(3, SENSOR_LIGHT, {1200, 1300, 1400}, -1);

    const QString file = tmp.filePath(QStringLiteral("export-%1.csv").arg(language));
    QString error;
    QVERIFY2(ReadWrite::exportCSV(file, &d, false, QStringLiteral("Time [s]"), &error), qPrintable(error));

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    QCOMPARE(raw.startsWith("sep=;\n"), sep == QLatin1String(";"));
    QVERIFY(!raw.contains('\r'));

    QByteArray out, err;
    QCOMPARE(TestSupport::runPython(QString::fromLatin1(PythonReader), {file}, &out, &err), 0);
    const QJsonObject parsed = QJsonDocument::fromJson(out).object();
    QCOMPARE(parsed.value("sep").toString(), sep);
    const QJsonArray rows = parsed.value("rows").toArray();
    QCOMPARE(rows.size(), t.size() + 1);

    const QJsonArray header = rows.at(0).toArray();
    QCOMPARE(header.size(), 5);
    QCOMPARE(header.at(0).toString(), QStringLiteral("Time [s]"));
    for (int j = 0; j < 4; ++j)
        QCOMPARE(header.at(j + 1).toString(), d.getSens(j)->getNameWithUnit(false));

    for (int i = 0; i < t.size(); ++i) {
        const QJsonArray row = rows.at(i + 1).toArray();
        QCOMPARE(row.size(), 5);
        // Times are exact, even at 0.1024 s.
        QCOMPARE(number(row.at(0).toString()), t.at(i));
        for (int j = 0; j < 4; ++j) {
            const QString field = row.at(j + 1).toString();
            if (i >= d.getYSize(j)) {
                QCOMPARE(field, QStringLiteral("---"));
                continue;
            }
            // Cut to the sensor's decimals, as the table shows it.
            const int p = int(d.getSens(j)->precision);
            const double shown = number(field), v = d.getYAt(j, i);
            QVERIFY2(shown <= v + 1e-9 && v - shown < std::pow(10.0, -p) - 1e-9,
                     qPrintable(QString("row %1 column %2: %3").arg(i).arg(j).arg(field)));
            if (p > 0)
                QCOMPARE(field.contains(QLatin1Char(',')), sep == QLatin1String(";"));
        }
    }
}

void TestReadWriteCsv::timeColumnByInterval_data()
{
    QTest::addColumn<double>("dt");
    QTest::addColumn<QStringList>("times");

    QTest::newRow("0.5 s: one decimal and five more") << 0.5 << QStringList{"0.000000", "0.500000", "1.000000"};
    QTest::newRow("0.04 s: two decimals and five more") << 0.04 << QStringList{"0.0000000", "0.0400000", "0.0800000"};
    QTest::newRow("0.04096 s shows its real digits") << 0.04096 << QStringList{"0.0000000", "0.0409600", "0.0819200"};
    QTest::newRow("exactly 0.1 s: d = 1") << 0.1 << QStringList{"0.000000", "0.100000", "0.200000"};
    QTest::newRow("exactly 1 s: whole seconds") << 1.0 << QStringList{"0", "1", "2"};
    QTest::newRow("2 s: whole seconds") << 2.0 << QStringList{"0", "2", "4"};
    QTest::newRow("manual sampling: sample numbers") << 0.0 << QStringList{"0", "1", "2"};
}

void TestReadWriteCsv::timeColumnByInterval()
{
    QFETCH(double, dt);
    QFETCH(QStringList, times);
    chooseLanguage(QStringLiteral("en_US"));
    ExpData d;
    QVector<double> t;
    for (int i = 0; i < 3; ++i)
        t << (dt > 0 ? i * dt : double(i));
    d.setDataNew(1, t, dt);
    d.addSpecialSensorData(QStringLiteral("x"), QStringLiteral("u"), 0, {1, 2, 3});
    const QString file = tmp.filePath(QStringLiteral("times.csv"));
    QVERIFY(ReadWrite::exportCSV(file, &d, false, QStringLiteral("Time [s]")));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("Time [s],x [u]"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(lines.at(i + 1).section(QLatin1Char(','), 0, 0), times.at(i));
}

void TestReadWriteCsv::importFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<double>("interval");
    QTest::addColumn<QVector<int>>("sizes");
    QTest::addColumn<double>("lastValue");

    QTest::newRow("CRLF line ends, parentheses for the unit")
        << "import_crlf.csv" << QStringList{"Temperature", "Voltage"} << QStringList{"°C", "V"} << 0.5
        << QVector<int>{3, 3} << 1.6;
    QTest::newRow("UTF-8 byte-order mark, white space in names")
        << "import_bom.csv" << QStringList{"Температура", "Light level"} << QStringList{"°C", "lx"} << 2.0
        << QVector<int>{2, 2} << 110.0;
    QTest::newRow("missing values end a column")
        << "import_missing.csv" << QStringList{"Distance", "Speed"} << QStringList{"m", "m/s"} << 0.04
        << QVector<int>{3, 1} << 1.0;
}

void TestReadWriteCsv::importFixtures()
{
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    QFETCH(QStringList, units);
    QFETCH(double, interval);
    QFETCH(QVector<int>, sizes);
    QFETCH(double, lastValue);
    ExpData d;
    QString error;
    QVERIFY2(ReadWrite::importCSV(fixture(file), &d, &error), qPrintable(error));
    QCOMPARE(d.getNSens(), names.size());
    QVERIFY(std::fabs(d.dt - interval) < 1e-12);
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(d.getSens(i)->ID, SENSOR_SPECIAL);
        QCOMPARE(d.getSens(i)->name, names.at(i));
        QCOMPARE(d.getSens(i)->unitName, units.at(i));
        QCOMPARE(d.getYSize(i), sizes.at(i));
    }
    const int last = names.size() - 1;
    QCOMPARE(d.getYNoConvAt(last, d.getYSize(last) - 1), lastValue);
}

void TestReadWriteCsv::exportThenImportKeepsNamesUnitsValues()
{
    chooseLanguage(QStringLiteral("en_US"));
    ExpData d;
    d.setDataNew(2, {0, 0.5, 1.0, 1.5}, 0.5);
    d.addSpecialSensorData(QStringLiteral("Force, net"), QStringLiteral("N"), 0, {0.5, 1.25, -2, 3});
    // A name far beyond any real one, but not beyond what a file keeps, comes back whole.
    const QString energy = QStringLiteral("Energy ") + QString(100000 - 7, QLatin1Char('e'));
    d.addSpecialSensorData(energy, QStringLiteral("J"), 1, {10, 20});
    d.getSens(0)->precision = 2;
    d.getSens(1)->precision = 1;
    const QString file = tmp.filePath(QStringLiteral("roundtrip.csv"));
    QVERIFY(ReadWrite::exportCSV(file, &d, false, QStringLiteral("Time [s]")));
    ExpData r;
    QString error;
    QVERIFY2(ReadWrite::importCSV(file, &r, &error), qPrintable(error));
    QCOMPARE(r.getNSens(), 2);
    QCOMPARE(r.getSens(0)->name, QStringLiteral("Force, net"));
    QCOMPARE(r.getSens(1)->name, energy);
    QCOMPARE(r.getSens(1)->unitName, QStringLiteral("J"));
    QCOMPARE(r.getX(), d.getX());
    QCOMPARE(r.dt, 0.5);
    QCOMPARE(r.getYNoConv(0), d.getYNoConv(0));
    QCOMPARE(r.getYNoConv(1), d.getYNoConv(1)); // "---" rows do not come back as 0
}

// The class experiment holds the same sensor once per logger and once as their mean:
// its export names each column as the legend does, a logger's own export names its
// sensors alone, and both read back with the names they were written with.
void TestReadWriteCsv::combinedExportNamesColumnsAsTheLegend()
{
    chooseLanguage(QStringLiteral("en_US"));
    auto sensor = [](const QString& group) {
        Sensor* s = SensorPool::global().make(SENSOR_AMB_TEMP);
        s->active = true;
        s->groupName = group;
        return s;
    };
    Sensor* first = sensor(QStringLiteral("Group 0"));
    Sensor* second = sensor(QStringLiteral("Team \"B\", desk 2"));
    Sensor* mean = sensor(QStringLiteral("Average"));
    ExpData combined;
    combined.setDataNewEmpty({first, second, mean}, 1);
    ExpData logger(nullptr);
    logger.setDataNewEmpty({first}, 1);
    for (int i = 0; i < 3; ++i) {
        combined.addSample(i, QVector<double>{20.0 + i, 22.0 + i, 21.0 + i});
        logger.addSample(i, QVector<double>{20.0 + i});
    }
    const QString combinedFile = tmp.filePath(QStringLiteral("combined.csv"));
    const QString loggerFile = tmp.filePath(QStringLiteral("logger.csv"));
    QVERIFY(ReadWrite::exportCSV(combinedFile, &combined, false, QStringLiteral("Time [s]")));
    QVERIFY(ReadWrite::exportCSV(loggerFile, &logger, false, QStringLiteral("Time [s]")));

    auto header = [](const QString& file) {
        QByteArray out, err;
        if (TestSupport::runPython(QString::fromLatin1(PythonReader), {file}, &out, &err) != 0)
            return QStringList{QString::fromUtf8(err)};
        QStringList fields;
        for (const QJsonValue& v : QJsonDocument::fromJson(out).object().value("rows").toArray().at(0).toArray())
            fields << v.toString();
        return fields;
    };
    QCOMPARE(header(combinedFile),
             QStringList({"Time [s]", "Group 0 - Amb. Temperature [°C]",
                          "Team \"B\", desk 2 - Amb. Temperature [°C]", "Average - Amb. Temperature [°C]"}));
    QCOMPARE(header(loggerFile), QStringList({"Time [s]", "Amb. Temperature [°C]"}));

    ExpData back;
    QString error;
    QVERIFY2(ReadWrite::importCSV(combinedFile, &back, &error), qPrintable(error));
    QCOMPARE(back.getNSens(), 3);
    QCOMPARE(back.getSens(0)->name, QStringLiteral("Group 0 - Amb. Temperature"));
    QCOMPARE(back.getSens(1)->name, QStringLiteral("Team \"B\", desk 2 - Amb. Temperature"));
    QCOMPARE(back.getSens(2)->name, QStringLiteral("Average - Amb. Temperature"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(back.getSens(i)->unitName, QStringLiteral("°C"));
    QCOMPARE(back.getYNoConv(1), QVector<double>({22, 23, 24}));
    QVERIFY2(ReadWrite::importCSV(loggerFile, &back, &error), qPrintable(error));
    QCOMPARE(back.getNSens(), 1);
    QCOMPARE(back.getSens(0)->name, QStringLiteral("Amb. Temperature"));
    QCOMPARE(back.getSens(0)->unitName, QStringLiteral("°C"));
}

void TestReadWriteCsv::exportWritesTheTablesTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QChar>("point");
    QTest::newRow("English") << "en_US" << QChar('.');
    QTest::newRow("Russian: decimal comma") << "ru_RU" << QChar(',');
}

// Every value reads in the spreadsheet as in the table: cut to the sensor's decimals,
// never rounded up and never "-0.0"; the export imports back as those figures.
void TestReadWriteCsv::exportWritesTheTablesTexts()
{
    QFETCH(QString, language);
    QFETCH(QChar, point);
    chooseLanguage(language);
    ExpData d;
    d.setDataNew(4, {0, 1, 2, 3}, 1);
    d.addSensorData(0, SENSOR_AMB_TEMP, {23.46, -0.04, 0.05, 99.99}, -1); // one decimal
    d.addSensorData(1, SENSOR_LIGHT, {99.99, 517.9999, 0.4, 54999.5}, -1);  // none
    d.addSensorData(2, SENSOR_VOLTAGE, {-0.004, 1.999, -29.995, 0.29}, -1); // two
    d.addSensorData(3, SENSOR_GPS_LAT, {-32.123456789, 32.5, 0, 89.999999999}, -1); // eight
    // The table's texts, written out.
    const QStringList want[] = {
        {"23.4", "99", "-0.01", "-32.12345679"},
        {"-0.1", "517", "1.99", "32.50000000"},
        {"0.0", "0", "-30.00", "0.00000000"},
        {"99.9", "54999", "0.29", "89.99999999"},
    };
    const QString file = tmp.filePath(QStringLiteral("texts.csv"));
    QVERIFY(ReadWrite::exportCSV(file, &d, false, QStringLiteral("Time [s]")));

    QByteArray out, err;
    QCOMPARE(TestSupport::runPython(QString::fromLatin1(PythonReader), {file}, &out, &err), 0);
    const QJsonArray rows = QJsonDocument::fromJson(out).object().value("rows").toArray();
    QCOMPARE(rows.size(), 5);
    for (int i = 0; i < 4; ++i) {
        const QJsonArray row = rows.at(i + 1).toArray();
        QCOMPARE(row.size(), 5);
        for (int j = 0; j < 4; ++j) {
            QString text = want[i].at(j);
            text.replace(QLatin1Char('.'), point);
            QCOMPARE(row.at(j + 1).toString(), text);
        }
    }

    // A file with a decimal point imports back as the figures it shows.
    if (point == QLatin1Char('.')) {
        ExpData r;
        QString error;
        QVERIFY2(ReadWrite::importCSV(file, &r, &error), qPrintable(error));
        QCOMPARE(r.getYNoConv(0), (QVector<double>{23.4, -0.1, 0.0, 99.9}));
        QCOMPARE(r.getYNoConv(1), (QVector<double>{99, 517, 0, 54999}));
    }
}

// The largest table the program exports from its own runs: eight loggers of 16 columns
// and their 16 means, 30,000 samples each at times that never line up, so 240,000 rows in
// which each logger holds one row of eight and "---" stands in the rest. Each value takes
// its widest text (a sign, eight digits, the point and six decimals). A row is its time
// ("0.0000000" to "2999.9875000": 9 characters for 800 rows, 10 for 7,200, 11 for 72,000,
// 12 for 160,000), 32 values of 18 bytes with ", ", 112 ", ---" of 5 and the line end:
// 1,149 bytes less 88,800 in all for the shorter times, 275,671,200 bytes. The header
// is "Time [s]", 144 ",Column c [kPa]" (15, 16 or 17 characters) and the line end: 2,347.
void TestReadWriteCsv::largestCombinedExportImportsAgain()
{
    chooseLanguage(QStringLiteral("en_US"));
    constexpr int Loggers = 8, Columns = 16, Rows = 240000, Means = 16;
    constexpr int N = Loggers * Columns + Means;
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // Row i of logger column c (logger c / 16) or mean column c.
    auto value = [](int i, int c) { return -(10000000.0 + i + 1000.0 * c) - 0.125; };
    const QString file = tmp.filePath(QStringLiteral("largest.csv"));
    {
        QVector<double> times(Rows);
        for (int i = 0; i < Rows; ++i)
            times[i] = i * 0.0125;
        ExpData d;
        d.setDataNew(N, times, 0.0125);
        for (int c = 0; c < N; ++c) {
            QVector<double> col(Rows, NaN);
            for (int i = 0; i < Rows; ++i)
                if (c >= Loggers * Columns || i % Loggers == c / Columns)
                    col[i] = value(i, c);
            d.addSpecialSensorData(QStringLiteral("Column %1").arg(c), QStringLiteral("kPa"), c, col);
            d.getSens(c)->precision = 6;
        }
        QString error;
        QVERIFY2(ReadWrite::exportCSV(file, &d, false, QStringLiteral("Time [s]"), &error), qPrintable(error));
    }
    const qint64 size = QFileInfo(file).size();
    QCOMPARE(size, qint64(275671200 + 2347));

    ExpData back;
    QString error;
    QVERIFY2(ReadWrite::importCSV(file, &back, &error), qPrintable(error));
    QCOMPARE(back.getNSens(), N);
    QCOMPARE(back.getXSize(), Rows);
    QCOMPARE(back.getXAt(Rows - 1), 2999.9875);
    QCOMPARE(back.getSens(N - 1)->name, QStringLiteral("Column 143"));
    QCOMPARE(back.getSens(N - 1)->unitName, QStringLiteral("kPa"));
    for (int c = 0; c < N; ++c) {
        const QVector<double> col = back.getYNoConv(c);
        const bool mean = c >= Loggers * Columns;
        const int logger = c / Columns;
        // A logger's column ends at its last sample (row 239,992 + logger); the "---" after it end it.
        QCOMPARE(col.size(), mean ? Rows : Rows - Loggers + logger + 1);
        for (int i = 0; i < col.size(); ++i) {
            if (mean || i % Loggers == logger) {
                if (col.at(i) != value(i, c))
                    QFAIL(qPrintable(QStringLiteral("column %1 row %2: %3").arg(c).arg(i).arg(col.at(i), 0, 'f', 6)));
            } else if (!std::isnan(col.at(i))) {
                QFAIL(qPrintable(QStringLiteral("column %1 row %2 has a value").arg(c).arg(i)));
            }
        }
    }
}

// Values of 60 decimals (a column read from a file can ask for them) take 64 bytes each
// with ", ": 16 columns of 560,000 rows would be about 573 MB, beyond what the import
// takes. The export says so and leaves the previous file as it was.
void TestReadWriteCsv::exportBeyondTheImportsBoundIsRefused()
{
    chooseLanguage(QStringLiteral("en_US"));
    constexpr int Columns = 16, Rows = 560000;
    const QString file = tmp.filePath(QStringLiteral("beyond.csv"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write("Time [s],A [V]\n0, 1\n"), qint64(20));
    }
    QVector<double> times(Rows);
    for (int i = 0; i < Rows; ++i)
        times[i] = i;
    ExpData d;
    d.setDataNew(Columns, times, 1);
    for (int c = 0; c < Columns; ++c) {
        d.addSpecialSensorData(QStringLiteral("Huge %1").arg(c), QStringLiteral("V"), c, QVector<double>(Rows, 0.5));
        d.getSens(c)->precision = 60;
    }
    QString error;
    QVERIFY(!ReadWrite::exportCSV(file, &d, false, QStringLiteral("Time [s]"), &error));
    QVERIFY2(error.contains(QStringLiteral("larger than 512 MB")) && error.contains(QStringLiteral("imported")),
             qPrintable(error));
    QCOMPARE(error.count(QStringLiteral("beyond.csv")), 1);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("Time [s],A [V]\n0, 1\n"));
}

void TestReadWriteCsv::importRefusals_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("header with one field") << QByteArray("Time [s]\n0\n");
    QTest::newRow("header field without a unit") << QByteArray("Time [s],Temperature\n0,1\n");
    QTest::newRow("row with a field too few") << QByteArray("Time [s],A [x],B [y]\n0,1,2\n1,,3\n");
    QTest::newRow("row with a field too many") << QByteArray("Time [s],A [x]\n0,1,2\n");
    QTest::newRow("empty line after the header") << QByteArray("Time [s],A [x]\n\n0,1\n");
    QTest::newRow("semicolon export of a decimal-comma language") << QByteArray("sep=;\nTime [s];A [x]\n0,5; 1,2\n");
    QTest::newRow("name beyond 100,000 characters")
        << QByteArray("Time [s],") + QByteArray(100001, 'N') + QByteArray(" [V]\n0,1\n");
}

void TestReadWriteCsv::importRefusals()
{
    QFETCH(QByteArray, content);
    const QString file = tmp.filePath(QStringLiteral("refused.csv"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    ExpData d;
    d.setDataNew(1, {0, 1}, 1);
    d.addSensorData(0, SENSOR_VOLTAGE, {1, 2}, -1);
    QString error;
    QVERIFY(!ReadWrite::importCSV(file, &d, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(d.getNSens(), 1);
    QCOMPARE(d.getSens(0)->ID, SENSOR_VOLTAGE);
    QCOMPARE(d.getXSize(), 2);
}

void TestReadWriteCsv::importRefusesSpecialFiles_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe named .csv: refused at once") << int(SpecialFile::Pipe) << "a pipe";
    QTest::newRow("link to a zero device: refused, never read") << int(SpecialFile::LinkToDevice) << "a device";
    QTest::newRow("read error: told as such") << int(SpecialFile::ReadError) << SpecialFile::ioErrorText();
    QTest::newRow("table beyond the bound: refused unread") << int(SpecialFile::Sparse) << "larger than";
}

void TestReadWriteCsv::importRefusesSpecialFiles()
{
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("table.csv"));
    // 600 MB: beyond the 512 MB that any exported table stays within.
    QVERIFY(SpecialFile::make(SpecialFile::Kind(kind), file, qint64(600) << 20));
    ExpData d;
    d.setDataNew(1, {0, 1}, 1);
    d.addSensorData(0, SENSOR_VOLTAGE, {1, 2}, -1);
    QString error;
    QVERIFY(!ReadWrite::importCSV(file, &d, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(error.count(QStringLiteral("table.csv")), 1);
    QCOMPARE(d.getNSens(), 1);
    QCOMPARE(d.getXSize(), 2);
}

void TestReadWriteCsv::exportOnFullDiskKeepsThePreviousFile_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("minBytes");
    QTest::addColumn<int>("maxBytes");
    // Below Qt's 16 KB write buffer the full disk shows only at the flush.
    QTest::newRow("small table: the disk is full at the flush") << 400 << 5000 << 16000;
    QTest::newRow("large table: the disk is full while writing") << 3000 << 40000 << 200000;
}

// An export onto a disk with 4 KB left fails with the system's reason, once, and the
// table exported before stays byte for byte.
void TestReadWriteCsv::exportOnFullDiskKeepsThePreviousFile()
{
    QFETCH(int, samples);
    QFETCH(int, minBytes);
    QFETCH(int, maxBytes);
    chooseLanguage(QStringLiteral("en_US"));
    QVector<double> t(samples), v(samples);
    for (int i = 0; i < samples; ++i) {
        t[i] = 0.5 * i;
        v[i] = 1 + 0.01 * i;
    }
    ExpData d;
    d.setDataNew(1, t, 0.5);
    d.addSensorData(0, SENSOR_VOLTAGE, v, -1);
    const QString sized = tmp.filePath(QStringLiteral("sized.csv"));
    QVERIFY(ReadWrite::exportCSV(sized, &d, false, QStringLiteral("Time [s]")));
    const qint64 size = QFileInfo(sized).size();
    QVERIFY2(size >= minBytes && size <= maxBytes, qPrintable(QString::number(size)));

    TinyDisk disk(32);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.whyNot()));
    const QString file = disk.filePath(QStringLiteral("Experiment.csv"));
    const QByteArray oldBytes("Time [s],Voltage [V]\n0, 1.00\n");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(oldBytes), qint64(oldBytes.size()));
    }
    QVERIFY(disk.fill(4096));
    QString error;
    QVERIFY2(!ReadWrite::exportCSV(file, &d, false, QStringLiteral("Time [s]"), &error),
             "an export onto a full disk reported success");
    QCOMPARE(error.count(QStringLiteral("No space left on device")), 1);
    QCOMPARE(error.count(QStringLiteral("Experiment.csv")), 1);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), oldBytes);
    QCOMPARE(disk.files(), QStringList{QStringLiteral("Experiment.csv")});
}

QTEST_MAIN(TestReadWriteCsv)
#include "tst_readwrite_csv.moc"
