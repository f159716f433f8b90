#pragma once
// The chosen language and how numbers are written in it.

#include <QLocale>
#include <QString>

class Common
{
public:
    Common() = delete;

    // True when the chosen language or locale name contains `code` (case-sensitive).
    static bool isLocale(const QString& code);
    static bool isRussian();
    static bool isSpanish();
    static bool isAzeri();
    static bool isPortuguese();
    static bool isPolish();
    // Languages whose CSV files and meter pages use ';' between fields.
    static bool isCommaSeparator();

    // `val` in the chosen language's number format, never grouped. `precision`
    // is a whole number of decimals passed as a double (cut to an integer).
    static QString myToString(double val, char format, double precision);
    // The locale numbers are written and read in: that of the chosen language.
    static QLocale numberLocale();

    static QString locale;
    static bool isLocaleRead;

private:
    static void readLocale();
};
