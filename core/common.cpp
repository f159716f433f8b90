/*
 * Keeps one chosen language for the whole program and derives the language tests and the number
 * format from it. The first query reads the setting into the shared `locale`, and later ones reuse
 * it while `isLocaleRead` stays true. Number formatting goes through a cached QLocale that follows
 * changes of `locale`.
 */
#include "common.h"
#include "settingskeys.h"

#include <QDebug>
#include <QLocale>

QString Common::locale;
bool Common::isLocaleRead = false;

void Common::readLocale()
{
    auto s = ZantiSettings::openStore();
    const QString lang = ZantiSettings::readString(*s, ZANTI_LANGUAGE);
    // "def" takes the system's name, such as "pt_BR", so isLocale() has to search for the code
    // within it.
    locale = (lang == "def") ? QLocale::system().name() : lang;
    qDebug().noquote() << "locale = " + locale;
    isLocaleRead = true;
}

bool Common::isLocale(const QString& code)
{
    if (!isLocaleRead)
        readLocale();
    return locale.contains(code, Qt::CaseSensitive);
}

bool Common::isRussian() { return isLocale("ru"); }
bool Common::isSpanish() { return isLocale("es"); }
bool Common::isAzeri() { return isLocale("az"); }
bool Common::isPortuguese() { return isLocale("pt"); }
bool Common::isPolish() { return isLocale("pl"); }

bool Common::isCommaSeparator()
{
    return isRussian() || isSpanish() || isPortuguese() || isPolish();
}

namespace {

QLocale localeFor(const QString&)
{
    if (Common::isRussian())
        return QLocale(QLocale::Russian);
    if (Common::isSpanish())
        return QLocale(QLocale::Spanish);
    if (Common::isAzeri())
        return QLocale(QLocale::Azerbaijani);
    if (Common::isPortuguese())
        return QLocale(QLocale::Portuguese);
    if (Common::isPolish())
        return QLocale(QLocale::Polish);
    return QLocale::system();
}

} // namespace

QLocale Common::numberLocale()
{
    // Tables and texts write numbers by the thousand during a run: the locale is
    // looked up again only when the chosen language changes.
    static QString chosen;
    static QLocale loc;
    if (!isLocaleRead)
        readLocale();
    if (chosen.isNull() || chosen != locale) {
        loc = localeFor(locale);
        // A null `locale` is remembered as empty but not null; otherwise the isNull() test would
        // repeat the lookup on every call.
        chosen = locale.isNull() ? QStringLiteral("") : locale;
    }
    return loc;
}

QString Common::myToString(double val, char format, double precision)
{
    const QLocale loc = numberLocale();
    // In Russian, 1234.5 with 'f' and precision 1.9 gets one decimal and ends as "1234,5".
    QString text = loc.toString(val, format, int(precision));
    const QString group = loc.groupSeparator();
    if (!group.isEmpty())
        text.remove(group);
    return text;
}
