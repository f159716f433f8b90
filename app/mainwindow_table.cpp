// The table of each logger slot: made once under its title in the slot's pane,
// rebuilt when the slot's experiment is rebound, brought up to date by the live
// refresh, marked when its logger is active, and coloured from the stored design.

#include "mainwindow.h"

#include "designvalues.h"
#include "multiconnectionsmanager.h"
#include "settingskeys.h"
#include "setuplogger.h"
#include "table.h"

#include <QLabel>
#include <QSplitter>
#include <QStatusBar>

Table* MainWindow::createTable(int i, QSplitter* pane)
{
    auto* table = new Table(mDrum->dataAt(i), i);
    // The pane already holds the slot's title label.
    table->setTitle(qobject_cast<QLabel*>(pane->widget(0)));
    pane->addWidget(table);
    pane->setStretchFactor(pane->indexOf(table), 1);
    connect(table, &Table::editRefused, this, [this](const QString& why) { statusBar()->showMessage(why, 15000); });
    return table;
}

void MainWindow::refreshTable(int i)
{
    // A rebound experiment: the table is built anew.
    if (Table* t = i >= 0 && i < mDrum->nMaxDrums() ? mDrum->tableAt(i) : nullptr)
        t->setData();
}

void MainWindow::updateTablesLive()
{
    // Only the rows of samples that arrived since the last refresh are written.
    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        if (Table* t = mDrum->tableAt(i))
            t->updateData();
    }
}

void MainWindow::setTablesActive(int index)
{
    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        if (Table* t = mDrum->tableAt(i))
            t->setActiveTable(index);
    }
}

void MainWindow::applyTableDesign()
{
    {
        auto settings = ZantiSettings::openStore();
        // A colour name that does not parse takes the key's default.
        auto colour = [&settings](const SettingKey& key) {
            const QColor c(ZantiSettings::readString(*settings, key));
            return c.isValid() ? c : QColor(key.scopeDefault.toString());
        };
        Table::setTitleColor(colour(ZANTI_DESIGN_TABLE_TITLE_COLOR));
        Table::setEvenColor(colour(ZANTI_DESIGN_TABLE_EVEN_COLOR));
        Table::setOddColor(colour(ZANTI_DESIGN_TABLE_ODD_COLOR));
    }
    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        if (Table* t = mDrum->tableAt(i))
            t->setDesign();
    }
}

void MainWindow::bindTableDesign(setupLogger* dlg)
{
    // The design page edits the tables' own colours and has them applied at once.
    DesignValues::setTableTitleAccessor({&Table::getTitleColor, &Table::setTitleColor});
    DesignValues::setTableOddAccessor({&Table::getOddColor, &Table::setOddColor});
    DesignValues::setTableEvenAccessor({&Table::getEvenColor, &Table::setEvenColor});
    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        if (Table* t = mDrum->tableAt(i))
            connect(dlg, &setupLogger::useTableDesignValues, t, &Table::doUseDesignValues);
    }
}
