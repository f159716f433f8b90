#pragma once
// The statistics of one sensor of an experiment: minimum, maximum, average, standard
// deviation, number of samples and rate, with a copy to the clipboard. The caller
// computes the figures and hands them over with update() before running the dialog.

#include <QDialog>

namespace Ui {
class statistics;
}

class statistics : public QDialog
{
    Q_OBJECT

public:
    explicit statistics(QWidget* parent = nullptr);
    ~statistics() override;

    void update(const QString& sensName, double min, double max, double avg, double stdv, int nSamp,
                const QString& rate);
    // The text that Copy puts on the clipboard.
    QString clipboardText() const;

private slots:
    void on_buttonCopy_clicked();
    void on_buttonOK_clicked();

private:
    Ui::statistics* ui;
};
