/*
 * Lists the sensors in one combo box, a compound sensor as one row per sub-channel, and turns the
 * chosen row back into names and numbers. setData builds four lists in step with the rows, and the
 * OK and Range handlers look the current row up in them. An accepted range dialog goes on into the
 * OK handler, so either button can finish the setup. The dialog ends with 1 once the results are
 * set, or with 0 on cancel.
 */
#include "meterselect.h"
#include "ui_meterselect.h"

#include "sensor.h"
#include "setrange.h"

#include <QDebug>
#include <QIcon>

namespace {

// A function-local static exists before its first use and is shared by all dialogs; while it is
// empty, the real range dialog runs.
std::function<int(SetRange*)>& meterRangeRunner()
{
    static std::function<int(SetRange*)> runner;
    return runner;
}

} // namespace

meterSelect::meterSelect(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::meterSelect)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Nothing to choose from until setData fills the list.
    ui->buttonOK->setEnabled(false);
    ui->buttonRange->setEnabled(false);
}

meterSelect::~meterSelect()
{
    delete ui;
}

void meterSelect::setRangeDialogRunner(std::function<int(SetRange*)> runner)
{
    meterRangeRunner() = std::move(runner);
}

QAbstractButton* meterSelect::typeButton(int type) const
{
    // The order gives the type numbers, from 0 for buttonAnalog to 6 for buttonDigital. setData
    // and the OK handler both go through this table.
    QAbstractButton* const buttons[] = {ui->buttonAnalog, ui->buttonGauge, ui->buttonThermo, ui->buttonBar,
                                        ui->buttonRed,    ui->buttonBlue,  ui->buttonDigital};
    return type >= 0 && type < 7 ? buttons[type] : nullptr;
}

void meterSelect::setData(int id, int type, int index, int virt, QVector<Sensor*> list)
{
    meterID = id;
    sensors = list;
    if (QAbstractButton* b = typeButton(type))
        b->setChecked(true);
    else
        ui->buttonAnalog->setChecked(true);
    ui->comboBox->setIconSize(QSize(32, 32));
    for (int p = 0; p < sensors.size(); ++p) {
        Sensor* s = sensors.at(p);
        const QIcon icon(s->iconNameColor);
        if (!s->hasVirtual) {
            ui->comboBox->addItem(icon, s->name);
            if (p == index)
                ui->comboBox->setCurrentIndex(ui->comboBox->count() - 1);
            // Each row adds one entry to all four lists; a row without its entries would shift
            // every later lookup.
            sensMasterNames << s->name;
            sensActualNames << s->name;
            sensListIndex << p;
            sensVirtNums << 0;
        } else {
            // With a plain sensor at position 0 and a compound one of three sub-channels at 1, row
            // 2 gets list index 1 and sub-channel 1.
            for (int v = 0; v < s->virtualSensorsNames.size(); ++v) {
                ui->comboBox->addItem(icon, s->virtualSensorsNames.at(v));
                if (p == index && v == virt)
                    ui->comboBox->setCurrentIndex(ui->comboBox->count() - 1);
                sensMasterNames << s->name;
                sensActualNames << s->virtualSensorsNames.at(v);
                sensListIndex << p;
                sensVirtNums << v;
            }
        }
    }
    QString sheet = ui->comboBox->styleSheet();
    sheet += QStringLiteral("QComboBox {border-top:1px solid black }");
    sheet += QStringLiteral("QComboBox {border-left:1px solid black }");
    sheet += QStringLiteral("QComboBox {border-bottom:1px solid white }");
    sheet += QStringLiteral("QComboBox {border-right:1px solid white }");
    ui->comboBox->setStyleSheet(sheet);
    // With no sensor to choose, OK would report an entry that does not exist.
    const bool any = ui->comboBox->count() > 0;
    ui->buttonOK->setEnabled(any);
    ui->buttonRange->setEnabled(any);
}

void meterSelect::on_buttonOK_clicked()
{
    const int i = ui->comboBox->currentIndex();
    if (i < 0 || i >= sensActualNames.size()) {
        qWarning() << "Meter setup: OK without a sensor to choose";
        return;
    }
    for (int t = 0; t < 7; ++t)
        if (typeButton(t)->isChecked())
            meterType = t;
    sensActualName = sensActualNames.at(i);
    sensMasterName = sensMasterNames.at(i);
    sensVirtNum = sensVirtNums.at(i);
    done(1);
}

void meterSelect::on_buttonCancel_clicked()
{
    done(0);
}

void meterSelect::on_buttonRange_clicked()
{
    const int i = ui->comboBox->currentIndex();
    if (i < 0 || i >= sensListIndex.size())
        return;
    Sensor* s = sensors.at(sensListIndex.at(i));
    const int v = sensVirtNums.at(i);
    float lo = float(s->min);
    float hi = float(s->max);
    // A compound sensor's limits are its sub-channel's; value(v) gives 0 where the list has no
    // entry v.
    if (s->hasVirtual) {
        lo = float(s->virtualSensorsMin.value(v));
        hi = float(s->virtualSensorsMax.value(v));
    }
    SetRange range(this);
    range.sensName(tr("%1 Sensor").arg(sensActualNames.at(i)));
    range.Params(lo, hi, lo, hi, &newmin, &newmax);
    const int result = meterRangeRunner() ? meterRangeRunner()(&range) : range.exec();
    if (result == QDialog::Accepted)
        on_buttonOK_clicked();
}
