// CSV export and import: one row per sample time, one column per sensor.

#include "readwrite.h"

#include "common.h"
#include "diskfile.h"
#include "expdata.h"
#include "sensor.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>
#include <QUrl>

#include <cmath>
#include <limits>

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
QStringList splitFields(const QStringRef& line)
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

// The lines of a text one after the other, without their line ends (a line feed, or a
// carriage return and a line feed); a last line without an end counts too. The lines
// are never all held at once.
class Lines
{
public:
    explicit Lines(const QString& text)
        : text(text)
    {
    }
    bool next(QStringRef* line)
    {
        if (pos >= text.size())
            return false;
        int end = text.indexOf(QLatin1Char('\n'), pos);
        const int after = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        if (end > pos && text.at(end - 1) == QLatin1Char('\r'))
            --end;
        *line = text.midRef(pos, end - pos);
        pos = after;
        ++count;
        return true;
    }
    int read() const { return count; }

private:
    const QString& text;
    int pos = 0;
    int count = 0;
};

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

    // A table the import would refuse is not written: the previous file stays.
    auto tooLarge = [&] {
        if (error)
            *error = tr("Could not export to %1: the table is larger than %2 MB, more than a table can be "
                        "imported again. Export an experiment with fewer columns or fewer samples.")
                         .arg(filename)
                         .arg(MaxCsvBytes >> 20);
        qWarning() << "ReadWrite::exportCSV:" << filename << "not written: larger than" << MaxCsvBytes << "bytes";
        return false;
    };
    // Encoded row by row: the file's bytes are all that is held besides the experiment.
    QTextEncoder encoder(QTextCodec::codecForLocale(), QTextCodec::IgnoreHeader);
    QByteArray bytes;
    bytes.reserve(int(qMin<qint64>(64 + qint64(nTimes) * (12 + nSens * 10), MaxCsvBytes)));
    QString out;
    if (decimalComma)
        out += QLatin1String("sep=;\n");
    out += csvField(timesec, sep);
    // The class experiment's columns are named as its legend names them ("Group 1 -
    // Temperature", "Average - Temperature"): several hold the same sensor.
    const bool legendNames = data->isClassData();
    for (int j = 0; j < nSens; ++j) {
        const Sensor* s = data->getSens(j);
        QString name;
        if (s && legendNames && !s->unitName.isEmpty())
            name = QCoreApplication::translate("Sensor", "%1%2[%3]")
                       .arg(s->nameForLegend(true), QStringLiteral(" "), s->unitName);
        else if (s)
            name = legendNames ? s->nameForLegend(true) : s->getNameWithUnit(false);
        out += sep;
        out += csvField(name, sep);
    }
    out += QLatin1Char('\n');
    bytes += encoder.fromUnicode(out);

    const int d = timeDecimals(data->dt);
    QVector<int> sizes(nSens);
    QVector<int> precisions(nSens);
    for (int j = 0; j < nSens; ++j) {
        sizes[j] = data->getYSize(j);
        const Sensor* s = data->getSens(j);
        precisions[j] = s ? int(s->precision) : 2;
    }
    for (int i = 0; i < nTimes; ++i) {
        out.clear();
        out += Common::myToString(data->getXAt(i), 'f', d > 0 ? d + 5 : 0);
        for (int j = 0; j < nSens; ++j) {
            out += sep;
            out += QLatin1Char(' ');
            // No sample: the column ended, or its logger had none at this time.
            const double v = i < sizes.at(j) ? data->getYAt(j, i) : 0.0;
            if (i < sizes.at(j) && !std::isnan(v))
                out += Sensor::numberText(v, precisions.at(j));
            else
                out += MissingValue;
        }
        out += QLatin1Char('\n');
        bytes += encoder.fromUnicode(out);
        if (bytes.size() > MaxCsvBytes)
            return tooLarge();
    }

    QString reason;
    if (!DiskFile::writeAll(filename, bytes, &reason)) {
        if (error)
            *error = tr("Could not export to %1: %2").arg(filename, reason);
        qWarning() << "ReadWrite::exportCSV: writing" << filename << "failed:" << reason;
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
    QString text;
    {
        QByteArray bytes;
        QString readError;
        if (!DiskFile::readRegular(filename, MaxCsvBytes, &bytes, &readError))
            return refuse(readError);
        text = decodeText(bytes);
    }
    Lines lines(text);
    QStringRef line;
    if (!lines.next(&line))
        return refuse(tr("%1 is empty.").arg(filename));

    const QStringList header = splitFields(line);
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
        const QString name = pieces.at(0).simplified();
        const QString unit = pieces.at(1).simplified();
        if (name.size() > MaxTextChars || unit.size() > MaxTextChars)
            return refuse(tr("Column %1 of %2 has a name or unit of more than %3 characters; no table of "
                             "measurements has one.")
                              .arg(i + 1)
                              .arg(filename)
                              .arg(MaxTextChars));
        names << name;
        units << unit;
    }

    QVector<double> times;
    QVector<QVector<double>> values(n);
    // "---" is a row without a value in its column (the export writes it where a
    // logger had no sample at that time); those at a column's end end it.
    constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();
    while (lines.next(&line)) {
        const int row = lines.read() - 1;
        const QStringList fields = splitFields(line);
        if (fields.size() != n + 1)
            return refuse(tr("Line %1 of %2 has %3 fields; the first line has %4.")
                              .arg(row + 1)
                              .arg(filename)
                              .arg(fields.size())
                              .arg(n + 1));
        times << toNumber(fields.at(0));
        for (int i = 0; i < n; ++i) {
            const QString field = fields.at(i + 1).trimmed();
            values[i] << (field == MissingValue ? NoValue : toNumber(field));
        }
    }
    for (QVector<double>& column : values) {
        int size = column.size();
        while (size > 0 && std::isnan(column.at(size - 1)))
            --size;
        column.resize(size);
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
    qDebug() << "number of lines=" << lines.read();
    return true;
}
