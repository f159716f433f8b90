// The map view and its colour scale, side by side in the map pane, and the colour
// scale's sensor menu.

#include "mainwindow.h"

#include "colorscale.h"
#include "expdata.h"
#include "gmap.h"
#include "multiconnectionsmanager.h"
#include "quadrixtypes.h"
#include "sensor.h"

#include <QMenu>

QWidget* MainWindow::createMapView()
{
    auto* map = new GMap;
    map->setObjectName("Google maps widget");
    return map;
}

QWidget* MainWindow::createColorScale()
{
    auto* colours = new ColorScale;
    colours->setObjectName("Map color scale");
    connect(colours, &ColorScale::scaleNeedsSensorMenu, this, &MainWindow::doScaleSensorMenu);
    return colours;
}

// The menu is built from slot 0's experiment on each request, so its entries follow the current
// sensor list.
void MainWindow::doScaleSensorMenu(QPoint globalPos)
{
    auto* colours = qobject_cast<ColorScale*>(scale);
    auto* map = qobject_cast<GMap*>(gmap);
    ExpData* d = mDrum->dataAt(0);
    if (!colours || !map || !d)
        return;
    QMenu menu(this);
    for (int i = 0; i < d->getNSens(); ++i) {
        Sensor* s = d->getSens(i);
        // The sensor's index travels with the action, so the choice doesn't depend on names, which
        // may repeat or be empty.
        menu.addAction(s ? s->name : QString())->setData(i);
    }
    menu.addSeparator();
    QAction* range = menu.addAction(tr("Set Range"));
    QAction* chosen = menu.exec(globalPos);
    if (!chosen)
        return;
    // This action carries no index: its data would read as 0 and map the first sensor, so it is
    // handled before the data is used.
    if (chosen == range) {
        colours->setRangeMenu();
        // The sensor last shown, again with its new range.
        const int last = d->getSensors().indexOf(colours->getSensor());
        // The index is -1 when the scale's sensor is not in this experiment's list; nothing is
        // redrawn then.
        if (last >= 0)
            setMapData(last);
        return;
    }
    map->viewRoute(false);
    setMapData(chosen->data().toInt());
}

void MainWindow::setMapData(int iSens)
{
    auto* colours = qobject_cast<ColorScale*>(scale);
    auto* map = qobject_cast<GMap*>(gmap);
    ExpData* d = mDrum->dataAt(0);
    if (!colours || !map || !d || iSens < 0 || iSens >= d->getNSens())
        return;
    Sensor* s = d->getSens(iSens);
    colours->setSensor(s);
    // -1 means not found, and the last match wins. With sensors temperature, latitude, longitude,
    // lat becomes 1 and lng 2.
    int lat = -1, lng = -1;
    for (int i = 0; i < d->getNSens(); ++i) {
        if (d->getSens(i) && d->getSens(i)->ID == SENSOR_GPS_LAT)
            lat = i;
        if (d->getSens(i) && d->getSens(i)->ID == SENSOR_GPS_LONG)
            lng = i;
    }
    // Without both coordinates the map gets no new points, though the scale has already changed
    // sensor.
    if (lat >= 0 && lng >= 0)
        map->addPoints(d->getY(lat), d->getY(lng), d->getY(iSens), s->unitName, s->precision, colours);
}
