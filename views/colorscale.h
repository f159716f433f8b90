#pragma once
// The colour bar beside the map, and the default colour of every curve and bar.
// The colour bar itself is built on top of this class later; the two colour
// tables are used by every graph already.

#include <QBrush>
#include <QWidget>

class ColorScale : public QWidget
{
    Q_OBJECT

public:
    explicit ColorScale(QWidget* parent = nullptr);

    // Colour of the sensor at position `index` of its experiment (index >= 0).
    static QBrush myColors(int index);
    // The same for an experiment whose colorimeter red channel sits at
    // `colorimeterAt`: its red, green and blue channels are drawn red, dark green
    // and blue, every other sensor takes a colour that is none of those three.
    static QBrush myColorsForColorimeter(int index, int colorimeterAt);
};
