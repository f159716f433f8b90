#pragma once
// The logger indicator at the right end of the status bar: one icon per logger slot
// in use (connected, not connected, busy with a command sent to all loggers) and the
// pairing icon. A left click on a logger icon connects that slot, a right click offers
// to delete every experiment stored in that logger, a click on the pairing icon opens
// the desktop's Bluetooth settings.

#include <QPixmap>
#include <QString>
#include <QVector>
#include <QWidget>

class QHBoxLayout;
class QLabel;

class Indicator : public QWidget
{
    Q_OBJECT

public:
    explicit Indicator(QWidget* parent = nullptr);

    static constexpr int SLOTS = 8;

    // What a logger icon shows.
    enum IconState { ICON_EMPTY, ICON_OFF, ICON_ON, ICON_COMM };

    void setNActive(int N);
    void setBT(int index, bool tf);
    void setBTComm(int index, bool tf);
    void setToolTipsMsg(int index, const QString& msg);
    void setLoggerDetails(int index, const QString& loggerName, const QString& groupName);

    IconState iconState(int index) const;
    QString toolTipOf(int index) const;
    QLabel* iconLabel(int index) const;
    QLabel* pairLabel() const { return pairIcon; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void tryToConnect(int index);
    void deleteFromLogger(int index, bool all);

private:
    void setIcons();
    void showIcon(int index, IconState state);
    bool valid(int index) const { return index >= 0 && index < SLOTS; }

    QHBoxLayout* layout;
    QVector<QLabel*> icons;
    QVector<IconState> states;
    QLabel* pairIcon;
    QStringList loggerNames;
    QStringList groupNames;

    QPixmap BTOn, BTOff, BTComm, BTEmpty, BTPair;
};
