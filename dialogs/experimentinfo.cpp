/*
 * Lists stored experiments in a table and has the link download the selected one. setData fills
 * the rows and connects the link's completion signal; the download button then sends the command
 * and records the number in selection. A completion closes the dialog as accepted on success, and
 * on failure leaves it open for another try. Row order matters, because the number sent is derived
 * from the row.
 */
#include "experimentinfo.h"
#include "ui_experimentinfo.h"

#include "expinfo.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "setupcommon.h"

#include <QDebug>
#include <QPainter>

experimentInfo::experimentInfo(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::experimentInfo)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
    if (SetupCommon::is4K())
        resize(width() * 2, height() * 2);
}

experimentInfo::~experimentInfo()
{
    delete ui;
}

QPixmap experimentInfo::iconStrip(const QStringList& iconNames, int edge, int gap)
{
    const int n = iconNames.size();
    if (n == 0)
        return QPixmap();
    // There is one gap fewer than there are icons: 3 icons with edge 32 and gap 5 give 3 * 32 + 2
    // * 5 = 106 pixels, drawn at x = 0, 37 and 74.
    QPixmap strip(n * edge + (n - 1) * gap, edge);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    for (int j = 0; j < n; ++j)
        painter.drawPixmap(j * (edge + gap), 0, QPixmap(iconNames.at(j)).scaled(edge, edge));
    return strip;
}

void experimentInfo::setData(QuadrixProtocol* link, const QVector<expInfo*>& list)
{
    drum = link;
    // UniqueConnection keeps a second setData with the same link from running downloadFinished
    // twice per download.
    if (drum)
        connect(drum->drumData, &QuadrixData::downloadComplete, this, &experimentInfo::downloadFinished,
                Qt::UniqueConnection);
    const bool wide = SetupCommon::is4K();
    const int edge = wide ? 64 : 32;
    const int gap = wide ? 10 : 5;

    QTableWidget* table = ui->tableWidget;
    table->setRowCount(list.size());
    table->setIconSize(QSize(edge, edge));
    for (int i = 0; i < list.size(); ++i) {
        const expInfo* e = list.at(i);
        const QStringList texts {e->datetime.date().toString(), e->datetime.time().toString(), e->rate,
                                 tr("%1").arg(e->samples), QString()};
        for (int c = 0; c < texts.size(); ++c) {
            auto* cell = new QTableWidgetItem(texts.at(c));
            cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            if (c == 4) {
                const QPixmap strip = iconStrip(e->iconNames, edge, gap);
                if (!strip.isNull())
                    cell->setData(Qt::DecorationRole, strip);
            }
            table->setItem(i, c, cell);
        }
    }
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->resizeRowsToContents();
    table->resizeColumnsToContents();
    // Preselects the last row, so Download works without a click in the table.
    if (!list.isEmpty())
        table->selectRow(list.size() - 1);
}

void experimentInfo::on_buttonDownload_clicked()
{
    const QModelIndexList rows = ui->tableWidget->selectionModel()->selectedRows();
    if (rows.size() != 1 || !drum)
        return;
    // Rows count from 0 and experiments from 1, so the list must be in the logger's numbering
    // order, without gaps.
    const int number = rows.first().row() + 1;
    if (number > MAX_EXPERIMENT_NUMBER) {
        // The logger would receive only the low byte and send another experiment.
        qWarning() << "experiment" << number << "cannot be asked for: the download command carries 1 to"
                   << MAX_EXPERIMENT_NUMBER;
        ui->progressBar->setFormat(tr("Experiment %1 cannot be downloaded from here").arg(number));
        return;
    }
    // Restores the percentage text, which an earlier refusal or failure may have replaced with a
    // message.
    ui->progressBar->setFormat(QStringLiteral("%p%"));
    ui->progressBar->setValue(0);
    drum->sendCommand(CMD_DOWNLOAD_STORED_DATA, ushort(number));
    selection = number;
}

void experimentInfo::on_buttonCancel_clicked()
{
    done(0);
}

// A button that is not checkable passes false with its clicked signal, and this overload then does
// nothing.
void experimentInfo::on_buttonCancel_clicked(bool success)
{
    if (success)
        done(0);
}

void experimentInfo::updatePrgoressBar(int val, int total)
{
    qDebug() << "download progress" << val << total;
    // Integer percentage: 50 of 200 gives 25. A total of 0 leaves the bar as it is and avoids
    // dividing by zero.
    if (total > 0)
        ui->progressBar->setValue(100 * val / total);
}

void experimentInfo::downloadFinished(int, bool success)
{
    // Ignores completions that arrive before this dialog has requested a download.
    if (selection == 0)
        return;
    if (success) {
        ui->progressBar->setValue(100);
        done(QDialog::Accepted);
    } else {
        ui->progressBar->setFormat(tr("Download failed"));
    }
}
