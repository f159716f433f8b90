#pragma once
// The colour bar beside the map, and the default colour of every curve and bar.
// ColorMap is the ramp that colours values on the map; ColorScale shows it for one
// sensor with a value axis, and its axis's context menu is where the user picks the
// sensor shown on the map and its colour range.

#include <qwt_color_map.h>
#include <qwt_interval.h>
#include <qwt_plot.h>

#include <QBrush>
#include <QPoint>

#include <functional>

class Sensor;
class SetRange;

// Dark blue through blue, cyan, yellow and red to dark red. Fractions outside 0..1
// take the end colours.
class ColorMap : public QwtLinearColorMap
{
public:
    ColorMap();
};

class ColorScale : public QwtPlot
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

    void setSensor(Sensor* s);
    Sensor* getSensor() const { return sensor; }
    QwtInterval getInterval() const { return interval; }
    // Lets the user set the colour range of the shown sensor (nothing before a sensor is shown).
    void setRangeMenu();

    // The colour of `value` on the map over `range`: the ramp's colour at the centre of
    // the value's bin when the range is cut into 120 bins. An empty range gives the
    // ramp's middle colour; a value that is not a number, grey.
    static QColor binColor(double value, const QwtInterval& range);

    // How the range dialog runs; tests replace it. Returns the dialog's result.
    static void setRangeDialogRunner(std::function<int(SetRange*)> runner);

signals:
    void scaleNeedsSensorMenu(QPoint globalPos);

public slots:
    void showSensorMenu(const QPoint& pos);

private:
    void applyInterval();

    QwtInterval interval;
    Sensor* sensor = nullptr;
};
