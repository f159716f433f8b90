#pragma once
// One logger's experiment as a grid: the sample times (sample numbers under manual
// sampling) and one column per sensor, one row per sample. The main window keeps one
// per slot, bound to the slot's experiment for life; the slot manager places it under
// its title label. Sensor cells can be edited in place: the number typed, read in the
// chosen language and in the unit shown, replaces the stored sample.

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QVector>

class ExpData;
class Sensor;

class Table : public QTableWidget
{
    Q_OBJECT

public:
    Table(ExpData* data, int index, QWidget* parent = nullptr);

    // Rebuilds headers and every row from the experiment.
    void setData();
    // During a run: writes the rows of the samples that arrived since the last call,
    // or rebuilds when the columns, the interval or the number of samples went back.
    void updateData();
    void setDesign();
    void changeTitleColor();
    // Marks the title " *" when `id` is this table's slot.
    void setActiveTable(int id);
    void setTitle(QLabel* label) { title = label; }
    QLabel* getTitle() const { return title; }
    int getIndex() const { return index; }

    static QColor getTitleColor() { return titleColor; }
    static void setTitleColor(const QColor& c) { titleColor = c; }
    static QColor getOddColor() { return oddColor; }
    static void setOddColor(const QColor& c) { oddColor = c; }
    static QColor getEvenColor() { return evenColor; }
    static void setEvenColor(const QColor& c) { evenColor = c; }

    // Fewest rows a rebuilt table has (empty rows below the data).
    static constexpr int MIN_ROWS = 50;

signals:
    void tableEdited();
    // A typed text was not taken: why, in words for the status bar (the cell's tooltip
    // says the same).
    void editRefused(const QString& why);

public slots:
    void cellEdited(int row, int col);
    // Removes the samples of the selected rows, which must be one block.
    void doDelete(QPoint p);
    void doUseDesignValues();

private:
    void addTableLine(int iSamp, const QTableWidgetItem& even, const QTableWidgetItem& odd);
    QTableWidgetItem* cell(const QString& text, const QBrush& background) const;
    // Writes the rows of samples from .. to - 1.
    void fillRows(int from, int to);
    QString valueText(int iSens, int iSamp) const;
    QString timeText(int iSamp) const;
    // Enough rows for n samples: at least MIN_ROWS, and 5 empty ones below the data.
    void fitRows(int n);
    // The whole of `row` lies in the visible part of the grid.
    bool rowShown(int row) const;

    int index;
    ExpData* data;
    QPointer<QLabel> title;
    int nSens = 0;
    bool isActive = false;

    // What the last rebuild or update showed, so that an update writes only new rows.
    QVector<Sensor*> shownSensors;
    double shownDt = -1;
    int shownRows = 0;        // rows holding a sample time
    QVector<int> shownValues; // per column, rows holding a value (not "----")

    static QColor titleColor;
    static QColor evenColor;
    static QColor oddColor;
};
