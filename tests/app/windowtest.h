#pragma once
// What every window test sets before its first window: no debug output, and numbers
// in British English.

#include "common.h"

#include <QLoggingCategory>

namespace WindowTest {

inline void quietEnglish()
{
    QLoggingCategory::setFilterRules("*.debug=false");
    Common::locale = "en_GB";
    Common::isLocaleRead = true;
}

} // namespace WindowTest
