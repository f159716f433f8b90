#pragma once
// "Meter setup": the small modal dialog in which the user sets up one meter of the
// meter panel: its type, its sensor (a compound sensor listed as its sub-channels)
// and, optionally, its range. The panel reads the public result fields after OK.

#include <QDialog>
#include <QString>
#include <QVector>

#include <functional>

class QAbstractButton;
class Sensor;
class SetRange;

namespace Ui {
class meterSelect;
}

class meterSelect : public QDialog
{
    Q_OBJECT

public:
    explicit meterSelect(QWidget* parent = nullptr);
    ~meterSelect() override;

    // id: the meter; type: its meter type; index: its sensor's position in `sensors`
    // (-1: not there); virt: its sub-channel. Call once, before the dialog runs.
    void setData(int id, int type, int index, int virt, QVector<Sensor*> sensors);

    // How the range dialog runs (tests replace it); returns the dialog's result.
    static void setRangeDialogRunner(std::function<int(SetRange*)> runner);

    // Results, valid after OK.
    int meterType = 0;
    QString sensActualName;
    QString sensMasterName;
    int sensVirtNum = 0;
    float newmin = 0;
    float newmax = 0;

private slots:
    void on_buttonOK_clicked();
    void on_buttonCancel_clicked();
    void on_buttonRange_clicked();

private:
    QAbstractButton* typeButton(int type) const;

    Ui::meterSelect* ui;
    QVector<Sensor*> sensors;
    QVector<QString> sensMasterNames;
    QVector<QString> sensActualNames;
    QVector<int> sensListIndex;
    QVector<int> sensVirtNums;
    int meterID = 0;
};
