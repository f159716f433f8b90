/*
 * Builds script source text from strings and doubles; the functions share no state and have no
 * error path, since a number that is not finite comes out as the token NaN.
 */
#include "scriptliteral.h"

#include <cmath>

namespace ScriptLiteral {

QString string(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString number(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("NaN");
    // 1234567 comes out as 1.23457e+06, so digits past the sixth are lost.
    return QString::number(value, 'g', 6);
}

QString coordinate(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("NaN");
    return QString::number(value, 'f', 6);
}

} // namespace ScriptLiteral
