#pragma once
// The graph side of files: saving and opening an experiment together with the markers
// and view ranges of its graphs, exporting a graph as a PDF, SVG, PostScript or image
// file, and printing it. The file formats themselves are ReadWrite's (core); this
// class turns graph markers into MarkerRecords and back. Static operations, GUI thread.

#include "readwrite.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QVector>

class ExpData;
class Plot;
class QPrinter;
class QwtPlot;
class myPlotMarker;
class oneScale;

class GraphExport
{
    Q_DECLARE_TR_FUNCTIONS(GraphExport)

public:
    GraphExport() = delete;

    // ---- Experiment files with their graphs ----
    // `scales` are the line graph's per-column scales; the caller has copied the
    // curves' display modes into the data (Plot::keepCurveModesInData).
    static bool write(const QString& filename, const QString& title, ExpData* data,
                      const QVector<oneScale*>& scales, const QList<myPlotMarker*>& markers,
                      const QList<myPlotMarker*>& barMarkers, const QString& defView,
                      QString* error = nullptr);
    // Reads a file into `data`, titles both graphs and replaces their markers with the
    // file's. Returns the view text, or an empty text when the file was refused (the
    // experiment and the graphs unchanged). `graph` or `bar` may be null. `notices`
    // gets what the reader did not take as the file holds it (ExperimentFileExtras).
    static QString read(const QString& filename, ExpData* data, Plot* graph, Plot* bar,
                        QString* error = nullptr, QStringList* notices = nullptr);
    // Whether a file written with these markers would hold any of them.
    static bool savesAnyOf(const QList<myPlotMarker*>& markers);

    static MarkerRecord toRecord(const myPlotMarker* marker);
    // A new marker (owned by the caller until a graph takes it with setMarkers).
    static myPlotMarker* fromRecord(const MarkerRecord& record);

    // ---- Export ----
    // The filters of the export dialog: the document formats when `extra`, then the
    // image formats this system can write.
    static QString exportFilters(bool extra);
    // Asks for an export file name; empty when the user cancels.
    static QString getImageSaveFileName(bool extra);
    // Asks for a name and renders `graph` into it; a failure is shown to the user.
    // False when cancelled or failed.
    static bool exportDocument(Plot* graph);
    // Renders `graph` as a 300 × 200 mm document at 85 dots per inch into `fileName`,
    // in the format of its suffix (pdf, svg, ps, or an image format). PostScript is
    // made from the PDF rendering by poppler's pdftops. The previous file stays
    // intact unless the new one was made.
    static bool renderDocument(QwtPlot* graph, const QString& fileName, QString* error = nullptr);

    // ---- Printing ----
    // Shows the print dialog and prints `d_plot` when the user accepts.
    static bool print(Plot* d_plot);
    // The printer set up as the print dialog starts with it: document name from the
    // graph's title, landscape.
    static void setupPrinter(Plot* d_plot, QPrinter* printer);
    // Renders `d_plot` onto an accepted printer, in its printing look.
    static bool printTo(Plot* d_plot, QPrinter* printer, QString* error = nullptr);
};
