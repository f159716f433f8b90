#include "syncdata.h"

#include "ui_syncdata.h"

#include "common.h"

SyncData::SyncData(float interval, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SyncData)
    , dt(interval)
{
    ui->setupUi(this);

    // About ten seconds either way when the interval allows it, else a hundred samples.
    // The interval comes as a float: compared with float limits, 0.04 s is 0.04 s.
    if (dt >= 1 && dt < 60) {
        nSamples = 20;
        inSeconds = true;
    } else if (dt >= 0.04f && dt < 1) {
        nSamples = 100;
        inSeconds = true;
    } else if (dt >= 0.001f && dt < 0.04f) {
        nSamples = 200;
        inSeconds = true;
    }
    ui->horizontalSlider->setMinimum(-nSamples);
    ui->horizontalSlider->setMaximum(nSamples);
    ui->leftLabel->setText(shiftText(-nSamples));
    ui->midLabel->setText(shiftText(0));
    ui->rightLabel->setText(shiftText(nSamples));
}

SyncData::~SyncData() = default;

QString SyncData::shiftText(int samples) const
{
    if (!inSeconds)
        return QString("%1 %2").arg(samples).arg(tr("samples"));
    // The labels give the shift the slider applies: whole samples of the interval.
    return QString("%1 %2").arg(Common::myToString(double(samples) * double(dt), 'g', 6)).arg(tr("sec"));
}

void SyncData::on_horizontalSlider_sliderMoved(int position)
{
    emit changeSyncValue(position);
}

void SyncData::on_buttonBox_clicked(QAbstractButton*)
{
}
