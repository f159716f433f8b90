// What the user is told of link faults, in the status bar (a permanent text left of
// the logger icons) and on the slot's icon, and in the log: a logger that has sent
// no data for a while in the middle of its run, a lost link, a download that failed.
// None of it stops a run or drops a sample.

#include "mainwindow.h"

#include "expdata.h"
#include "indicators.h"
#include "multiconnectionsmanager.h"
#include "quadrixdata.h"
#include "settingskeys.h"

#include <QDebug>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <cmath>

namespace {
// A logger of a streamed run is shown silent after this long without a live sample,
// or after three of its sample intervals when these are longer.
constexpr int SILENT_AFTER_MS = 3000;
constexpr int SILENCE_CHECK_MS = 1000;
} // namespace

void MainWindow::createLinkNotices()
{
    linkNoticeTexts = QStringList();
    for (int i = 0; i < MAX_LOGGERS; ++i)
        linkNoticeTexts << QString();
    linkNotices = new QLabel(this);
    linkNotices->setObjectName("linkNotices");
    linkNotices->hide();
    statusBar()->addPermanentWidget(linkNotices);

    silenceTimer = new QTimer(this);
    silenceTimer->setInterval(SILENCE_CHECK_MS);
    connect(silenceTimer, &QTimer::timeout, this, &MainWindow::checkSilentLoggers);
}

QString MainWindow::slotTitle(int index) const
{
    return tr("logger %1 (%2)").arg(index + 1).arg(mDrum->groupName(index));
}

void MainWindow::setLinkNotice(int index, const QString& text)
{
    if (index < 0 || index >= linkNoticeTexts.size() || linkNoticeTexts.at(index) == text)
        return;
    linkNoticeTexts[index] = text;
    QStringList shown;
    for (const QString& t : qAsConst(linkNoticeTexts))
        if (!t.isEmpty())
            shown << t;
    linkNotices->setText(shown.join(QStringLiteral("   ")));
    linkNotices->setVisible(!shown.isEmpty());
}

void MainWindow::noteLiveSample(int index)
{
    lastLiveSample[index].start();
    if (!silenceTimer->isActive())
        silenceTimer->start();
    if (!silent.at(index))
        return;
    qWarning().noquote() << QString("logger %1 sends again").arg(index);
    endSilence(index);
}

void MainWindow::endSilence(int index)
{
    silent[index] = false;
    setLinkNotice(index, QString());
    if (mDrum->isDrumConnect(index))
        indicator->setSilent(index, false);
}

void MainWindow::checkSilentLoggers()
{
    bool watching = false;
    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        const double dt = liveInterval(i);
        // Only a streamed run that has been sending (started here or on the logger): a
        // manual-rate run waits for the user's samples, a fast one sends nothing until it
        // is downloaded.
        const bool watched = i < inUse() && liveOpen.at(i) && mDrum->isDrumConnect(i) && dt > 0
                             && lastLiveSample.at(i).isValid();
        if (!watched) {
            if (silent.at(i))
                endSilence(i);
            continue;
        }
        watching = true;
        const qint64 quiet = lastLiveSample.at(i).elapsed();
        const qint64 limit = qMax<qint64>(SILENT_AFTER_MS, qint64(std::ceil(3000 * dt)));
        if (quiet < limit)
            continue;
        const qint64 seconds = quiet / 1000;
        if (!silent.at(i)) {
            silent[i] = true;
            qWarning().noquote() << QString("logger %1 has sent no data for %2 s in the middle of its run")
                                        .arg(i)
                                        .arg(seconds);
        }
        setLinkNotice(i, tr("Logger %1 (%2) has sent no data for %3 s").arg(i + 1).arg(mDrum->groupName(i)).arg(seconds));
        indicator->setSilent(i, true);
    }
    if (!watching)
        silenceTimer->stop();
}

void MainWindow::noteLinkLost(int index)
{
    silent[index] = false;
    linkLost[index] = true;
    const int kept = mDrum->dataAt(index)->getXSize();
    const QString text = liveOpen.at(index)
                             ? tr("The link to %1 was lost during the run; its %2 samples are kept. "
                                  "Click its icon to connect again.")
                                   .arg(slotTitle(index))
                                   .arg(kept)
                             : tr("The link to %1 was lost. Click its icon to connect again.").arg(slotTitle(index));
    qWarning().noquote() << QString("logger %1: link lost%2").arg(index).arg(
        liveOpen.at(index) ? QString(" during the run, %1 samples kept").arg(kept) : QString());
    setLinkNotice(index, text);
    indicator->setLinkLost(index);
}

void MainWindow::noteLinkBack(int index)
{
    if (!linkLost.at(index))
        return;
    linkLost[index] = false;
    qWarning().noquote() << QString("logger %1: link back").arg(index);
    setLinkNotice(index, QString());
}

void MainWindow::reportDownloadFailure(int index)
{
    qWarning().noquote() << QString("logger %1: download failed; the experiment is still on the logger").arg(index);
    const QString who = slotTitle(index);
    if (!downloadFailedBox)
        failedDownloads.clear();
    if (!failedDownloads.contains(who))
        failedDownloads << who;
    const QString text = tr("The download from %1 failed.\nThe experiment is still on the logger: "
                            "try the download again.")
                             .arg(failedDownloads.join(QStringLiteral(", ")));
    if (downloadFailedBox) {
        downloadFailedBox->setText(text);
        return;
    }
    // Not modal to the caller: the failure is reported from inside the link's handlers.
    downloadFailedBox = new QMessageBox(QMessageBox::Warning, tr("Download failed"), text, QMessageBox::Ok, this);
    downloadFailedBox->setAttribute(Qt::WA_DeleteOnClose);
    downloadFailedBox->setObjectName("downloadFailedBox");
    downloadFailedBox->open();
}
