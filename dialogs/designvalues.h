#pragma once
// The design values of the design page that belong to classes the dialogs cannot
// reach: the window's background (MainWindow) and the table colours (the table
// view). The window installs accessors for them before it opens the dialog; until
// then, and for the table colours while no table class provides them, the values
// live here, starting from the store's defaults.
//
// The graph values are read and written directly on Plot's statics.

#include <QColor>

#include <functional>

namespace DesignValues {

struct Accessor
{
    std::function<QColor()> get;
    std::function<void(const QColor&)> set;
};

void setAppBackAccessor(Accessor a);
void setTableTitleAccessor(Accessor a);
void setTableOddAccessor(Accessor a);
void setTableEvenAccessor(Accessor a);

QColor appBackColor();
void setAppBackColor(const QColor& c);
QColor tableTitleColor();
void setTableTitleColor(const QColor& c);
QColor tableOddColor();
void setTableOddColor(const QColor& c);
QColor tableEvenColor();
void setTableEvenColor(const QColor& c);

} // namespace DesignValues
