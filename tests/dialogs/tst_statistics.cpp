// The statistics dialog: its texts and clipboard copy, and the figures the window hands
// it (ExpData::calcStat) against numpy.

#include "expdata.h"
#include "statistics.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

// Feeds a statistics dialog fixed numbers and reads back its line edits and the clipboard; apart
// from that, fills an ExpData with random samples and checks the results of calcStat against
// numpy. The two halves share no state: the dialog only formats what update() is given, while the
// figures come from ExpData. Qt Test runs the numpy comparison once per row of its data function.
class TestStatistics : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts, such as "9,876.5", need a comma for thousands and a point for decimals,
    // whatever locale the machine has.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void textsAndCopy();
    void figuresAgainstNumpy_data();
    void figuresAgainstNumpy();
};

void TestStatistics::textsAndCopy()
{
    statistics dlg;
    dlg.update("Temperature", 9876.5, 0.000056789, 2.24, 0.05, 120, "10/Sec");
    QCOMPARE(dlg.findChild<QLineEdit*>("lineMin")->text(), QString("9,876.5"));
    QCOMPARE(dlg.findChild<QLineEdit*>("lineMax")->text(), QString("5.6789e-05"));
    QCOMPARE(dlg.findChild<QLineEdit*>("lineAvg")->text(), QString("2.2"));
    QCOMPARE(dlg.findChild<QLineEdit*>("lineStdv")->text(), QString("0.1"));
    dlg.findChild<QPushButton*>("buttonCopy")->click();
    QCOMPARE(QApplication::clipboard()->text(QClipboard::Clipboard),
             QString("Temperature sensor statistics\nMinimum=9,876.5\nMaximum=5.6789e-05\nAverage=2.2\n"
                     "Standard Deviation=0.1\nNumber of samples=120\nSampling rate=10/Sec\n"));
    dlg.show();
    // The dialog is shown first so that the hidden state checked below can only come from this
    // click.
    dlg.findChild<QPushButton*>("buttonOK")->click();
    QCOMPARE(dlg.result(), 0);
    QVERIFY(!dlg.isVisible());
}

void TestStatistics::figuresAgainstNumpy_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("pad");
    QTest::addColumn<double>("offset");
    QTest::newRow("two samples") << 2 << 0 << 0.0;
    QTest::newRow("1000 samples") << 1000 << 0 << 3.5;
    // A large offset with a small spread: a one-pass formula loses the spread.
    QTest::newRow("large offset") << 5000 << 0 << 1.0e8;
    // Of 300 samples the first 40 are filler, so the figures must cover the other 260.
    QTest::newRow("filler samples at the front") << 300 << 40 << -12.0;
}

void TestStatistics::figuresAgainstNumpy()
{
    QFETCH(int, samples);
    QFETCH(int, pad);
    QFETCH(double, offset);
    QRandomGenerator rng(quint32(samples + pad));
    QVector<double> t, v;
    for (int i = 0; i < samples; ++i) {
        t << i * 0.1;
        v << offset + rng.generateDouble() * 10 - 5;
    }
    ExpData data;
    data.setDataNew(1, t, 0.1);
    data.addSensorData(0, 27, v, -1);
    data.setLeftPad(0, pad);
    data.setSelectedSensor(0);
    double min, max, avg, stdv;
    data.calcStat(&min, &max, &avg, &stdv);

    QStringList values;
    for (int i = pad; i < v.size(); ++i)
        values << QString::number(v.at(i), 'r', 17);
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(values.join('\n').toLatin1());
    // Python opens the file by name, so buffered bytes must leave this process first.
    file.flush();
    QByteArray out;
    QCOMPARE(TestSupport::runPython("import sys, numpy as np\n"
                                    "v = np.loadtxt(sys.argv[1], dtype=np.float64, ndmin=1)\n"
                                    "print(repr(v.min()), repr(v.max()), repr(v.mean()), repr(v.std()))\n",
                                    {file.fileName()}, &out),
             0);
    const QList<QByteArray> ref = out.trimmed().split(' ');
    QCOMPARE(ref.size(), 4);
    QCOMPARE(min, ref.at(0).toDouble());
    QCOMPARE(max, ref.at(1).toDouble());
    QVERIFY(qAbs(avg - ref.at(2).toDouble()) <= 1e-12 * qMax(1.0, qAbs(offset)));
    // numpy's std() divides by n, not n - 1. The samples spread evenly over a width of 10, so the
    // deviation is near 2.9 and the tolerance near 3e-9, even at an offset of 1e8.
    QVERIFY2(qAbs(stdv - ref.at(3).toDouble()) <= 1e-9 * ref.at(3).toDouble(),
             qPrintable(QString("%1 vs %2").arg(stdv, 0, 'g', 17).arg(QString(ref.at(3)))));
}

QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
