/*
 * Shows ready-made figures for one sensor in read-out fields and copies them as text. update()
 * formats the numbers into the fields, and the copy is built from those fields, so it matches what
 * is on screen.
 */
#include "statistics.h"
#include "ui_statistics.h"

#include <QApplication>
#include <QClipboard>

statistics::statistics(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::statistics)
{
    // Takes the context-help question mark out of the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
}

statistics::~statistics()
{
    delete ui;
}

// %L1 writes a number with the decimal sign of the default locale; sample count and rate go in
// without it. Minimum and maximum keep six significant digits, average and deviation one decimal.
void statistics::update(const QString& sensName, double min, double max, double avg, double stdv, int nSamp,
                        const QString& rate)
{
    ui->labelTitle->setText(tr("%1 sensor statistics").arg(sensName));
    ui->lineMin->setText(QStringLiteral("%L1").arg(min, 0, 'g', 6));
    ui->lineMax->setText(QStringLiteral("%L1").arg(max, 0, 'g', 6));
    ui->lineAvg->setText(QStringLiteral("%L1").arg(avg, 0, 'f', 1));
    ui->lineStdv->setText(QStringLiteral("%L1").arg(stdv, 0, 'f', 1));
    ui->lineNSamp->setText(QStringLiteral("%1").arg(nSamp));
    ui->lineRate->setText(QStringLiteral("%1").arg(rate));
}

// Gives the title line, then one "label=value" line per row, in display order.
QString statistics::clipboardText() const
{
    QString text = ui->labelTitle->text() + QLatin1Char('\n');
    const QList<QPair<QLabel*, QLineEdit*>> rows {{ui->labelMin, ui->lineMin},   {ui->labelMax, ui->lineMax},
                                                  {ui->labelAvg, ui->lineAvg},   {ui->labelStdv, ui->lineStdv},
                                                  {ui->labelNSamp, ui->lineNSamp}, {ui->labelRate, ui->lineRate}};
    for (const auto& row : rows)
        text += QStringLiteral("%1=%2\n").arg(row.first->text(), row.second->text());
    return text;
}

void statistics::on_buttonCopy_clicked()
{
    QApplication::clipboard()->setText(clipboardText(), QClipboard::Clipboard);
}

void statistics::on_buttonOK_clicked()
{
    done(0);
}
