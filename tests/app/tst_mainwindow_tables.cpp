// The window's tables: one per slot under its title, rebuilt when a slot's experiment
// is rebound, brought up to date by the live refresh, marked for the active logger,
// and coloured from the stored design.

#include "clickablelabel.h"
#include "common.h"
#include "expdata.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "quadrixtypes.h"
#include "sensor.h"
#include "settingskeys.h"
#include "table.h"

#include <QLoggingCategory>
#include <QSplitter>
#include <QtTest>

#include <memory>

class TestMainWindowTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("*.debug=false");
        Common::locale = "en_GB";
        Common::isLocaleRead = true;
    }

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
        QCOMPARE(t->item(59, 1)->text(), s->valueToString(59 * 0.25));
        QVERIFY(t->rowCount() >= 65);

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
};

QTEST_MAIN(TestMainWindowTables)
#include "tst_mainwindow_tables.moc"
