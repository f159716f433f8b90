#pragma once
// The dialog that fixes one sensor's shown range (graphs, colour scale, meter chooser).

#include <QDialog>

namespace Ui {
class SetRange;
}

class SetRange : public QDialog
{
    Q_OBJECT

public:
    explicit SetRange(QWidget* parent = nullptr);
    ~SetRange() override;

    void sensName(const QString& name);
    // Shows [curmin, curmax]; Default brings back [defmin, defmax]. The results start
    // as the current range and are written to *newmin and *newmax as the user edits.
    void Params(float curmin, float curmax, float defmin, float defmax, float* newmin, float* newmax);

private slots:
    void on_minval_editingFinished();
    void on_maxval_editingFinished();
    void on_Default_clicked();
    void on_pushButton_clicked();

private:
    Ui::SetRange* ui;
    float defmin = 0;
    float defmax = 0;
    float* setmin = nullptr;
    float* setmax = nullptr;
};
