// CSV export and import: one row per sample time, one column per sensor.

#include "readwrite.h"

#include "common.h"
#include "expdata.h"
#include "sensor.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCodec>
#include <QUrl>

#include <cmath>

namespace {

// The exporter's text for a row in which a column has no sample.
const QLatin1String MissingValue("---");

// Decimals of the time column by sampling interval; the time is then written with
// five more, so every logger rate (0.1024 s, 0.04096 s, 1.01745e-05 s) shows exactly.
int timeDecimals(double dt)
{
    if (dt <= 0 || dt >= 1)
        return 0;
    if (dt >= 0.1)
        return 1;
    if (dt >= 0.01)
        return 2;
    if (dt >= 0.001)
        return 3;
    return 5;
}

// A header text as one field: quoted when it holds the separator, a quote or a line break.
QString csvField(const QString& text, QChar sep)
{
    if (!text.contains(sep) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Fields of one line, split at commas outside quotes; empty fields are dropped.
QStringList splitFields(const QString& line)
{
    QStringList out;
    QString cur;
    bool inQuotes = false;
    bool quoted = false;
    auto push = [&] {
        if (!cur.isEmpty() || quoted)
            out << cur;
        cur.clear();
        quoted = false;
    };
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    cur += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cur += c;
            }
        } else if (c == QLatin1Char('"') && cur.isEmpty() && !quoted) {
            inQuotes = true;
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            push();
        } else {
            cur += c;
        }
    }
    push();
    return out;
}

// A number in the C locale; anything else counts as 0.
double toNumber(const QString& field)
{
    bool ok = false;
    const double v = field.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString decodeText(const QByteArray& bytes)
{
    // A byte-order mark decides; otherwise the system's 8-bit code page.
    // The codec drops the mark itself.
    return QTextCodec::codecForUtfText(bytes, QTextCodec::codecForLocale())->toUnicode(bytes);
}

} // namespace

bool ReadWrite::exportCSV(const QString& filename, ExpData* data, bool launch, const QString& timesec,
                          QString* error)
{
    if (!data) {
        if (error)
            *error = tr("There is no experiment to export.");
        return false;
    }
    // A spreadsheet cannot tell the fields apart when "," is both the separator and
    // the decimal point, so every number format with a decimal comma gets ";".
    const bool decimalComma =
        Common::isCommaSeparator() || Common::myToString(0.5, 'f', 1).contains(QLatin1Char(','));
    const QChar sep = decimalComma ? QLatin1Char(';') : QLatin1Char(',');
    const int nSens = data->getNSens();
    const int nTimes = data->getXSize();

    QString out;
    out.reserve(64 + nTimes * (12 + nSens * 10));
    if (decimalComma)
        out += QLatin1String("sep=;\n");
    out += csvField(timesec, sep);
    for (int j = 0; j < nSens; ++j) {
        const Sensor* s = data->getSens(j);
        out += sep;
        out += csvField(s ? s->getNameWithUnit(false) : QString(), sep);
    }
    out += QLatin1Char('\n');

    const int d = timeDecimals(data->dt);
    QVector<int> sizes(nSens);
    QVector<int> precisions(nSens);
    for (int j = 0; j < nSens; ++j) {
        sizes[j] = data->getYSize(j);
        const Sensor* s = data->getSens(j);
        precisions[j] = s ? int(s->precision) : 2;
    }
    for (int i = 0; i < nTimes; ++i) {
        out += Common::myToString(data->getXAt(i), 'f', d > 0 ? d + 5 : 0);
        for (int j = 0; j < nSens; ++j) {
            out += sep;
            out += QLatin1Char(' ');
            if (i < sizes.at(j))
                out += Common::myToString(data->getYAt(j, i), 'f', precisions.at(j));
            else
                out += MissingValue;
        }
        out += QLatin1Char('\n');
    }

    const QByteArray bytes = QTextCodec::codecForLocale()->fromUnicode(out);
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = tr("Could not export to %1: %2").arg(filename, file.errorString());
        qWarning() << "ReadWrite::exportCSV: writing" << filename << "failed:" << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (launch) {
        const QUrl url = QUrl::fromLocalFile(QFileInfo(filename).absoluteFilePath());
        if (!QDesktopServices::openUrl(url))
            qWarning() << "ReadWrite::exportCSV: no program opened" << url;
    }
    return true;
}

bool ReadWrite::importCSV(const QString& filename, ExpData* data, QString* error)
{
    auto refuse = [&](const QString& why) {
        qWarning().noquote() << "ReadWrite::importCSV:" << filename << "refused:" << why;
        if (error)
            *error = why;
        return false;
    };
    if (!data)
        return refuse(tr("There is no experiment to import into."));
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(tr("Could not open %1: %2").arg(filename, file.errorString()));
    const QString text = decodeText(file.readAll());
    file.close();

    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    if (lines.isEmpty())
        return refuse(tr("%1 is empty.").arg(filename));

    const QStringList header = splitFields(lines.first());
    if (header.size() < 2)
        return refuse(tr("The first line of %1 names no data columns. A table with a time column and "
                         "columns such as \"Temperature [°C]\", separated by commas, can be imported.")
                          .arg(filename));
    const int n = header.size() - 1;
    if (n > MaxFileColumns)
        return refuse(tr("%1 has %2 columns; at most %3 can be imported.").arg(filename).arg(n).arg(MaxFileColumns));

    static const QRegularExpression brackets(QStringLiteral("[\\[\\]()]"));
    QStringList names, units;
    for (int i = 1; i <= n; ++i) {
        const QStringList pieces = header.at(i).split(brackets, Qt::SkipEmptyParts);
        if (pieces.size() < 2)
            return refuse(tr("Column %1 of %2 (\"%3\") has no unit in brackets, such as \"Voltage [V]\".")
                              .arg(i + 1)
                              .arg(filename, header.at(i)));
        names << pieces.at(0).simplified();
        units << pieces.at(1).simplified();
    }

    QVector<double> times;
    times.reserve(lines.size() - 1);
    QVector<QVector<double>> values(n);
    // A column's missing values ("---") may only end it: the column is then shorter.
    QVector<int> missingFrom(n, -1);
    for (int row = 1; row < lines.size(); ++row) {
        const QStringList fields = splitFields(lines.at(row));
        if (fields.size() != n + 1)
            return refuse(tr("Line %1 of %2 has %3 fields; the first line has %4.")
                              .arg(row + 1)
                              .arg(filename)
                              .arg(fields.size())
                              .arg(n + 1));
        times << toNumber(fields.at(0));
        for (int i = 0; i < n; ++i) {
            const QString field = fields.at(i + 1).trimmed();
            if (field == MissingValue) {
                if (missingFrom.at(i) < 0)
                    missingFrom[i] = row;
                continue;
            }
            if (missingFrom.at(i) >= 0)
                return refuse(tr("Column %1 of %2 has no value on line %3 but values after it; only the end "
                                 "of a column may be empty.")
                                  .arg(i + 2)
                                  .arg(filename)
                                  .arg(missingFrom.at(i) + 1));
            values[i] << toNumber(field);
        }
    }
    // The interval of the first two times; a table of fewer rows is taken as manual
    // sampling, and so are times that do not increase.
    double interval = times.size() >= 2 ? times.at(1) - times.at(0) : 0.0;
    if (!(interval > 0))
        interval = 0;

    data->setDataNew(n, times, interval);
    for (int i = 0; i < n; ++i)
        data->addSpecialSensorData(names.at(i), units.at(i), i, values.at(i));
    qDebug() << "sensors=" << names;
    qDebug() << "units=" << units;
    qDebug() << "number of lines=" << lines.size();
    return true;
}
