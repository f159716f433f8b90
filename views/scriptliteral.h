#pragma once
// Values written into the script statements that the program runs in its own pages.
// Every text goes in as a quoted script string, so a quote in a sensor name cannot end
// the string early and no text ever runs as script.

#include <QString>

namespace ScriptLiteral {

// A double-quoted script string literal of `text` (JSON escaping, plus the two
// Unicode line separators that older script engines end a line on).
QString string(const QString& text);
// A number in general notation with up to six significant digits and a point as the
// decimal separator in every language; NaN for a value that is not finite.
QString number(double value);
// Latitude or longitude: fixed notation with six decimals; NaN when not finite.
QString coordinate(double value);

} // namespace ScriptLiteral
