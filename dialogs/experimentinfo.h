#pragma once
// The experiments stored in a logger, one row each (date, time, rate, samples and the
// pictures of the recorded sensors). Download asks the logger for the selected one and
// the bar shows the download's progress; the dialog is accepted once that download
// has arrived, so the caller can tell a finished download from a cancelled dialog.

#include <QDialog>
#include <QPixmap>
#include <QVector>

class QuadrixProtocol;
class expInfo;

namespace Ui {
class experimentInfo;
}

class experimentInfo : public QDialog
{
    Q_OBJECT

public:
    // The download command carries the experiment number in one byte.
    static constexpr int MAX_EXPERIMENT_NUMBER = 255;

    explicit experimentInfo(QWidget* parent = nullptr);
    ~experimentInfo() override;

    // The records stay owned by the link.
    void setData(QuadrixProtocol* drum, const QVector<expInfo*>& list);
    // The experiment number whose download was last requested, 0 before the first request.
    int getSelection() const { return selection; }

    // The picture of a row's sensors: the icons side by side, `gap` apart; a null
    // picture when there are none.
    static QPixmap iconStrip(const QStringList& iconNames, int edge, int gap);

public slots:
    void on_buttonDownload_clicked();
    void on_buttonCancel_clicked();
    void on_buttonCancel_clicked(bool success);
    void updatePrgoressBar(int val, int total);

private:
    void downloadFinished(int index, bool success);

    Ui::experimentInfo* ui;
    QuadrixProtocol* drum = nullptr;
    int selection = 0;
};
