// A second experiment appended beside the first and shifted against it by whole
// samples: values, front pads and times for each shift, a shift taken back, the
// operations that end shifting, and the shifted experiment through a file.

#include "expdata.h"
#include "readwrite.h"
#include "sensor.h"
#include "testsupport.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

using Doubles = QVector<double>;

namespace {

// An experiment as a file brings it: times k * dt (at least `times` of them), one
// column per (ID, values).
void fill(ExpData* d, double dt, const QVector<int>& ids, const QVector<Doubles>& columns, int times = 0)
{
    int n = times;
    for (const Doubles& c : columns)
        n = qMax(n, c.size());
    Doubles t(n);
    for (int k = 0; k < n; ++k)
        t[k] = k * dt;
    d->setDataNew(ids.size(), t, dt);
    for (int i = 0; i < ids.size(); ++i)
        d->addSensorData(i, ids.at(i), columns.at(i), -1);
}

Doubles ramp(int n, double start, double step)
{
    Doubles v(n);
    for (int k = 0; k < n; ++k)
        v[k] = start + k * step;
    return v;
}

// `n` copies of the column's first value in front of it.
Doubles padded(const Doubles& v, int n)
{
    return n > 0 ? Doubles(n, v.first()) + v : v;
}

Doubles column(const ExpData& d, int i)
{
    return d.getYNoConv(i);
}

const Doubles A0 = ramp(8, 20.0, 0.25);
const Doubles A1 = ramp(8, 1.0, -0.125);
const Doubles B0 = ramp(6, 30.0, 0.5);
const Doubles B1 = ramp(6, 2.0, 0.25);

// Slot data holding A with B appended.
void appendBToA(ExpData* d, double dt)
{
    fill(d, dt, {SENSOR_AMB_TEMP, SENSOR_VOLTAGE}, {A0, A1});
    ExpData b(nullptr);
    fill(&b, dt, {SENSOR_AMB_TEMP, SENSOR_VOLTAGE}, {B0, B1});
    d->appendData(&b);
}

} // namespace

class TestExpDataAppend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("*.debug=false"); }

    void appendedBesideTheFirst()
    {
        ExpData d(nullptr);
        appendBToA(&d, 0.5);
        QCOMPARE(d.getNSens(), 4);
        QCOMPARE(column(d, 0), A0);
        QCOMPARE(column(d, 1), A1);
        QCOMPARE(column(d, 2), B0);
        QCOMPARE(column(d, 3), B1);
        QCOMPARE(d.getAppendIndex(), 1);
        QCOMPARE(d.getSens(0)->appendIndex, 0);
        QCOMPARE(d.getSens(2)->appendIndex, 1);
        QCOMPARE(d.appendedFrom(), 2);
        QCOMPARE(d.appendedTo(), 4);
        // The same sensors twice: a run and its repetition.
        QVERIFY(d.isRepeatMode());
        QCOMPARE(d.getX(), ramp(8, 0, 0.5));
        QCOMPARE(d.getMinY(2), 30.0);
        QCOMPARE(d.getMaxY(2), 32.5);
        QVERIFY(d.isNeedSave());

        // A longer experiment appended: the times go on one interval apart.
        ExpData e(nullptr);
        fill(&e, 0.5, {SENSOR_VOLTAGE}, {ramp(11, 0, 1)});
        d.appendData(&e);
        QCOMPARE(d.getNSens(), 5);
        QCOMPARE(d.getAppendIndex(), 2);
        QCOMPARE(d.getSens(4)->appendIndex, 2);
        QCOMPARE(d.appendedFrom(), 4);
        QCOMPARE(d.getX(), ramp(11, 0, 0.5));
        QVERIFY(!d.isRepeatMode());
    }

    // Each shift is counted from the unshifted position; the list is applied in order.
    void shift_data()
    {
        QTest::addColumn<QVector<int>>("shifts");
        QTest::addColumn<int>("effective");
        QTest::newRow("unshifted") << QVector<int>{0} << 0;
        QTest::newRow("later by 3") << QVector<int>{3} << 3;
        QTest::newRow("earlier by 4") << QVector<int>{-4} << -4;
        QTest::newRow("dragged to 5 and back to 3") << QVector<int>{1, 2, 3, 4, 5, 4, 3} << 3;
        QTest::newRow("from later to earlier") << QVector<int>{6, -2} << -2;
        QTest::newRow("from earlier to later") << QVector<int>{-7, 2} << 2;
        QTest::newRow("far beyond the times") << QVector<int>{30} << 30;
        QTest::newRow("taken back to 0") << QVector<int>{4, -3, 0} << 0;
    }

    void shift()
    {
        QFETCH(QVector<int>, shifts);
        QFETCH(int, effective);
        ExpData d(nullptr);
        appendBToA(&d, 0.5);
        for (int s : shifts)
            d.shiftLastData(s);
        QCOMPARE(d.getLastShift(), effective);

        const int later = qMax(0, effective);
        const int earlier = qMax(0, -effective);
        QCOMPARE(column(d, 0), padded(A0, earlier));
        QCOMPARE(column(d, 1), padded(A1, earlier));
        QCOMPARE(column(d, 2), padded(B0, later));
        QCOMPARE(column(d, 3), padded(B1, later));
        for (int i : {0, 1})
            QCOMPARE(d.getLeftPad(i), earlier);
        for (int i : {2, 3})
            QCOMPARE(d.getLeftPad(i), later);

        // One time per sample of the longest column, never fewer than the unshifted 8,
        // each a whole number of intervals: sample k of B now lies `effective` samples on.
        const int n = qMax(8, qMax(8 + earlier, 6 + later));
        QCOMPARE(d.getX(), ramp(n, 0, 0.5));
        for (int k = 0; k < B0.size(); ++k)
            QCOMPARE(d.getXAt(k + later) - d.getXAt(k + earlier), effective * 0.5);
        // Fillers repeat the first value: the extremes stay.
        QCOMPARE(d.getMinY(2), 30.0);
        QCOMPARE(d.getMaxY(0), A0.last());
    }

    // An interval that has no exact binary form: shifted times still lie whole intervals on.
    void shiftAtFortyMilliseconds()
    {
        ExpData d(nullptr);
        appendBToA(&d, 0.04);
        d.shiftLastData(5);
        QCOMPARE(d.getXSize(), 11);
        for (int k = 0; k < 11; ++k)
            QVERIFY2(qAbs(d.getXAt(k) - k * 0.04) < 1e-12, qPrintable(QString::number(k)));
        QCOMPARE(d.getYNoConvAt(2, 5), B0.first());
        QCOMPARE(d.getLeftPad(2), 5);
    }

    // The whole experiment comes back as it was: to the last bit, also the times of a
    // run whose columns ended before its times did.
    void shiftTakenBackLeavesDataUnchanged()
    {
        ExpData d(nullptr);
        fill(&d, 0.04, {SENSOR_AMB_TEMP, SENSOR_VOLTAGE}, {A0, A1}, 12);
        ExpData b(nullptr);
        fill(&b, 0.04, {SENSOR_AMB_TEMP, SENSOR_VOLTAGE}, {B0, B1});
        d.appendData(&b);
        const Doubles x = d.getX();
        QCOMPARE(x.size(), 12);
        for (int s : {12, -9, 1, 0})
            d.shiftLastData(s);
        QCOMPARE(d.getX(), x);
        QCOMPARE(column(d, 0), A0);
        QCOMPARE(column(d, 2), B0);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(d.getLeftPad(i), 0);
    }

    // A pad the appended file brought along stays under the fillers.
    void appendedPadIsKept()
    {
        ExpData d(nullptr);
        fill(&d, 1, {SENSOR_VOLTAGE}, {A1});
        ExpData b(nullptr);
        fill(&b, 1, {SENSOR_VOLTAGE}, {B1});
        b.setLeftPad(0, 2);
        d.appendData(&b);
        d.shiftLastData(3);
        QCOMPARE(d.getLeftPad(1), 5);
        d.shiftLastData(-1);
        QCOMPARE(d.getLeftPad(1), 2);
        QCOMPARE(d.getLeftPad(0), 1);
    }

    // Anything else that changes columns or samples ends what can be shifted; crop
    // and removal keep the pads true to the samples that remain.
    void otherChangesEndShifting()
    {
        ExpData d(nullptr);
        appendBToA(&d, 0.5);
        d.shiftLastData(3);
        d.setSelectedSensor(2);
        d.addSpecialCurve(CURVE_DERIV);
        QCOMPARE(d.getLeftPad(4), 3); // the slope column starts where its origin does
        QCOMPARE(d.appendedTo(), 0);
        d.shiftLastData(0); // nothing to shift: refused, the data stays
        QCOMPARE(column(d, 2), padded(B0, 3));

        ExpData c(nullptr);
        appendBToA(&c, 0.5);
        c.shiftLastData(4);
        c.doCrop(1.0, 100); // from sample 2 on
        QCOMPARE(c.getLeftPad(2), 2);
        QCOMPARE(c.getLeftPad(0), 0);
        QCOMPARE(c.getYNoConvAt(2, 2), B0.first());
        c.removeSamples(0, 0);
        QCOMPARE(c.getLeftPad(2), 1);
        QCOMPARE(c.appendedTo(), 0);

        ExpData e(nullptr);
        appendBToA(&e, 0.5);
        e.shiftLastData(2);
        e.setDataNewEmpty({SensorPool::global().make(SENSOR_VOLTAGE)}, 0.5);
        QCOMPARE(e.getAppendIndex(), 0);
        QCOMPARE(e.appendedTo(), 0);
    }

    // The combined experiment takes the fillers of the column it copies as fillers.
    void classDataKeepsThePad()
    {
        ExpData d(nullptr);
        appendBToA(&d, 0.5);
        d.shiftLastData(3);
        d.setSelectedSensor(2);
        ExpData c;
        c.setDataNewEmpty({d.getSens(2), SensorPool::global().make(SENSOR_AMB_TEMP)}, 0.5);
        c.copyValues(0, &d);
        QCOMPARE(c.getLeftPad(0), 3);
        QCOMPARE(c.getYNoConv(0), padded(B0, 3));
    }

    // The shifted experiment written and read back: the same columns, pads and times,
    // and the file's own structure as Python's XML parser reads it.
    void shiftedExperimentThroughAFile()
    {
        ExpData d(nullptr);
        appendBToA(&d, 0.5);
        d.shiftLastData(-3);
        QTemporaryDir tmp;
        const QString name = tmp.filePath("appended.xml");
        QString error;
        QVERIFY2(ReadWrite::write(name, "two runs", &d, {}, {}, {}, "Line", &error), qPrintable(error));

        ExpData back(nullptr);
        QVERIFY(!ReadWrite::read(name, &back, nullptr, &error).isEmpty());
        QCOMPARE(back.getNSens(), 4);
        QCOMPARE(back.getAppendIndex(), 1);
        QCOMPARE(back.getX(), d.getX());
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(back.getYNoConv(i), column(d, i));
            QCOMPARE(back.getLeftPad(i), d.getLeftPad(i));
        }

        QByteArray out, err;
        QCOMPARE(TestSupport::runPython(
                     "import sys, xml.etree.ElementTree as ET\n"
                     "r = ET.fromstring(open(sys.argv[1], 'rb').read().decode('utf-16-le'))\n"
                     "print(r.get('appendIndex'), len(r.find('Times')))\n"
                     "for s in r.findall('Sensor'):\n"
                     "    v = [float(e.get('v')) for e in s.find('Samples')]\n"
                     "    print(s.get('leftPad'), len(v), v[0], v[int(s.get('leftPad'))])\n",
                     {name}, &out, &err),
                 0);
        QCOMPARE(QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts),
                 QStringList({"1 11", "3 11 20.0 20.0", "3 11 1.0 1.0", "0 6 30.0 30.0", "0 6 2.0 2.0"}));
    }
};

QTEST_MAIN(TestExpDataAppend)
#include "tst_expdata_append.moc"
