#pragma once
// The logger indicator at the right end of the status bar: one icon per logger slot
// in use (connected, not connected, busy with a command sent to all loggers, silent in
// the middle of a run, link lost) and the pairing icon. A left click on a logger icon connects that slot, a right click offers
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

    // What a logger icon shows. ICON_SILENT: connected, but the logger has sent no data
    // for a while in the middle of its run; ICON_LOST: the link was lost (the not-connected
    // icon with a red mark, until the logger is back).
    enum IconState { ICON_EMPTY, ICON_OFF, ICON_ON, ICON_COMM, ICON_SILENT, ICON_LOST };

    void setNActive(int N);
    void setBT(int index, bool tf);
    void setBTComm(int index, bool tf);
    void setSilent(int index, bool tf);
    void setLinkLost(int index);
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
    static QPixmap marked(const QPixmap& icon, const QColor& colour);
    void showIcon(int index, IconState state);
    bool valid(int index) const { return index >= 0 && index < SLOTS; }

    QHBoxLayout* layout;
    QVector<QLabel*> icons;
    QVector<IconState> states;
    QLabel* pairIcon;
    QStringList loggerNames;
    QStringList groupNames;

    QPixmap BTOn, BTOff, BTComm, BTEmpty, BTPair, BTSilent, BTLost;
};
