/*
 * Supplies the helpers the setup dialogs share: a stored screen-size flag, the list of recording
 * loggers with its warning, and a strict number reader. Apart from that flag, which set4K writes
 * and is4K returns, nothing is kept between calls.
 */
#include "setupcommon.h"

#include "common.h"
#include "multiconnectionsmanager.h"
#include "quadrixdata.h"

#include <QLocale>
#include <QMessageBox>

#include <cmath>

namespace SetupCommon {

namespace {
bool wideScreen = false;
}

bool is4K()
{
    return wideScreen;
}

void set4K(bool wide)
{
    wideScreen = wide;
}

QList<int> busyLoggers(const multiConnectionsManager* mDrum)
{
    QList<int> busy;
    // Without a manager nothing counts as busy, so a setup is not refused.
    if (!mDrum)
        return busy;
    for (int i = 0; i < mDrum->nDefDrums(); ++i) {
        const QuadrixData* d = mDrum->drumDataAt(i);
        if (mDrum->isDrumConnect(i) && d->mode > 0)
            busy << i;
    }
    return busy;
}

void showBusyWarning(QWidget* parent)
{
    QMessageBox::warning(parent, QObject::tr("Can't perform setup"),
                         QObject::tr("Please stop logging before changing the logger SETUP."), QMessageBox::Ok);
}

bool readNumber(const QString& text, double* value)
{
    const QString t = text.trimmed();
    QLocale c = QLocale::c();
    // "1,5" must not read as fifteen through the C locale's group separator.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double v = c.toDouble(t, &ok);
    // Retried only with a single comma and no point: "1,5" becomes 1.5, while "1,234.5" stays
    // refused.
    if (!ok && Common::isCommaSeparator() && t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.'))) {
        QString dotted = t;
        dotted.replace(QLatin1Char(','), QLatin1Char('.'));
        v = c.toDouble(dotted, &ok);
    }
    // The locale also accepts words such as "inf" and "nan", which are no use as a measurement.
    if (ok && !std::isfinite(v))
        ok = false;
    // On failure the caller's value is left untouched.
    if (ok)
        *value = v;
    return ok;
}

} // namespace SetupCommon
