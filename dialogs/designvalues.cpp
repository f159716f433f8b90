/*
 * Holds four colours, each in a function-local Value that starts from its settings key's
 * scopeDefault. The public getters and setters go through an installed accessor function, or else
 * use the copy kept here. The settings store itself is neither read nor written by this code.
 */
#include "designvalues.h"

#include "settingskeys.h"

namespace DesignValues {

namespace {

// One value: the installed accessor, else the value kept here.
struct Value
{
    explicit Value(const SettingKey& key)
        : own(key.scopeDefault.toString())
    {
    }
    QColor get() const { return access.get ? access.get() : own; }
    // An Accessor needs both halves, as each is tested separately: with get alone, a colour set
    // here lands in own while get() keeps returning the accessor's.
    void set(const QColor& c)
    {
        if (access.set)
            access.set(c);
        else
            own = c;
    }
    QColor own;
    Accessor access;
};

Value& appBack()
{
    // Built on first use, because initialisation order across source files is not fixed and the
    // key must exist first.
    static Value v(ZANTI_DESIGN_MAIN_BACKGROUND);
    return v;
}
Value& tableTitle()
{
    static Value v(ZANTI_DESIGN_TABLE_TITLE_COLOR);
    return v;
}
Value& tableOdd()
{
    static Value v(ZANTI_DESIGN_TABLE_ODD_COLOR);
    return v;
}
Value& tableEven()
{
    static Value v(ZANTI_DESIGN_TABLE_EVEN_COLOR);
    return v;
}

} // namespace

// Installing an accessor does not hand it the colour in own.
void setAppBackAccessor(Accessor a) { appBack().access = std::move(a); }
void setTableTitleAccessor(Accessor a) { tableTitle().access = std::move(a); }
void setTableOddAccessor(Accessor a) { tableOdd().access = std::move(a); }
void setTableEvenAccessor(Accessor a) { tableEven().access = std::move(a); }

QColor appBackColor() { return appBack().get(); }
void setAppBackColor(const QColor& c) { appBack().set(c); }
QColor tableTitleColor() { return tableTitle().get(); }
void setTableTitleColor(const QColor& c) { tableTitle().set(c); }
QColor tableOddColor() { return tableOdd().get(); }
void setTableOddColor(const QColor& c) { tableOdd().set(c); }
QColor tableEvenColor() { return tableEven().get(); }
void setTableEvenColor(const QColor& c) { tableEven().set(c); }

} // namespace DesignValues
