#pragma once
// A scroll bar over a continuous range of doubles: the range is mapped onto a fixed
// number of integer ticks, and the visible part is given and reported as a (min, max)
// pair in range units.

#include <QScrollBar>

class ScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    ScrollBar(Qt::Orientation o, QWidget* parent = nullptr);

    void setInverted(bool b);
    bool isInverted() const { return inverted; }
    double minBaseValue() const { return baseMin; }
    double maxBaseValue() const { return baseMax; }
    double minSliderValue() const;
    double maxSliderValue() const;
    // Thickness of the bar in pixels.
    int extent() const;

    static constexpr int TICK_COUNT = 1000000;

signals:
    void sliderMoved(Qt::Orientation o, double min, double max);
    void valueChanged(Qt::Orientation o, double min, double max);

public slots:
    virtual void setBase(double min, double max);
    virtual void moveSlider(double min, double max);

private slots:
    void catchValueChanged(int value);
    void catchSliderMoved(int value);

private:
    // The width ticks are counted over; a flat base gets a minimal one.
    double range() const;
    int mapToTick(double v) const;
    double mapFromTick(int tick) const;
    void sliderRange(int value, double* min, double* max) const;

    bool inverted;
    double baseMin = 0;
    double baseMax = 1;
    int tickCount = TICK_COUNT;
};
