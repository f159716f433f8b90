// The design page: colours chosen or cancelled, grid widths, the signals that make the
// views apply them, and the ten keys "Save design" writes (read back by Python's
// configparser).

#include "designvalues.h"
#include "dialogrig.h"
#include "loggerbasicsetup.h"
#include "plot.h"
#include "settingskeys.h"
#include "setuplogger.h"
#include "specialfile.h"
#include "testsupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

// Works the real dialog by object name: a test sets the static values in Plot and DesignValues,
// builds a setupLogger, clicks or steps its widgets, then compares those values, the emitted
// signals or the saved file. The values are shared by the whole process and outlive a test, so a
// test that depends on one sets it before building the dialog. Colour choosers are modal, so their
// answer is armed on a timer before the click that opens them. The save tests reopen the store for
// its file name and read the file through Python, not through Qt's own reader.
class TestDesignPage : public QObject
{
    Q_OBJECT

private slots:
    void colourChosenOrCancelled_data();
    void colourChosenOrCancelled();
    void gridWidthSteps();
    void saveWritesTenKeys();
    void widthsAreSavedAsSet_data();
    void widthsAreSavedAsSet();
    void designThatCannotBeSavedSaysSo();
};

namespace {

// Answers the next colour chooser with `color`, or cancels it when `color` is invalid.
void answerColorDialog(const QColor& color, QString* title)
{
    // On the heap because it must outlive this function: it fires later, in the event loop the
    // modal chooser runs during click(). The string behind `title` must stay valid until then too.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, color, title] {
        auto* dlg = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        // The timer repeats, so a tick that comes before the chooser is open does nothing and the
        // next one tries again.
        if (!dlg)
            return;
        *title = dlg->windowTitle();
        if (color.isValid()) {
            dlg->setCurrentColor(color);
            dlg->accept();
        } else {
            dlg->reject();
        }
        // This runs inside the timer's own timeout signal, so the deletion is left to the event
        // loop.
        timer->deleteLater();
    });
    timer->start(20);
}

} // namespace

void TestDesignPage::colourChosenOrCancelled_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("signal");
    QTest::newRow("major grid") << "majGridButton" << "Select color for major grid line" << "graph";
    QTest::newRow("graph background") << "backgroundButton" << "Select color for graph background" << "graph";
    QTest::newRow("table title") << "titleButton" << "Select color for title" << "table";
    QTest::newRow("window background") << "appBackButton" << "Select color for app background" << "main";
}

void TestDesignPage::colourChosenOrCancelled()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, signal);
    // The window's background lives in the window: the page reaches it through the accessor.
    static QColor windowBackground("#f0f0f0");
    // The accessor stays installed after the row ends, so the colour behind it is static; a local
    // one would leave the lambdas with a dangling reference.
    DesignValues::setAppBackAccessor({[] { return windowBackground; }, [](const QColor& c) { windowBackground = c; }});
    auto current = [&]() -> QColor {
        if (button == "majGridButton")
            return Plot::getMajGridColor();
        if (button == "backgroundButton")
            return Plot::getBackgroundColor();
        if (button == "titleButton")
            return DesignValues::tableTitleColor();
        return windowBackground;
    };
    setupLogger dlg(false);
    QSignalSpy graph(&dlg, &setupLogger::useGraphDesignValues);
    QSignalSpy table(&dlg, &setupLogger::useTableDesignValues);
    QSignalSpy main(&dlg, &setupLogger::useMainDesignValues);
    auto* b = dlg.findChild<QPushButton*>(button);
    const QColor before = current();
    const QString styleBefore = b->styleSheet();

    QString seen;
    // Cancelling comes first, while `before` and the style are still the starting ones. click()
    // returns only after the chooser has closed, so the answer has to be armed before it.
    answerColorDialog(QColor(), &seen);
    b->click();
    QCOMPARE(seen, title);
    QCOMPARE(current(), before);
    QCOMPARE(b->styleSheet(), styleBefore);
    QCOMPARE(graph.count() + table.count() + main.count(), 0);

    answerColorDialog(QColor(255, 128, 0), &seen);
    b->click();
    QCOMPARE(current(), QColor(255, 128, 0));
    QCOMPARE(b->styleSheet(), QString("background-color: rgb(255,128,0)"));
    // The spies are not cleared after the cancelled round, which left them at 0, so a 1 here
    // belongs to the accepted colour alone.
    QCOMPARE(graph.count(), signal == "graph" ? 1 : 0);
    QCOMPARE(table.count(), signal == "table" ? 1 : 0);
    QCOMPARE(main.count(), signal == "main" ? 1 : 0);
}

void TestDesignPage::gridWidthSteps()
{
    Plot::setMajGridW(1.0);
    setupLogger dlg(false);
    auto* spin = dlg.findChild<QDoubleSpinBox*>("majGridWidth");
    QCOMPARE(spin->value(), 1.0);
    QSignalSpy graph(&dlg, &setupLogger::useGraphDesignValues);
    // Each step adds 0.1 and emits once: 1.0, 1.1, 1.2, 1.3. QCOMPARE allows a small relative
    // difference between doubles, so the rounding of the sums does not matter.
    for (int i = 0; i < 3; ++i)
        spin->stepUp();
    QCOMPARE(graph.count(), 3);
    QCOMPARE(Plot::getMajGridW(), 1.3);
    dlg.findChild<QSpinBox*>("titlesSizeSpin")->setValue(20);
    QCOMPARE(loggerBasicSetup::getTitlesSize(), 20);
}

void TestDesignPage::saveWritesTenKeys()
{
    // Drops the lambdas the colour test may have left installed, so the background set next does
    // not go to its static colour.
    DesignValues::setAppBackAccessor({});
    DesignValues::setAppBackColor(QColor(16, 32, 48));
    Plot::setBackgroundColor(QColor(255, 128, 0));
    Plot::setActivePlotColor(QColor("#abcdef"));
    Plot::setMajGridColor(QColor("#757575"));
    Plot::setMinGridColor(QColor("#d0d0d0"));
    Plot::setMajGridW(1.3);
    Plot::setMinGridW(0.8);
    DesignValues::setTableTitleColor(QColor("#cbcbcb"));
    DesignValues::setTableOddColor(QColor("#f0f0f0"));
    DesignValues::setTableEvenColor(QColor("#dcdcdc"));
    setupLogger dlg(false);
    dlg.findChild<QPushButton*>("saveButton")->click();

    const auto store = ZantiSettings::openStore();
    // The store writes nested keys with backslashes inside their group.
    QMap<QString, QString> ini;
    const QMap<QString, QString> raw = TestSupport::readIniWithPython(store->fileName());
    for (auto it = raw.begin(); it != raw.end(); ++it)
        ini.insert(QString(it.key()).replace('\\', '/'), it.value());
    // Colours are written as lower-case hex: 16, 32, 48 is 10, 20, 30, and 255, 128, 0 is ff, 80,
    // 00.
    const QMap<QString, QString> expected {
        {"design/main/background", "#102030"},      {"design/graph/background", "#ff8000"},
        {"design/graph/activeplot", "#abcdef"},     {"design/graph/max_grid/color", "#757575"},
        {"design/graph/max_grid/width", "1.3"},     {"design/graph/min_grid/color", "#d0d0d0"},
        {"design/graph/min_grid/width", "0.8"},     {"design/table/title_color", "#cbcbcb"},
        {"design/table/odd_color", "#f0f0f0"},      {"design/table/even_color", "#dcdcdc"}};
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(ini.value(it.key()), it.value());
    // The text sizes are not stored.
    for (const QString& key : ini.keys())
        QVERIFY2(!key.contains("size", Qt::CaseInsensitive), qPrintable(key));
}

// The window loads grid widths in single precision; saving writes them as they were set.
void TestDesignPage::widthsAreSavedAsSet_data()
{
    QTest::addColumn<double>("major");
    QTest::addColumn<double>("minor");
    QTest::addColumn<int>("steps"); // of the major grid's spin box before saving
    QTest::addColumn<QString>("majorText");
    QTest::addColumn<QString>("minorText");
    // As a double, 0.8f is about 0.80000001 and 1.3f about 1.29999995; the file must hold the
    // short text, not those digits.
    QTest::newRow("loaded 0.8 and 1.3") << double(0.8f) << double(1.3f) << 0 << "0.8" << "1.3";
    QTest::newRow("loaded 2 and 0.1") << double(2.0f) << double(0.1f) << 0 << "2" << "0.1";
    // 0.8 plus one step of 0.1 gives 0.9 for the major grid; the minor one, not touched, has to
    // keep 0.8.
    QTest::newRow("loaded 0.8, one step up") << double(0.8f) << double(0.8f) << 1 << "0.9" << "0.8";
}

void TestDesignPage::widthsAreSavedAsSet()
{
    QFETCH(double, major);
    QFETCH(double, minor);
    QFETCH(int, steps);
    Plot::setMajGridW(major);
    Plot::setMinGridW(minor);
    setupLogger dlg(false);
    for (int i = 0; i < steps; ++i)
        dlg.findChild<QDoubleSpinBox*>("majGridWidth")->stepUp();
    dlg.findChild<QPushButton*>("saveButton")->click();

    const auto store = ZantiSettings::openStore();
    QMap<QString, QString> ini;
    const QMap<QString, QString> raw = TestSupport::readIniWithPython(store->fileName());
    for (auto it = raw.begin(); it != raw.end(); ++it)
        ini.insert(QString(it.key()).replace('\\', '/'), it.value());
    QTEST(ini.value("design/graph/max_grid/width"), "majorText");
    QTEST(ini.value("design/graph/min_grid/width"), "minorText");
}

// A store that cannot be written: "Save design" says so instead of nothing.
void TestDesignPage::designThatCannotBeSavedSaysSo()
{
    // The temporary store is gone by the end of this statement, before its file is replaced.
    const QString file = ZantiSettings::openStore()->fileName();
    QFile::remove(file);
    // A folder under the file's name makes writing fail whatever the user's rights, since no file
    // can be opened there.
    QVERIFY(SpecialFile::make(SpecialFile::Folder, file));
    {
        setupLogger dlg(false);
        // Has to exist before the click, since an open message box would otherwise block the test.
        BoxCloser boxes;
        dlg.findChild<QPushButton*>("saveButton")->click();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains(file), qPrintable(boxes.texts.first()));
    }
    // Frees the path again, so later stores can create their file there.
    QVERIFY(QDir(file).removeRecursively());
}

QTEST_MAIN(TestDesignPage)
#include "tst_designpage.moc"
