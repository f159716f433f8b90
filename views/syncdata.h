#pragma once
// Slides a newly appended experiment against the existing data by whole samples. The
// dialog only reports the slider: each drag position is the whole shift in samples,
// counted from the unshifted position; the owner applies it.

#include <QDialog>

#include <memory>

class QAbstractButton;

namespace Ui {
class SyncData;
}

class SyncData : public QDialog
{
    Q_OBJECT

public:
    // `dt`: the experiment's sample interval in seconds (0 for manual sampling).
    explicit SyncData(float dt, QWidget* parent = nullptr);
    ~SyncData() override;

    // Samples the slider reaches either side of 0.
    int range() const { return nSamples; }
    // The text of a shift of `samples`: in seconds (samples times the interval) or,
    // for manual sampling and intervals of a minute or more, in samples.
    QString shiftText(int samples) const;

signals:
    void changeSyncValue(int dSamps);

private slots:
    void on_horizontalSlider_sliderMoved(int position);
    void on_buttonBox_clicked(QAbstractButton* button);

private:
    std::unique_ptr<Ui::SyncData> ui;
    float dt;
    int nSamples = 100;
    bool inSeconds = false;
};
