#pragma once
// The basic setup of the loggers: the sensors of logger 0 as check boxes (with a
// Vernier choice for each external socket), rate, number of samples, the photogate
// card width and, on the force-and-acceleration logger, the force direction.
//
// A change reaches every defined slot's logger state at once and goes to the first
// connected logger; leaving the dialog sends the setup to every connected logger in
// turn. Only the setting the user changed is copied into the slots, and nothing is
// changed or sent while a connected logger is recording. Status updates that move a
// control send nothing.

#include <QDialog>
#include <QVector>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QuadrixData;
class QuadrixProtocol;
class Sensor;
class multiConnectionsManager;

namespace Ui {
class loggerBasicSetup;
}

class loggerBasicSetup : public QDialog
{
    Q_OBJECT

public:
    explicit loggerBasicSetup(QWidget* parent = nullptr);
    ~loggerBasicSetup() override;

    // A change was refused, or loggers were recording when the dialog was built:
    // the caller then does not show it.
    bool dontOpenFlag = false;
    int iconDim = 32;

    // Point sizes of the titles and of the values; the design page changes them and
    // they take effect at the next createAll. Not stored.
    static int getTitlesSize() { return titlesSize; }
    static void setTitlesSize(int size) { titlesSize = size; }
    static int getTextSize() { return textSize; }
    static void setTextSize(int size) { textSize = size; }

    void setLogWidget(QPlainTextEdit* widget);
    void createAll(multiConnectionsManager* manager);
    void modifyAll();

    const QVector<QCheckBox*>& sensorBoxes() const { return sensBoxes; }
    const QVector<QComboBox*>& externalBoxes() const { return comboBoxes; }

public slots:
    void on_Exit_clicked();
    void updateStatus();
    void somethingChanged();
    void somethingChanged(int);
    void vernierChanged(int index);
    void vernierChanged2(int index);
    void photoGateChanged();
    void rightClickOnSens(QPoint);
    void reject() override;

signals:
    void requestConnection();
    void doPref();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum Change { CHANGE_SENSORS = 1, CHANGE_RATE = 2, CHANGE_SAMPLES = 4, CHANGE_ALL = 7 };

    void addLogLine(const QString& line);
    // True (after telling the user and showing logger 0's state again) when a
    // connected logger is recording.
    bool refuseWhenBusy();
    void applyChange(int what);
    void applyForceLogger();
    void changeSocket(bool first, int vernierIndex);
    bool isForceLogger() const;

    Ui::loggerBasicSetup* ui;
    multiConnectionsManager* mDrum = nullptr;
    QuadrixData* drumData = nullptr;
    QuadrixProtocol* drum = nullptr;
    QVector<QCheckBox*> sensBoxes;
    QVector<QComboBox*> comboBoxes;
    QVector<Sensor*> sensors;
    bool isReady = false;
    bool needToUpdateAll = false;
    bool exited = false;
    QPlainTextEdit* logText = nullptr;
    bool LOG_WINDOW = false;

    static int titlesSize;
    static int textSize;
};
