#pragma once
// The map of a GPS logger's positions: one coloured point per sample, coloured by the
// colour scale for the value of a chosen sensor there. The map is one of our pages
// ("html/GMap3.html" or "html/OVI.html", found by HtmlPages::locate), driven only by
// script statements; nothing is read back.

#include <QColor>
#include <QVector>
#include <QWebEngineView>

class ColorScale;
class QWebEnginePage;

class GMap : public QWebEngineView
{
    Q_OBJECT

public:
    // `page` replaces the view's own page (tests watch the page's console); the view
    // takes it over.
    explicit GMap(QWidget* parent = nullptr, QWebEnginePage* page = nullptr);

    // The page file for a "maps/source" value, relative to the folder of the pages.
    static QString pageFor(const QString& mapsSource);

    void addPoints(QVector<double> lat, QVector<double> lng, QVector<double> vals, QString unit, double prec,
                   ColorScale* scale);
    void addPoint(float Lat, float Long, QColor color, QString title);
    void clean();
    void setBounds();
    void viewRoute(bool tf) { route = tf; }
    bool isRoute() const { return route; }

    // The title of a point: the value as the table shows it (cut to `prec` decimals,
    // in the chosen language's number format; a dash when it is not finite) and the unit.
    static QString pointTitle(double value, double prec, const QString& unit);

public slots:
    void doBounds();

signals:
    // Every statement as it is handed to the page (for the log and for tests).
    void scriptSent(const QString& statement);

private:
    void run(const QString& statement);

    bool route = false;
};
