/*
 * Lets the user edit a lower and an upper bound and writes them straight into two floats owned by
 * the caller. Params stores the pointers, which must stay valid while the dialog can still be
 * edited; either may be null. The slots write through them at once, so closing the dialog undoes
 * nothing.
 */
#include "setrange.h"
#include "ui_setrange.h"

SetRange::SetRange(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SetRange)
{
    ui->setupUi(this);
}

SetRange::~SetRange()
{
    delete ui;
}

void SetRange::sensName(const QString& name)
{
    ui->Title->setText(
        QString("<html><head/><body><p><span style=\" font-size:14pt;\">%1</span></p></body></html>")
            .arg(name.toHtmlEscaped()));
}

void SetRange::Params(float curmin, float curmax, float defmin, float defmax, float* newmin, float* newmax)
{
    this->defmin = defmin;
    this->defmax = defmax;
    setmin = newmin;
    setmax = newmax;
    if (setmin)
        *setmin = curmin;
    if (setmax)
        *setmax = curmax;
    // The boxes' own bounds clamp what they show; the results keep the true values
    // until the user edits a box.
    ui->minval->blockSignals(true);
    ui->maxval->blockSignals(true);
    ui->minval->setValue(curmin);
    ui->maxval->setValue(curmax);
    ui->minval->blockSignals(false);
    ui->maxval->blockSignals(false);
}

void SetRange::on_minval_editingFinished()
{
    if (setmin)
        *setmin = float(ui->minval->value());
}

void SetRange::on_maxval_editingFinished()
{
    if (setmax)
        *setmax = float(ui->maxval->value());
}

void SetRange::on_Default_clicked()
{
    // setValue does not emit editingFinished, so the results are written here as well.
    ui->minval->setValue(defmin);
    ui->maxval->setValue(defmax);
    if (setmin)
        *setmin = defmin;
    if (setmax)
        *setmax = defmax;
}

void SetRange::on_pushButton_clicked()
{
    // Both boxes are read before either is set, or one bound would be lost: 0 and 100 become 100
    // and 0.
    const float lo = float(ui->maxval->value());
    const float hi = float(ui->minval->value());
    if (setmin)
        *setmin = lo;
    if (setmax)
        *setmax = hi;
    ui->maxval->setValue(hi);
    ui->minval->setValue(lo);
}
