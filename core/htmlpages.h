#pragma once
// Where the program's own web pages (meters, map, web simulations) lie.

#include <QString>

namespace HtmlPages {

// The absolute path of a page given below the program's folder of pages
// ("html/steel/MeterArray.html"). Looked for beside the executable, then in the
// source folder the program was built from, then under the working folder; a
// page found nowhere gives its path under the working folder, for the message.
QString locate(const QString& relativePath);

} // namespace HtmlPages
