/*
 * Shows sample positions on a web page by sending it script statements. addPoints clears the page,
 * gives each sample a colour and a title, passes it through addPoint to run, and asks for the
 * bounds after a delay. The route flag, read at each addPoint, decides between a bare position and
 * a point with colour and title.
 */
#include "gmap.h"

#include "colorscale.h"
#include "htmlpages.h"
#include "scriptliteral.h"
#include "sensor.h"
#include "settingskeys.h"

#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include <cmath>

namespace {
// Screens wider than this count as 4K: the page is shown at twice its size.
constexpr int WIDE_SCREEN = 3000;
} // namespace

GMap::GMap(QWidget* parent, QWebEnginePage* page)
    : QWebEngineView(parent)
{
    auto store = ZantiSettings::openStore();
    const QString source = ZantiSettings::readString(*store, ZANTI_MAPS_SOURCE);
    // Either way the page becomes a child of the view and is destroyed with it.
    if (!page)
        page = new QWebEnginePage(this);
    else
        page->setParent(this);
    setPage(page);
    // Our own page: the browser's menu (Back, Reload, View page source) would only break it.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Leaflet is read from the system's own copy, a file outside our folder.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    const QString file = HtmlPages::locate(pageFor(source));
    if (!QFileInfo::exists(file))
        qWarning() << "Map page not found:" << file;
    load(QUrl::fromLocalFile(file));
    if (QGuiApplication::primaryScreen() && QGuiApplication::primaryScreen()->geometry().width() > WIDE_SCREEN)
        setZoomFactor(2);
}

QString GMap::pageFor(const QString& mapsSource)
{
    // Any value other than MAPS_GOOGLE, an empty one included, selects OVI.html.
    return mapsSource == QLatin1String(ZantiSettings::MAPS_GOOGLE) ? QStringLiteral("html/GMap3.html")
                                                                   : QStringLiteral("html/OVI.html");
}

void GMap::run(const QString& statement)
{
    emit scriptSent(statement);
    page()->runJavaScript(statement);
}

void GMap::clean()
{
    run(QStringLiteral("cleanPoints()"));
}

void GMap::setBounds()
{
    run(QStringLiteral("setBounds()"));
}

void GMap::doBounds()
{
    setBounds();
}

void GMap::addPoint(float Lat, float Long, QColor color, QString title)
{
    // Only the exact pair 0,0 is dropped; a position on the equator with another longitude is
    // kept.
    if (Lat == 0 && Long == 0)
        return; // no GPS fix
    if (!std::isfinite(Lat) || !std::isfinite(Long)) {
        qWarning() << "Map point without a position left out:" << title;
        return;
    }
    if (route) {
        run(QStringLiteral("AddPointP(%1,%2)")
                .arg(ScriptLiteral::coordinate(Lat), ScriptLiteral::coordinate(Long)));
        return;
    }
    // The statement is script source, so text goes through ScriptLiteral::string. A single arg()
    // call replaces all four places in one pass, so a %1 inside the title stays as it is.
    run(QStringLiteral("AddPointM(%1,%2,%3,%4)")
            .arg(ScriptLiteral::coordinate(Lat), ScriptLiteral::coordinate(Long),
                 ScriptLiteral::string(color.name()), ScriptLiteral::string(title)));
}

QString GMap::pointTitle(double value, double prec, const QString& unit)
{
    return QStringLiteral("%1 %2").arg(Sensor::numberText(value, prec), unit);
}

void GMap::addPoints(QVector<double> lat, QVector<double> lng, QVector<double> vals, QString unit, double prec,
                     ColorScale* scale)
{
    const QwtInterval interval = scale ? scale->getInterval() : QwtInterval(0, 1);
    clean();
    // The shortest list sets the count, so no index runs past the end of another.
    const int n = std::min({vals.size(), lat.size(), lng.size()});
    if (n < vals.size())
        qWarning() << "Map: fewer positions than values," << n << "of" << vals.size() << "points shown";
    for (int i = 0; i < n; ++i) {
        const QColor colour = ColorScale::binColor(vals.at(i), interval);
        addPoint(float(lat.at(i)), float(lng.at(i)), colour, pointTitle(vals.at(i), prec, unit));
    }
    // Half a millisecond per latitude, but at least 500 ms: 4000 samples wait 2000 ms, 600 wait
    // 500. With this as context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(std::max(lat.size() / 2, 500), this, &GMap::doBounds);
}
