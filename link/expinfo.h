#pragma once
// One experiment stored in a logger, as its experiment-table frame reports it.

#include <QDateTime>
#include <QString>
#include <QStringList>

class expInfo
{
public:
    // `datetime` is the start in UTC, as the logger reports it; it is kept in local time.
    expInfo(int expNum, const QString& sensNames, const QStringList& iconNames, int samples,
            const QString& rate, const QDateTime& datetime, int extSensID1, int extSensID2)
        : expNum(expNum), sensNames(sensNames), iconNames(iconNames), samples(samples), rate(rate),
          datetime(datetime.toLocalTime()), extSensID1(extSensID1), extSensID2(extSensID2)
    {
    }

    int expNum;             // counted from 1
    QString sensNames;      // joined with ", "
    QStringList iconNames;  // colour icon of each sensor
    int samples;
    QString rate;           // a RateNames entry
    QDateTime datetime;     // local time
    int extSensID1;         // 0 when the table entry does not carry them
    int extSensID2;
};
