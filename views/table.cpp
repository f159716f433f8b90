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
        // Each growth lays the whole grid out again: during a run it grows by half.
        setRowCount(qMax(rows, rowCount() + rowCount() / 2));
    }
}

QTableWidgetItem* Table::cell(const QString& text, const QBrush& background) const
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
    setHorizontalHeaderItem(0, cell(timeHeader, QBrush(titleColor)));
    for (int i = 0; i < nSens; ++i) {
        const Sensor* s = data->getSens(i);
        setHorizontalHeaderItem(i + 1, cell(s ? s->getNameWithUnit(true) : QString(), QBrush(titleColor)));
    }

    shownSensors = data ? data->getSensors() : QVector<Sensor*>();
    shownDt = data ? data->dt : -1;
    shownRows = 0;
    shownValues = QVector<int>(nSens, 0);
    fillRows(0, n);
}

void Table::fillRows(int from, int to)
{
    if (from >= to)
        return;
    {
        // A change signal per cell costs more than the cell: the rows are written
        // quietly and the view is told once.
        const QSignalBlocker quiet(model());
        const QScopedPointer<QTableWidgetItem> even(cell(QString(), QBrush(evenColor)));
        const QScopedPointer<QTableWidgetItem> odd(cell(QString(), QBrush(oddColor)));
        for (int i = from; i < to; ++i)
            addTableLine(i, *even, *odd);
    }
    if (rowViewportPosition(from) < viewport()->height())
        viewport()->update();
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
    // A table that shows its newest sample keeps showing the newest one as samples
    // arrive; one scrolled back to earlier samples stays where the user put it.
    const bool follow = isVisible() && (shownRows == 0 || rowShown(shownRows - 1));
    const QSignalBlocker blocker(this);
    fitRows(n);
    fillRows(from, n);
    if (follow && !rowShown(n - 1)) {
        // New rows reach the scroll bar's range only at the next layout: now.
        updateGeometries();
        scrollTo(model()->index(n - 1, 0), QAbstractItemView::PositionAtBottom);
    }
}

bool Table::rowShown(int row) const
{
    const int top = rowViewportPosition(row);
    return top >= 0 && top + rowHeight(row) <= viewport()->height();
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

void Table::addTableLine(int iSamp, const QTableWidgetItem& even, const QTableWidgetItem& odd)
{
    // Cells are copies of a coloured pattern cell: cheaper than colouring each.
    auto place = [this, iSamp](int col, const QTableWidgetItem& pattern, const QString& text) {
        QTableWidgetItem* item = pattern.clone();
        item->setText(text);
        setItem(iSamp, col, item);
    };
    place(0, even, timeText(iSamp));
    for (int i = 0; i < nSens; ++i) {
        place(i + 1, i % 2 ? even : odd, valueText(i, iSamp));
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
        const QString kept = valueText(iSens, row);
        // Said where the teacher looks: on the cell and in the window's status bar.
        const QString why = tr("\"%1\" is not a number here: write numbers with \"%2\" as the decimal sign and "
                               "without thousands separators, as in %3. The cell keeps %4.")
                                .arg(it->text().trimmed(), QString(loc.decimalPoint()),
                                     Common::myToString(1234.5, 'f', 1), kept);
        {
            const QSignalBlocker blocker(this);
            it->setText(kept);
            it->setToolTip(why);
        }
        emit editRefused(why);
        return;
    }
    data->replaceYVal(iSens, row, s->needAltUnit() ? s->convertFromAltUnit(shown) : shown);
    {
        const QSignalBlocker blocker(this);
        it->setText(valueText(iSens, row));
        it->setToolTip(QString());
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
