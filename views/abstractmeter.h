#pragma once
// The model of a painted meter: a range with a scale of even steps derived from it,
// a value, two thresholds, texts around the value, fonts and text offsets.

#include "widgetwithbackground.h"

#include <QFont>
#include <QString>

// Turns min..max into bounds that divide into `steps` equal intervals of a simple
// size. max must be greater than min. Returns whether *low or *high changed.
bool niceScaleRange(double min, double max, double* low, double* high, unsigned steps, bool fit, double step);

class AbstractMeter : public WidgetWithBackground
{
    Q_OBJECT
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double nominal READ nominal WRITE setNominal)
    Q_PROPERTY(double critical READ critical WRITE setCritical)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QFont valueFont READ valueFont WRITE setValueFont)
    Q_PROPERTY(double valueOffset READ valueOffset WRITE setValueOffset)
    Q_PROPERTY(QFont digitFont READ digitFont WRITE setDigitFont)
    Q_PROPERTY(double digitOffset READ digitOffset WRITE setDigitOffset)

public:
    explicit AbstractMeter(QWidget* parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double value() const { return m_value; }
    double nominal() const { return m_nominal; }
    double critical() const { return m_critical; }
    QString prefix() const { return m_prefix; }
    QString suffix() const { return m_suffix; }
    QFont valueFont() const { return m_valueFont; }
    double valueOffset() const { return m_valueOffset; }
    QFont digitFont() const { return m_digitFont; }
    double digitOffset() const { return m_digitOffset; }
    double scaleMinimum() const { return m_scaleMinimum; }
    double scaleMaximum() const { return m_scaleMaximum; }

    // Ignored unless the range stays longer than 1e-5.
    void setMinimum(double v);
    void setMaximum(double v);
    // Both ends in one step, so a range wholly below the old minimum (or above the old
    // maximum) is not clamped by the order of two calls. Ignored unless max - min > 1e-5.
    void setRange(double min, double max);
    void setNominal(double v);
    void setCritical(double v);
    void setPrefix(const QString& s);
    void setSuffix(const QString& s);
    void setValueFont(const QFont& f);
    void setValueOffset(double v);
    void setDigitFont(const QFont& f);
    void setDigitOffset(double v);

    void updateScaleRange();

signals:
    void valueChanged(int val);
    void valueChanged(double val);

public slots:
    void setValue(int val);
    void setValue(double val);

protected:
    double m_minimum = 0;
    double m_maximum = 1;
    double m_value = 0;
    double m_nominal = 0.25;
    double m_critical = 0.75;
    QString m_prefix;
    QString m_suffix;
    QFont m_valueFont;
    double m_valueOffset = 0;
    QFont m_digitFont;
    double m_digitOffset = 1.0;
    double m_scaleMinimum = 0;
    double m_scaleMaximum = 1;

private:
    void rescale();
};
