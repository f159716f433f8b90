#pragma once
// The value axis of the graphs, and the number format every axis label shares: a tick
// is written with as many decimals as the spacing of the major ticks needs, so that
// neighbouring ticks never read the same and each label is its tick's value.

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

#include <QString>

class ValueScaleDraw : public QwtScaleDraw
{
public:
    QwtText label(double v) const override;

    // The distance of neighbouring major ticks of `div`; 0 with fewer than two.
    static double majorStep(const QwtScaleDiv& div);
    // Decimals that show every multiple of `step` in full (0.5 -> 1, 2e-5 -> 5, 20 -> 0);
    // -1 when `step` is not a usable spacing.
    static int decimalsForStep(double step);
    // `v` in the default locale, with the decimals of `step`. Without a usable step, up
    // to six significant digits.
    static QString tickText(double v, double step);
};
