// The window's tables: one per slot under its title, rebuilt when a slot's experiment
// is rebound, brought up to date by the live refresh, marked for the active logger,
// and coloured from the stored design.

#include "clickablelabel.h"
#include "common.h"
#include "emulatorprocess.h"
#include "expdata.h"
#include "indicators.h"
#include "loggerrig.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "quadrixtypes.h"
#include "sensor.h"
#include "settingskeys.h"
#include "table.h"
#include "windowtest.h"

#include <QAction>
#include <QLoggingCategory>
#include <QProcess>
#include <QSplitter>
#include <QStatusBar>
#include <QtTest>

#include <memory>

class TestMainWindowTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowTest::quietEnglish(); }

    void tablesFollowTheSlots()
    {
        {
            auto s = ZantiSettings::openStore();
            s->clear();
            ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, 2);
            ZantiSettings::write(*s, ZANTI_DESIGN_TABLE_TITLE_COLOR, QString("#102030"));
            ZantiSettings::write(*s, ZANTI_DESIGN_TABLE_ODD_COLOR, QString("not a colour"));
            s->sync();
        }
        MainWindow::setProcessExit([](int) {});
        auto w = std::make_unique<MainWindow>();

        // One table per slot, each bound to its slot's experiment, under its title.
        for (int i = 0; i < w->mDrum->nMaxDrums(); ++i) {
            Table* t = w->mDrum->tableAt(i);
            QVERIFY(t);
            QVERIFY(w->mDrum->tablePaneAt(i)->isAncestorOf(t));
            QVERIFY(t->getTitle());
        }
        QCOMPARE(Table::getTitleColor(), QColor("#102030"));
        QCOMPARE(Table::getOddColor(), QColor("#f0f0f0")); // unparsable: the default
        QCOMPARE(Table::getEvenColor(), QColor("#dcdcdc"));

        // A new experiment on slot 1, rebound, then live samples through the refresh.
        ExpData* d = w->mDrum->dataAt(1);
        Sensor* s = SensorPool::global().make(SENSOR_VOLTAGE);
        s->active = true;
        d->setDataNewEmpty({s}, 0.5);
        w->updateAll(1);
        Table* t = w->mDrum->tableAt(1);
        QCOMPARE(t->columnCount(), 2);
        QVERIFY(!t->item(0, 1) || t->item(0, 1)->text().isEmpty());
        for (int n = 0; n < 60; ++n)
            d->addSample(n * 0.5, {n * 0.25});
        w->onlineUpdateSafe();
        QCOMPARE(t->item(59, 0)->text(), QString("29.5"));
        QCOMPARE(t->item(59, 1)->text(), QString("14.75"));
        QVERIFY(t->rowCount() >= 65);

        // A text the table does not take is explained in the status bar.
        t->item(3, 1)->setText("0,75");
        QCOMPARE(t->item(3, 1)->text(), QString("0.75"));
        QVERIFY2(w->statusBar()->currentMessage().startsWith("\"0,75\" is not a number here"),
                 qPrintable(w->statusBar()->currentMessage()));

        // The active logger's title carries the mark; a second click on it ends that.
        const QString title = t->getTitle()->text();
        w->activePlotChanged(1);
        QCOMPARE(t->getTitle()->text(), title + " *");
        w->tableTitleClicked(1);
        QCOMPARE(t->getTitle()->text(), title);
        w->tableTitleClicked(1);
        QCOMPARE(t->getTitle()->text(), title + " *");

        w.reset();
        MainWindow::setProcessExit(nullptr);
    }

    // A slot that shows its table keeps its share of the grid beside a slot's graph.
    void tableTakesAnEqualShare()
    {
        LoggerRig::writeSettings({}, 2);
        MainWindow::setProcessExit([](int) {});
        auto w = std::make_unique<MainWindow>();
        w->resize(1200, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activePlotChanged(0);
        w->updateView(VIEW_TABLE);
        QWidget* pane = w->mDrum->tablePaneAt(0);
        QWidget* graph1 = w->mDrum->plotAt(1);
        QVERIFY(pane->isVisible() && graph1->isVisible());
        // A layout request still on its way may move the grid once more.
        QTRY_VERIFY2(qAbs(pane->width() - graph1->width()) <= 20,
                     qPrintable(QString("%1 vs %2").arg(pane->width()).arg(graph1->width())));
        w.reset();
        MainWindow::setProcessExit(nullptr);
    }

    // Only with ZS_SHOT_DIR set, under Xvfb with a window manager: two emulated loggers
    // run with each slot showing its table; the screen is saved during and after the run.
    void tablesDuringARunShot()
    {
        const QString dir = qEnvironmentVariable("ZS_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("screenshots only with ZS_SHOT_DIR");
        const QStringList run = LoggerRig::quickLogger() + QStringList{"--exec", "runsamples 100000"};
        EmulatorProcess emu1(run), emu2(run);
        QVERIFY(emu1.start());
        QVERIFY(emu2.start());
        LoggerRig::writeSettings({emu1.portPath(), emu2.portPath()}, 2);
        MainWindow::setProcessExit([](int) {});
        auto w = std::make_unique<MainWindow>();
        w->showMaximized();
        for (int i = 0; i < 2; ++i)
            QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(i) == Indicator::ICON_ON; }, 15000));
        QVERIFY(emu2.waitForLine("EV clock", 5000));
        for (int i = 0; i < 2; ++i) {
            w->activePlotChanged(i);
            w->updateView(VIEW_TABLE);
        }
        w->runAct->trigger();
        QVERIFY(QTest::qWaitFor([&] { return w->mDrum->dataAt(1)->getXSize() > 300; }, 15000));
        QProcess::execute("import", {"-window", "root", dir + "/tables-during-run.png"});
        w->stopAct->trigger();
        QTest::qWait(3000);
        QProcess::execute("import", {"-window", "root", dir + "/tables-after-run.png"});
        w.reset();
        MainWindow::setProcessExit(nullptr);
    }
};

QTEST_MAIN(TestMainWindowTables)
#include "tst_mainwindow_tables.moc"
