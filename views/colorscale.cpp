#include "colorscale.h"

namespace {

// Both tables are read modulo 12: the entries after the twelfth never come out.
const Qt::GlobalColor sensColors[16] = {
    Qt::red,      Qt::blue,        Qt::darkGreen,  Qt::darkRed, Qt::green,    Qt::darkBlue,
    Qt::cyan,     Qt::magenta,     Qt::yellow,     Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow,
    Qt::gray,     Qt::darkGray,    Qt::black,      Qt::white,
};

// sensColors without the three colours that belong to the colorimeter channels.
const Qt::GlobalColor sensColorsColorimeter[13] = {
    Qt::darkRed,  Qt::green,       Qt::darkBlue,   Qt::cyan,    Qt::magenta,  Qt::yellow,
    Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow, Qt::gray,    Qt::darkGray, Qt::black,
    Qt::white,
};

constexpr int TABLE_CYCLE = 12;

int cyclePos(int i)
{
    const int m = i % TABLE_CYCLE;
    return m < 0 ? m + TABLE_CYCLE : m;
}

} // namespace

ColorScale::ColorScale(QWidget* parent)
    : QWidget(parent)
{
}

QBrush ColorScale::myColors(int index)
{
    return QBrush(sensColors[cyclePos(index)]);
}

QBrush ColorScale::myColorsForColorimeter(int index, int colorimeterAt)
{
    if (index < colorimeterAt)
        return QBrush(sensColorsColorimeter[cyclePos(index)]);
    if (index == colorimeterAt)
        return QBrush(Qt::red);
    if (index == colorimeterAt + 1)
        return QBrush(Qt::darkGreen);
    if (index == colorimeterAt + 2)
        return QBrush(Qt::blue);
    return QBrush(sensColorsColorimeter[cyclePos(index - 3)]);
}
