#pragma once
// The curve of one sensor column. All curves of a graph draw from the graph's one
// ExpData, which none of them owns: each moves the data's drawing cursor to its own
// column before the data is read.

#include <qwt_plot_curve.h>

#include <QColor>
#include <QObject>

class ExpData;
class scaleManager;

enum curveMode { CURVE_LINE = 0, CURVE_SYMBOL = 1, CURVE_HIDDEN = 2 };

class myPlotCurve : public QObject, public QwtPlotCurve
{
public:
    myPlotCurve(int iData, ExpData* data, scaleManager* scaler);
    // Hands the series back before the curve goes: the experiment is not the curve's.
    ~myPlotCurve() override;

    // line -> symbol -> hidden -> line; returns the new mode.
    int rotateMode();
    // Only 0, 1 and 2 are taken; the curve is visible unless hidden.
    void setMode(int m);
    int getMode() const { return mode; }
    void hide();
    void show();
    void setColor(const QColor& c);
    QColor getColor() const { return color; }
    bool isUserColor() const { return userColorSet; }
    bool isShown() const { return mode != CURVE_HIDDEN; }
    bool isLine() const { return mode == CURVE_LINE; }
    bool isSymbol() const { return mode == CURVE_SYMBOL; }
    int getIData() const { return iData; }

    QRectF boundingRect() const override;

    // Visible samples per pixel column above which a line is drawn reduced.
    static constexpr int REDUCE_POINTS_PER_PIXEL = 4;

protected:
    void drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                    const QRectF& canvasRect, int from, int to) const override;

private:
    // The visible index range [*from, *to] of a time graph, with one sample beyond each
    // edge so that lines leave the canvas where they should.
    void visibleRange(const QwtScaleMap& xMap, int* from, int* to) const;
    // Dense lines: per pixel column, the span from the lowest to the highest sample
    // (joined to the neighbouring column), widened by the pen; a dashed pen gets a
    // polyline through each column's first, lowest, highest and last sample.
    void drawReducedLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                          const QRectF& canvasRect, int from, int to) const;

    ExpData* data;
    scaleManager* scaler;
    int iData;
    int mode = CURVE_LINE;
    QColor color;
    bool userColorSet = false;
};
