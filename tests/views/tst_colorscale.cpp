// Default curve and bar colours by a sensor's position in its experiment.

#include "colorscale.h"

#include <QtTest>

// Checks which colour a sensor gets from its index, first in an ordinary experiment and then in
// one with a colorimeter. Each test function runs once per row of the _data function above it and
// fetches the columns by name and type, so a column renamed or retyped there must change in both.
class TestColorScale : public QObject
{
    Q_OBJECT

private slots:
    void myColors_data();
    void myColors();
    void colorimeter_data();
    void colorimeter();
};

void TestColorScale::myColors_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("color");
    QTest::newRow("first sensor is red") << 0 << QColor("#ff0000");
    QTest::newRow("second is blue") << 1 << QColor("#0000ff");
    QTest::newRow("third is dark green") << 2 << QColor("#008000");
    QTest::newRow("twelfth is dark yellow") << 11 << QColor("#808000");
    // Twelve colours repeat: index 12 gives 12 % 12 = 0, red again, and index 27 below gives 27 %
    // 12 = 3, dark red.
    QTest::newRow("thirteenth starts over at red") << 12 << QColor("#ff0000");
    QTest::newRow("fourteenth is blue again") << 13 << QColor("#0000ff");
    QTest::newRow("position 27 is dark red") << 27 << QColor("#800000");
}

void TestColorScale::myColors()
{
    QFETCH(int, index);
    QFETCH(QColor, color);
    QCOMPARE(ColorScale::myColors(index).color(), color);
}

void TestColorScale::colorimeter_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("at");
    QTest::addColumn<QColor>("color");
    // Indexes 2, 3 and 4, counted from the colorimeter's own position, are red, dark green and
    // blue; the sensors around them get other colours.
    const char* atTwo[] = { "#800000", "#00ff00", "#ff0000", "#008000", "#0000ff", "#000080", "#00ffff" };
    for (int i = 0; i < 7; ++i)
        QTest::newRow(qPrintable(QString("colorimeter at 2, sensor %1").arg(i))) << i << 2 << QColor(atTwo[i]);
    QTest::newRow("sensor 15 after a colorimeter at 0 wraps to dark red") << 15 << 0 << QColor("#800000");
    QTest::newRow("sensor 14 after a colorimeter at 0") << 14 << 0 << QColor("#000000");
}

void TestColorScale::colorimeter()
{
    QFETCH(int, index);
    QFETCH(int, at);
    QFETCH(QColor, color);
    QCOMPARE(ColorScale::myColorsForColorimeter(index, at).color(), color);
}

QTEST_MAIN(TestColorScale)
#include "tst_colorscale.moc"
