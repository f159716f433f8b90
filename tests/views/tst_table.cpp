// The table of a logger's experiment: rows and headers, samples appearing as a run
// delivers them, in-place edits in two number formats and two units, refused text,
// the design colours, the active mark and deleting a block of rows.

#include "common.h"
#include "expdata.h"
#include "quadrixtypes.h"
#include "sensor.h"
#include "settingskeys.h"
#include "table.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A stored experiment of computed columns (no unit conversion) with `prec` decimals.
void fillPlain(ExpData& d, int columns, int n, double dt, int prec = 2)
{
    // With dt 0 the times become the sample numbers 0, 1, 2, so a manually sampled experiment
    // still has a rising time column.
    QVector<double> t(n);
    for (int i = 0; i < n; ++i)
        t[i] = i * (dt > 0 ? dt : 1);
    d.setDataNew(columns, t, dt);
    for (int c = 0; c < columns; ++c) {
        // Column and row can be read back from a value: sensor 1 at row 3 holds 100 + 3 * 0.25 =
        // 100.75.
        QVector<double> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = c * 100 + i * 0.25;
        d.addSpecialSensorData(QString("s%1").arg(c), "u", c, v);
        d.getSens(c)->precision = prec;
    }
}

// A cell without an item and a cell with empty text both give an empty string, so the tests can
// ask for a blank cell without knowing how the table leaves it blank.
QString text(const Table& t, int row, int col)
{
    const QTableWidgetItem* it = t.item(row, col);
    return it ? it->text() : QString();
}

// Sets the language code together with the flag that marks it as read. Call it before building the
// Table whose number format is under test.
void useLanguage(const QString& code)
{
    Common::locale = code;
    Common::isLocaleRead = true;
}

} // namespace

// Each test builds its own ExpData and a Table on top of it, changes one side and checks the
// other. The language, the unit settings and the Table colours outlive a test: init() resets the
// language, while tests that change units or colours set them again at their end.
class TestTable : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each data row as well as before each test function, so a row in
    // Russian or Polish leaves no decimal comma behind for the next one.
    void init() { useLanguage("en_GB"); }

    // The expected row count is the samples plus 5 spare rows, but at least 50: 30 samples stay at
    // 50, 48 give 53. The last column is the time text of row 3, which is 3 * dt with decimals to
    // suit the interval: 3 * 0.0005 reads "0.00150".
    void rowsAndHeaders_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("dt");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("timeHeader");
        QTest::addColumn<QString>("time3");
        QTest::newRow("empty experiment") << 0 << 1.0 << 50 << "Time\n[s]" << "";
        QTest::newRow("30 samples: 50 rows") << 30 << 1.0 << 50 << "Time\n[s]" << "3";
        QTest::newRow("48 samples: 53 rows") << 48 << 2.0 << 53 << "Time\n[s]" << "6";
        QTest::newRow("0.05 s: two decimals") << 10 << 0.05 << 50 << "Time\n[s]" << "0.15";
        QTest::newRow("0.0005 s: five decimals") << 10 << 0.0005 << 50 << "Time\n[s]" << "0.00150";
        QTest::newRow("manual sampling: sample numbers") << 10 << 0.0 << 50 << "Sample" << "3";
    }

    void rowsAndHeaders()
    {
        QFETCH(int, samples);
        QFETCH(double, dt);
        QFETCH(int, rows);
        QFETCH(QString, timeHeader);
        QFETCH(QString, time3);
        ExpData d(nullptr);
        fillPlain(d, 2, samples, dt);
        Table t(&d, 0);
        QCOMPARE(t.rowCount(), rows);
        // Two sensors and the time column in front of them, so sensor c sits in table column c +
        // 1.
        QCOMPARE(t.columnCount(), 3);
        QCOMPARE(t.horizontalHeaderItem(0)->text(), timeHeader);
        QCOMPARE(t.horizontalHeaderItem(1)->text(), QString("s0\n[u]"));
        QCOMPARE(text(t, 3, 0), time3);
        // The empty experiment has no sample at row 3. Elsewhere column 2 is sensor 1, whose
        // fourth value is 100.75.
        if (samples > 3)
            QCOMPARE(text(t, 3, 2), QString("100.75"));
    }

    // A run: samples arrive in blocks and each refresh shows them, the rows following.
    void runSamplesAppearAsTheyArrive()
    {
        ExpData d(nullptr);
        QVector<Sensor*> sensors;
        for (int c = 0; c < 3; ++c) {
            // The sensors come from the global pool and the test never deletes them. Precision 3
            // is what makes the constant third channel read "7.000".
            Sensor* s = SensorPool::global().make(SENSOR_VOLTAGE);
            s->active = true;
            s->precision = 3;
            sensors << s;
        }
        d.setDataNewEmpty(sensors, 0.01);
        Table t(&d, 2);
        QCOMPARE(t.rowCount(), 50);
        // The grid exists before the first sample, with its cells blank.
        QCOMPARE(text(t, 0, 1), QString());

        // n runs on across the blocks and reaches 1, 8, 48, 51 and 181. The 48 samples are the
        // first to need more than the initial 50 rows, and the 130 at the end arrive in a single
        // refresh.
        int n = 0;
        for (int block : {1, 7, 40, 3, 130}) {
            // Time and values are computed from the sample number alone, so the expected text of a
            // row follows from its index.
            for (int k = 0; k < block; ++k, ++n)
                d.addSample(n * 0.01, {n * 0.5, -n * 0.125, 7.0});
            t.updateData();
            // A lower bound only: the table may add more rows than it needs, for instance to grow
            // less often, but at least 5 must remain below the data.
            QVERIFY(t.rowCount() >= qMax(50, n + 5));
            // First, middle and newest row: a refresh has to fill the new rows and leave the
            // earlier ones right. With one sample all three are row 0.
            for (int row : {0, n / 2, n - 1}) {
                QCOMPARE(text(t, row, 0), QString::number(row * 0.01, 'f', 2));
                QCOMPARE(text(t, row, 1), QString::number(row * 0.5, 'f', 3));
                QCOMPARE(text(t, row, 2), QString::number(-row * 0.125, 'f', 3));
                QCOMPARE(text(t, row, 3), QString("7.000"));
            }
            // Row n is the first one below the data and must still be blank.
            QCOMPARE(text(t, n, 1), QString());
        }

        // A new run with other columns rebuilds the grid.
        d.setDataNewEmpty(sensors.mid(0, 1), 0.5);
        // One sample in a one-sensor run: the columns must shrink from 4 to 2 and the rows return
        // to 50.
        d.addSample(0, {1.0});
        t.updateData();
        QCOMPARE(t.columnCount(), 2);
        QCOMPARE(t.rowCount(), 50);
        QCOMPARE(text(t, 0, 1), QString("1.000"));
        // This cell showed "0.500" in the previous run, so a rebuild that kept old items would
        // fail here.
        QCOMPARE(text(t, 1, 1), QString());
    }

    // On screen the newest sample stays in sight during a run, unless the user has
    // scrolled back to earlier ones: then the table stays where it was put.
    void newestSampleStaysInSight()
    {
        ExpData d(nullptr);
        Sensor* s = SensorPool::global().make(SENSOR_VOLTAGE);
        s->active = true;
        d.setDataNewEmpty({s}, 0.1);
        Table t(&d, 0);
        // The widget is 12 rows high including its header, so the 23 samples present after the
        // second block no longer fit and the table has to scroll.
        t.resize(300, 12 * t.verticalHeader()->defaultSectionSize());
        t.show();
        // Row positions and the scroll range depend on the laid-out viewport, so the checks wait
        // until the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        // True only if the whole row lies inside the viewport; a row cut off at the bottom edge
        // does not count. The position is relative to the viewport, hence negative for rows
        // scrolled out above.
        auto visible = [&t](int row) {
            const int top = t.rowViewportPosition(row);
            return top >= 0 && top + t.rowHeight(row) <= t.viewport()->height();
        };
        // The totals are 3, 23, 24 and 84 samples: a run that still fits, one that starts
        // scrolling, a single new row and a long jump.
        int n = 0;
        for (int block : {3, 20, 1, 60}) {
            for (int k = 0; k < block; ++k, ++n)
                d.addSample(n * 0.1, {n * 0.5});
            t.updateData();
            QVERIFY2(visible(n - 1), qPrintable(QString("row %1").arg(n - 1)));
        }
        // Stands for the user scrolling back. The 30 samples that follow must not pull the view
        // down to row 113.
        t.verticalScrollBar()->setValue(0);
        for (int k = 0; k < 30; ++k, ++n)
            d.addSample(n * 0.1, {n * 0.5});
        t.updateData();
        QCOMPARE(t.verticalScrollBar()->value(), 0);
        QVERIFY(visible(0));
    }

    void fillerAndShortColumnsShowDashes()
    {
        ExpData d(nullptr);
        fillPlain(d, 2, 6, 1);
        // Marks the first two samples of sensor 1 as filler. Its first real value is then row 2,
        // 100 + 2 * 0.25 = 100.50, while sensor 0 keeps its number in row 0.
        d.setLeftPad(1, 2);
        Table t(&d, 0);
        QCOMPARE(text(t, 0, 2), QString("----"));
        QCOMPARE(text(t, 1, 2), QString("----"));
        QCOMPARE(text(t, 2, 2), QString("100.50"));
        QCOMPARE(text(t, 0, 1), QString("0.00"));
    }

    // Each row types one text into a cell holding 30 degrees Celsius. The decimal sign must be
    // that of the language, and Fahrenheit input is converted before it is stored: (212 - 32) * 5
    // / 9 = 100.
    void edits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("celsius");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored"); // NaN: refused
        const double refused = qQNaN();
        QTest::newRow("English decimal point") << "en_GB" << true << "21.5" << 21.5;
        QTest::newRow("English, blanks around") << "en_GB" << true << " -3.25 " << -3.25;
        QTest::newRow("Russian decimal comma") << "ru" << true << "21,5" << 21.5;
        QTest::newRow("Spanish decimal comma") << "es" << true << "0,75" << 0.75;
        QTest::newRow("Spanish: a point is not its decimal sign") << "es" << true << "21.5" << refused;
        QTest::newRow("English: a comma is refused") << "en_GB" << true << "21,5" << refused;
        QTest::newRow("Fahrenheit shown, Celsius stored") << "en_GB" << false << "212" << 100.0;
        QTest::newRow("Fahrenheit with a decimal comma") << "pl" << false << "98,6" << 37.0;
        QTest::newRow("text is refused") << "en_GB" << true << "abc" << refused;
        QTest::newRow("empty text is refused") << "en_GB" << true << "" << refused;
        QTest::newRow("infinity is refused") << "en_GB" << true << "inf" << refused;
    }

    void edits()
    {
        QFETCH(QString, language);
        QFETCH(bool, celsius);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        // The unit setting and the language are in place before the sensor and the table are
        // built, so both start out in the unit and format under test.
        ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, celsius);
        useLanguage(language);
        ExpData d(nullptr);
        d.setDataNew(1, {0, 1, 2, 3}, 1);
        d.addSensorData(0, SENSOR_AMB_TEMP, {20, 25, 30, 35}, -1);
        // Confirms that the unit setting reached the sensor; otherwise a Fahrenheit row would fail
        // later for a less obvious reason.
        QCOMPARE(d.getSens(0)->needAltUnit(), !celsius);
        Table t(&d, 0);
        QSignalSpy edited(&t, &Table::tableEdited);
        QSignalSpy refused(&t, &Table::editRefused);
        // The text as shown, in the row's unit and number format. A refused edit must bring back
        // exactly this.
        const QString before = text(t, 2, 1);

        // Changing the item's text raises the same change notification as a finished cell edit, so
        // the table's edit handling runs without an open editor.
        t.item(2, 1)->setText(typed);
        // NaN compares unequal even to itself, so the marker has to be tested with qIsNaN.
        if (qIsNaN(stored)) {
            // getYNoConvAt reads the stored base unit, so this holds whichever unit is displayed.
            QCOMPARE(d.getYNoConvAt(0, 2), 30.0);
            QCOMPARE(edited.count(), 0);
            QCOMPARE(text(t, 2, 1), before);
            // Why, on the cell and for the status bar: the text, the decimal sign of the
            // language and the value kept.
            QCOMPARE(refused.count(), 1);
            const QString why = refused.first().at(0).toString();
            const QString sign = language == "en_GB" ? "\".\"" : "\",\"";
            // The message quotes the text without the blanks around it, hence trimmed(). An empty
            // entry gives a message starting with a pair of quotes.
            QVERIFY2(why.startsWith(QString("\"%1\" is not a number").arg(typed.trimmed())), qPrintable(why));
            QVERIFY2(why.contains(sign + " as the decimal sign") && why.endsWith("keeps " + before + "."),
                     qPrintable(why));
            QCOMPARE(t.item(2, 1)->toolTip(), why);
            // A number taken afterwards leaves no old reason on the cell.
            t.item(2, 1)->setText(language == "en_GB" ? "31.5" : "31,5");
            QCOMPARE(t.item(2, 1)->toolTip(), QString());
            // The only edit signal comes from the second, accepted text; the refused one added
            // none.
            QCOMPARE(edited.count(), 1);
        } else {
            // The Fahrenheit conversion is floating-point arithmetic, so 98.6 need not give
            // exactly 37; the tolerance absorbs the rounding.
            QVERIFY(std::fabs(d.getYNoConvAt(0, 2) - stored) < 1e-9);
            QCOMPARE(edited.count(), 1);
            QCOMPARE(refused.count(), 0);
            // getYAt gives the value in the displayed unit. The cell must show that value in the
            // sensor's own format, not the characters typed, so " -3.25 " also loses its blanks.
            QCOMPARE(text(t, 2, 1), d.getSens(0)->valueToString(d.getYAt(0, 2)));
        }
        // The other samples are untouched.
        QCOMPARE(d.getYNoConvAt(0, 1), 25.0);
        QCOMPARE(d.getYNoConvAt(0, 3), 35.0);
        // The setting is stored outside the test, so it goes back to Celsius for the tests that
        // follow.
        ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, true);
    }

    // A value typed in the unit shown reads back as typed; it is stored in the base unit
    // by the unit's definition (1 psi = 6.894757293168 kPa, 1 ft = 0.3048 m).
    void typedValueReadsBack_data()
    {
        // For 14.5 PSI the stored value is 14.5 * 6.894757293168 = about 99.974 kPa, and 3.29 ft
        // is 1.002792 m. The shown text always has two decimals, so "14,5" comes back as "14,50".
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("stored");
        const double kPaPerPsi = 6.894757293168;
        QTest::newRow("14,5 PSI") << "pl" << int(SENSOR_AIRPRESSURE) << "14,5" << "14,50" << 14.5 * kPaPerPsi;
        QTest::newRow("15,01 PSI") << "pl" << int(SENSOR_AIRPRESSURE) << "15,01" << "15,01" << 15.01 * kPaPerPsi;
        QTest::newRow("14.5 PSI in English") << "en_GB" << int(SENSOR_AIRPRESSURE) << "14.5" << "14.50" << 14.5 * kPaPerPsi;
        QTest::newRow("PSI of the kPa barometer") << "en_GB" << int(SENSOR_BAROMETER_KPA) << "14.69" << "14.69"
                                                  << 14.69 * kPaPerPsi;
        QTest::newRow("feet") << "en_GB" << int(SENSOR_DISTANCE) << "3.29" << "3.29" << 3.29 * 0.3048;
    }

    void typedValueReadsBack()
    {
        QFETCH(QString, language);
        QFETCH(int, id);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        // Both settings are switched off for every row, because the rows mix pressure and distance
        // sensors. Both are switched on again at the end.
        ZantiSettings::writeAndSync(ZANTI_UNITS_AIR_KPA, false);
        ZantiSettings::writeAndSync(ZANTI_UNITS_METER, false);
        useLanguage(language);
        ExpData d(nullptr);
        d.setDataNew(1, {0, 1, 2}, 1);
        d.addSensorData(0, id, {1, 2, 3}, -1);
        QVERIFY(d.getSens(0)->needAltUnit());
        Table t(&d, 0);
        t.item(1, 1)->setText(typed);
        // The tolerance is relative and lets only floating-point rounding through. A shortened
        // factor such as 6.895 is off by about 0.0035 percent and would fail.
        QVERIFY2(std::fabs(d.getYNoConvAt(0, 1) - stored) <= 1e-12 * stored,
                 qPrintable(QString::number(d.getYNoConvAt(0, 1), 'g', 17)));
        // QTEST fetches the "shown" column of the current row itself, which is why there is no
        // QFETCH for it.
        QTEST(text(t, 1, 1), "shown");
        ZantiSettings::writeAndSync(ZANTI_UNITS_AIR_KPA, true);
        ZantiSettings::writeAndSync(ZANTI_UNITS_METER, true);
    }

    void editBelowTheDataChangesNothing()
    {
        ExpData d(nullptr);
        fillPlain(d, 1, 4, 1);
        Table t(&d, 0);
        QSignalSpy edited(&t, &Table::tableEdited);
        // Row 10 lies in the spare rows below 4 samples. A number placed there must neither signal
        // an edit nor lengthen the time or value columns.
        t.setItem(10, 1, new QTableWidgetItem("5"));
        t.item(10, 1)->setText("6");
        QCOMPARE(edited.count(), 0);
        QCOMPARE(d.getXSize(), 4);
        QCOMPARE(d.getYSize(0), 4);
    }

    void designColours()
    {
        // The colours are static and apply to tables in general, so they are set before this table
        // is built and replaced at the end of the test.
        Table::setTitleColor(QColor(203, 203, 203));
        Table::setEvenColor(QColor(220, 220, 220));
        Table::setOddColor(QColor(240, 240, 240));
        ExpData d(nullptr);
        fillPlain(d, 3, 5, 1);
        Table t(&d, 0);
        t.setDesign();
        QCOMPARE(t.horizontalHeaderItem(2)->background().color(), QColor(203, 203, 203));
        // The colours alternate by column, not by row, with the time column counted as column 0
        // and therefore even.
        QCOMPARE(t.item(1, 0)->background().color(), QColor(220, 220, 220)); // time column
        QCOMPARE(t.item(1, 1)->background().color(), QColor(240, 240, 240)); // sensor 0
        QCOMPARE(t.item(1, 2)->background().color(), QColor(220, 220, 220)); // sensor 1
        QCOMPARE(t.item(1, 3)->background().color(), QColor(240, 240, 240)); // sensor 2
        QVERIFY(t.styleSheet().contains("background-color:rgb(203,203,203)"));

        // The design page's signal: new colours on every cell.
        Table::setOddColor(QColor(10, 20, 30));
        t.doUseDesignValues();
        QCOMPARE(t.item(4, 1)->background().color(), QColor(10, 20, 30));
        Table::setTitleColor(QColor(160, 160, 160));
        Table::setEvenColor(QColor(242, 242, 242));
        Table::setOddColor(QColor(242, 242, 242));
    }

    void activeMark()
    {
        ExpData d(nullptr);
        Table t(&d, 3);
        QLabel title("Logger 4");
        t.setTitle(&title);
        t.setActiveTable(3);
        // The second call with the same logger must not add a second star.
        t.setActiveTable(3);
        QCOMPARE(title.text(), QString("Logger 4 *"));
        // -1 matches no logger, so the mark goes; so does any index other than this table's own 3.
        t.setActiveTable(-1);
        QCOMPARE(title.text(), QString("Logger 4"));
        t.setActiveTable(1);
        QCOMPARE(title.text(), QString("Logger 4"));
    }

    void deleteRows()
    {
        ExpData d(nullptr);
        fillPlain(d, 2, 10, 1);
        Table t(&d, 0);
        QSignalSpy edited(&t, &Table::tableEdited);
        t.setSelectionBehavior(QAbstractItemView::SelectRows);
        // In this mode each selectRow adds to the selection instead of replacing it, which the
        // test needs to build both a gapped selection and a block.
        t.setSelectionMode(QAbstractItemView::MultiSelection);

        t.selectRow(3);
        t.selectRow(7);
        // Rows 3 and 7 are not one connected block, so nothing is deleted and no edit is
        // signalled.
        t.doDelete(QPoint());
        QCOMPARE(d.getXSize(), 10);
        QCOMPARE(edited.count(), 0);

        t.clearSelection();
        // Selected from the bottom up: the block 3 to 7 has to be recognised whatever the order in
        // which its rows were picked.
        for (int r = 7; r >= 3; --r)
            t.selectRow(r);
        t.doDelete(QPoint());
        QCOMPARE(d.getXSize(), 5);
        QCOMPARE(d.getYSize(1), 5);
        // Five of the ten rows are gone and the old row 8 has moved up to index 3, keeping its
        // time of 8 s. Times are not renumbered.
        QCOMPARE(d.getXAt(3), 8.0);
        QCOMPARE(edited.count(), 1);
        QCOMPARE(text(t, 3, 0), QString("8"));
        // Row 5 held a sample before the deletion and now lies just below the data, so its old
        // text must be cleared.
        QCOMPARE(text(t, 5, 0), QString());
    }
};

QTEST_MAIN(TestTable)
#include "tst_table.moc"
