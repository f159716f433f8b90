#pragma once
// One graph marker as an experiment file keeps it. The graph turns its markers into
// these records before saving and back after opening; the file code never sees a graph.

#include <QByteArray>
#include <QImage>
#include <QString>

struct MarkerRecord
{
    // The graph's marker kind (markerType: 0 annotation, 1 x-marker, 4 regression,
    // 5 floating text, ...). Set by the graph when saving; records read from a file
    // carry -1 here and the kind only as `typeName`, which the graph resolves.
    int type = -1;
    // Kind of the partner marker (`connectTo`), -1 when there is none. A floating text
    // is saved only when its partner is an x-marker or a regression.
    int connectToType = -1;
    // English kind name as stored in the file ("annotation", "marker", "regression",
    // "floating text"); empty when the element had none.
    QString typeName;
    // Column of the experiment the marker belongs to.
    int iSens = 0;
    // Position. Handed to the writer in the unit the graph shows; read from a file in
    // the sensor's base unit (the graph converts it when it installs the marker).
    double x = 0;
    double y = 0;
    int xOffset = 0;
    int yOffset = 0;
    // Regression range and coefficients of a·x² + b·x + c, and its correlation. The
    // coefficients give y in the same unit as `y`: shown when handed to the writer, base
    // unit when read from a file.
    double linX0 = 0;
    double linX1 = 0;
    double a = 0;
    double b = 0;
    double c = 0;
    double r = 0;
    QString text;
    bool bubble = false;
    bool locked = false;
    // A balloon picture. A picture that was not decoded (it could not be, or the file's
    // pictures had used up what one file may take) stays null while `hasPicture` is
    // still true, and `storedPicture` keeps its bytes as the file held them, JPEG or
    // (with `storedIsJpeg` false) PNG: a save writes them back unchanged.
    bool hasPicture = false;
    QImage picture;
    QByteArray storedPicture;
    bool storedIsJpeg = true;
};
