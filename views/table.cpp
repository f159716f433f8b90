#include "table.h"

#include "common.h"
#include "expdata.h"
#include "sensor.h"

#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

QColor Table::titleColor(160, 160, 160);
QColor Table::evenColor(242, 242, 242);
QColor Table::oddColor(242, 242, 242);

namespace {

const QString NO_VALUE = QStringLiteral("----");
const QString ACTIVE_MARK = QStringLiteral(" *");

} // namespace

Table::Table(ExpData* data, int index, QWidget* parent)
    : QTableWidget(parent)
    , index(index)
    , data(data)
{
    setData();
    connect(this, &QTableWidget::cellChanged, this, &Table::cellEdited);
    changeTitleColor();
}

void Table::fitRows(int n)
{
    const int rows = qMax(MIN_ROWS, n + 5);
    if (rowCount() < rows) {
        // During a run rows come in blocks, so the grid grows a screenful at a time.
        setRowCount(n + 5 > MIN_ROWS ? rows + 64 : rows);
    }
}

QTableWidgetItem* Table::cell(const QString& text, const QColor& background) const
{
    auto* item = new QTableWidgetItem(text);
    item->setBackground(background);
    return item;
}

void Table::setData()
{
    const QSignalBlocker blocker(this);
    nSens = data ? data->getNSens() : 0;
    const int n = data ? data->getXSize() : 0;

    clear();
    setRowCount(0);
    setRowCount(qMax(MIN_ROWS, n + 5));
    setColumnCount(nSens + 1);

    QString timeHeader = tr("Sample");
    if (data && data->dt > 0)
        timeHeader = tr("Time\n[%1]").arg(data->getTimeScaleUnitName());
    setHorizontalHeaderItem(0, cell(timeHeader, titleColor));
    for (int i = 0; i < nSens; ++i) {
        const Sensor* s = data->getSens(i);
        setHorizontalHeaderItem(i + 1, cell(s ? s->getNameWithUnit(true) : QString(), titleColor));
    }

    shownSensors = data ? data->getSensors() : QVector<Sensor*>();
    shownDt = data ? data->dt : -1;
    shownRows = 0;
    shownValues = QVector<int>(nSens, 0);
    for (int i = 0; i < n; ++i)
        addTableLine(i);
}

void Table::updateData()
{
    if (!data)
        return;
    const int n = data->getXSize();
    if (data->getNSens() != nSens || data->getSensors() != shownSensors || data->dt != shownDt
        || n < shownRows) {
        setData();
        return;
    }
    // A column of the class data may lag behind the times: its "----" rows are
    // written again once it has their values.
    int from = shownRows;
    for (int i = 0; i < nSens; ++i) {
        if (shownValues.at(i) < shownRows && shownValues.at(i) < data->getYSize(i))
            from = qMin(from, shownValues.at(i));
    }
    if (from >= n)
        return;
    const QSignalBlocker blocker(this);
    fitRows(n);
    for (int i = from; i < n; ++i)
        addTableLine(i);
}

QString Table::timeText(int iSamp) const
{
    if (data->timeScaleSet())
        return data->getTimeScaleString(iSamp);
    int p = 0;
    const double dt = data->dt;
    if (dt > 0) {
        if (dt < 1)
            p = 1;
        if (dt < 0.1)
            p = 2;
        if (dt < 0.01)
            p = 3;
        if (dt < 0.001)
            p = 5;
    }
    return tr("%L1").arg(data->getXAt(iSamp), 0, 'f', p);
}

QString Table::valueText(int iSens, int iSamp) const
{
    const Sensor* s = data->getSens(iSens);
    if (!s || iSamp >= data->getYSize(iSens) || iSamp < data->getLeftPad(iSens))
        return NO_VALUE;
    return s->valueToString(data->getYAt(iSens, iSamp));
}

void Table::addTableLine(int iSamp)
{
    setItem(iSamp, 0, cell(timeText(iSamp), evenColor));
    for (int i = 0; i < nSens; ++i) {
        setItem(iSamp, i + 1, cell(valueText(i, iSamp), i % 2 ? evenColor : oddColor));
        shownValues[i] = qMax(shownValues.at(i), qMin(iSamp + 1, data->getYSize(i)));
    }
    shownRows = qMax(shownRows, iSamp + 1);
}

void Table::cellEdited(int row, int col)
{
    if (col <= 0 || !data)
        return;
    const int iSens = col - 1;
    QTableWidgetItem* it = item(row, col);
    if (!it || iSens >= data->getNSens())
        return;
    Sensor* s = data->getSens(iSens);
    if (!s || row >= data->getYSize(iSens) || row < data->getLeftPad(iSens)) {
        // Below the data or in front of a later column: there is no sample to replace.
        const QSignalBlocker blocker(this);
        it->setText(row < data->getXSize() ? valueText(iSens, row) : QString());
        return;
    }

    // The cells show the chosen language's digits without group separators and the
    // unit the user chose; the experiment stores the sensor's base unit.
    QLocale loc = Common::numberLocale();
    loc.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double shown = loc.toDouble(it->text().trimmed(), &ok);
    if (!ok || !std::isfinite(shown)) {
        qInfo().noquote() << QString("Table %1: \"%2\" is not a number; sample %3 of %4 kept")
                                 .arg(index).arg(it->text()).arg(row).arg(s->name);
        const QSignalBlocker blocker(this);
        it->setText(valueText(iSens, row));
        return;
    }
    data->replaceYVal(iSens, row, s->needAltUnit() ? s->convertFromAltUnit(shown) : shown);
    {
        const QSignalBlocker blocker(this);
        it->setText(valueText(iSens, row));
    }
    emit tableEdited();
}

void Table::doDelete(QPoint)
{
    if (!data || !selectionModel())
        return;
    QList<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows << i.row();
    if (rows.isEmpty())
        return;
    // A selection made upwards lists its rows upwards.
    std::sort(rows.begin(), rows.end());
    const int r0 = rows.first();
    int r1 = rows.last();
    if (r1 - r0 + 1 != rows.size()) {
        qInfo() << "Wrong number of rows. is contigous?";
        return;
    }
    // Empty rows below the data hold no samples.
    r1 = qMin(r1, data->getXSize() - 1);
    if (r0 > r1)
        return;
    qInfo() << "delete between rows" << r0 << r1;
    data->removeSamples(r0, r1);
    setData();
    emit tableEdited();
}

void Table::doUseDesignValues()
{
    qDebug() << "table:doUseDesignValues()";
    changeTitleColor();
    setData();
}

void Table::setDesign()
{
    changeTitleColor();
    setData();
}

void Table::changeTitleColor()
{
    setStyleSheet(QString("QHeaderView::section:horizontal { background-color:rgb(%1,%2,%3) }"
                          "QTableWidget {background-color: transparent;}")
                      .arg(titleColor.red())
                      .arg(titleColor.green())
                      .arg(titleColor.blue()));
}

void Table::setActiveTable(int id)
{
    isActive = (id == index);
    if (!title)
        return;
    const QString text = title->text();
    if (isActive && index >= 0 && !text.endsWith(ACTIVE_MARK))
        title->setText(text + ACTIVE_MARK);
    else if (!isActive && text.endsWith(ACTIVE_MARK))
        title->setText(text.left(text.size() - ACTIVE_MARK.size()));
}
