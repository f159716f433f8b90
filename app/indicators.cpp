/*
 * Draws one status icon per logger slot and turns mouse presses on the icons into signals. The
 * slot index ties the data together: icons, states and the two name lists are filled side by side
 * in the constructor and keep SLOTS entries. State changes end in showIcon(), which keeps the
 * stored state and the pixmap in step. Presses arrive in eventFilter(), which emits the request
 * and leaves the work to the receiver; the pairing icon is handled here directly.
 */
#include "indicators.h"

#include "bluetoothsettings.h"
#include "mainwindow.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

Indicator::Indicator(QWidget* parent)
    : QWidget(parent)
    , layout(new QHBoxLayout(this))
    , pairIcon(new QLabel(this))
{
    layout->setContentsMargins(0, 0, 0, 0);
    // The pixmaps must be loaded before the loop, because showIcon() puts them on the labels.
    setIcons();
    for (int i = 0; i < SLOTS; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("logger icon %1").arg(i + 1));
        // A QLabel has no signal for a plain click, so its presses are caught by this widget's
        // event filter.
        label->installEventFilter(this);
        layout->addWidget(label);
        icons << label;
        states << ICON_EMPTY;
        loggerNames << QString();
        groupNames << QString();
        showIcon(i, ICON_EMPTY);
    }
    pairIcon->setObjectName("pairing icon");
    pairIcon->setPixmap(BTPair);
    pairIcon->setToolTip(tr("Find more Quadrixs and sensors"));
    pairIcon->installEventFilter(this);
    layout->addWidget(pairIcon);
}

void Indicator::setIcons()
{
    // Exact sizes, aspect ratio not kept: the icons line up with the status-bar text.
    const int big = MainWindow::is4K() ? 48 : 24;
    auto load = [](const char* path, int edge) {
        return QPixmap(QString::fromLatin1(path)).scaled(edge, edge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    BTOn = load(":/icons/BTon.ico", big);
    BTOff = load(":/icons/BToff.ico", big);
    BTComm = load(":/icons/BTcomm.ico", big);
    BTEmpty = load(":/icons/BTempty.ico", 24);
    BTPair = load(":/icons/CrewPair.png", 24);
    // Made from BTOn and BTOff, so these have to be loaded and scaled first.
    BTSilent = marked(BTOn, QColor(255, 150, 0));
    BTLost = marked(BTOff, QColor(215, 25, 25));
}

QPixmap Indicator::marked(const QPixmap& icon, const QColor& colour)
{
    // A round mark in the lower right corner, ringed in white so it shows on any icon.
    if (icon.isNull())
        return icon;
    QPixmap p = icon;
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    // The mark is half the icon wide: on a 24 pixel icon d is 12, the mark's corner lies at 11.5
    // and the ring's pen is 2 wide.
    const qreal d = p.width() * 0.5;
    const QRectF mark(p.width() - d - 0.5, p.height() - d - 0.5, d, d);
    painter.setPen(QPen(Qt::white, p.width() / 12.0));
    painter.setBrush(colour);
    painter.drawEllipse(mark);
    return p;
}

void Indicator::showIcon(int index, IconState state)
{
    states[index] = state;
    switch (state) {
    case ICON_EMPTY: icons[index]->setPixmap(BTEmpty); break;
    case ICON_OFF: icons[index]->setPixmap(BTOff); break;
    case ICON_ON: icons[index]->setPixmap(BTOn); break;
    case ICON_COMM: icons[index]->setPixmap(BTComm); break;
    case ICON_SILENT: icons[index]->setPixmap(BTSilent); break;
    case ICON_LOST: icons[index]->setPixmap(BTLost); break;
    }
}

void Indicator::setNActive(int N)
{
    // Every slot is reset, so a connected one shows as off until its state is set again. With N =
    // 3, slots 0 to 2 are visible and 3 to 7 hidden.
    for (int i = 0; i < SLOTS; ++i) {
        const bool inUse = i < N;
        showIcon(i, inUse ? ICON_OFF : ICON_EMPTY);
        icons[i]->setVisible(inUse);
    }
}

void Indicator::setBT(int index, bool tf)
{
    if (valid(index))
        showIcon(index, tf ? ICON_ON : ICON_OFF);
}

void Indicator::setBTComm(int index, bool tf)
{
    // Ending the busy state shows the slot as connected whatever it showed before, as the former
    // state is not remembered.
    if (valid(index))
        showIcon(index, tf ? ICON_COMM : ICON_ON);
}

void Indicator::setSilent(int index, bool tf)
{
    if (valid(index))
        showIcon(index, tf ? ICON_SILENT : ICON_ON);
}

void Indicator::setLinkLost(int index)
{
    if (valid(index))
        showIcon(index, ICON_LOST);
}

void Indicator::setToolTipsMsg(int index, const QString& msg)
{
    qDebug() << "indicator:setToolTipsMsg" << index << msg;
    if (valid(index))
        icons[index]->setToolTip(msg);
}

void Indicator::setLoggerDetails(int index, const QString& loggerName, const QString& groupName)
{
    if (!valid(index))
        return;
    loggerNames[index] = loggerName;
    groupNames[index] = groupName;
}

Indicator::IconState Indicator::iconState(int index) const
{
    return valid(index) ? states.at(index) : ICON_EMPTY;
}

QString Indicator::toolTipOf(int index) const
{
    return valid(index) ? icons.at(index)->toolTip() : QString();
}

QLabel* Indicator::iconLabel(int index) const
{
    return valid(index) ? icons.at(index) : nullptr;
}

bool Indicator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        // The cast just serves the pointer comparison; a watched object that is no logger icon,
        // such as the pairing icon, gives -1.
        const int index = icons.indexOf(static_cast<QLabel*>(watched));
        if (index >= 0) {
            if (press->button() == Qt::LeftButton) {
                emit tryToConnect(index);
            } else if (press->button() == Qt::RightButton) {
                // The box is modal, so this handler waits for the answer; leaving it with Escape
                // counts as Cancel and deletes nothing.
                const auto answer = QMessageBox::warning(
                    this, tr("Confirm delete"),
                    tr("You are about to delete all the experiments from %1 (%2).\nAre you sure?")
                        .arg(loggerNames.at(index), groupNames.at(index)),
                    QMessageBox::Yes | QMessageBox::Cancel);
                if (answer == QMessageBox::Yes)
                    emit deleteFromLogger(index, true);
            }
        } else if (watched == pairIcon) {
            BluetoothSettings::open(this);
        }
    }
    // The press is not consumed here: the base class returns false, so the label still receives
    // it.
    return QWidget::eventFilter(watched, event);
}
