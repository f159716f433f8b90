/*
 * Moves a graph out of the program and back: into experiment files, exported documents and print.
 * For files, markers are flattened into MarkerRecord values on the way to ReadWrite and rebuilt
 * from them on the way back. Export renders into a temporary folder first and copies the result to
 * the chosen name only after it has been checked. Printing draws the live plot, which is switched
 * to its print state before rendering and back afterwards.
 */
#include "graphexport.h"

#include "diskfile.h"
#include "expdata.h"
#include "myplotmarker.h"
#include "plot.h"
#include "scalemanager.h"

#include <qwt_plot_renderer.h>
#include <qwt_text.h>

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Exported documents are 300 × 200 mm at 85 dots per inch.
const QSizeF DocumentSizeMm(300, 200);
// The page comes to about 1004 by 669 dots: 300 / 25.4 * 85 and 200 / 25.4 * 85.
constexpr int DocumentResolution = 85;
constexpr int PdfToPsTimeoutMs = 60000;

// Copies a finished rendering to its place; the old file goes only when the new one is complete.
bool publish(const QString& from, const QString& to, QString* why)
{
    QFile in(from);
    // The renderer returns no result, so a missing or empty file is how a failed rendering shows
    // itself.
    if (!in.open(QIODevice::ReadOnly) || in.size() == 0) {
        *why = GraphExport::tr("the graph could not be rendered");
        return false;
    }
    const QByteArray bytes = in.readAll();
    // A short read must not reach the target, where it would replace a good file with a truncated
    // one.
    if (in.error() != QFileDevice::NoError || bytes.size() != in.size()) {
        *why = GraphExport::tr("the graph could not be rendered");
        return false;
    }
    return DiskFile::writeAll(to, bytes, why);
}

} // namespace

// ---------------------------------------------------------------------------
// Experiment files
// ---------------------------------------------------------------------------

MarkerRecord GraphExport::toRecord(const myPlotMarker* m)
{
    MarkerRecord r;
    r.type = m->type;
    // The link to another marker is a pointer and cannot be stored, so only that marker's type is
    // kept, with -1 for no link.
    r.connectToType = m->connectTo ? m->connectTo->type : -1;
    r.typeName = m->typeName;
    r.iSens = m->iSens;
    r.x = m->xValue();
    r.y = m->yValue();
    r.xOffset = m->xOffset;
    r.yOffset = m->yOffset;
    r.linX0 = m->linX0;
    r.linX1 = m->linX1;
    r.a = m->a;
    r.b = m->b;
    r.c = m->c;
    r.r = m->r;
    r.text = m->label().text();
    r.bubble = m->isBubble();
    r.locked = m->isLocked();
    r.hasPicture = m->isPic();
    if (r.hasPicture) {
        // Both forms travel together: the decoded image and the stored bytes with their format
        // flag.
        r.picture = m->getPic().toImage();
        r.storedPicture = m->getStoredPic();
        r.storedIsJpeg = m->isStoredPicJpeg();
    }
    return r;
}

myPlotMarker* GraphExport::fromRecord(const MarkerRecord& r)
{
    // The sensor index and the index looked up from typeName define the new marker; r.type and
    // r.connectToType are not used here. The caller receives the pointer and has to pass it on.
    auto* m = new myPlotMarker(r.iSens, Plot::markerIndex(r.typeName, false));
    m->setXValue(r.x);
    m->setYValue(r.y);
    m->xOffset = r.xOffset;
    m->yOffset = r.yOffset;
    m->linX0 = r.linX0;
    m->linX1 = r.linX1;
    m->a = r.a;
    m->b = r.b;
    m->c = r.c;
    m->r = r.r;
    m->setLabel(QwtText(r.text));
    m->setBubble(r.bubble);
    if (r.locked)
        m->lock();
    // The stored bytes are handed over only when the record has no decoded image. If an image is
    // present it wins, even when stored bytes came with it.
    if (r.hasPicture && r.picture.isNull() && !r.storedPicture.isEmpty())
        m->setStoredPic(r.storedPicture, r.storedIsJpeg);
    else if (r.hasPicture)
        m->setPic(QPixmap::fromImage(r.picture));
    return m;
}

bool GraphExport::write(const QString& filename, const QString& title, ExpData* data,
                        const QVector<oneScale*>& scales, const QList<myPlotMarker*>& markers,
                        const QList<myPlotMarker*>& barMarkers, const QString& defView, QString* error)
{
    // One range per scale, in the order of the list. The first null ends the list instead of being
    // skipped, so a later range can never slide into an earlier column's position.
    QVector<ColumnViewRange> ranges;
    ranges.reserve(scales.size());
    for (const oneScale* s : scales) {
        if (!s)
            break;
        ranges << ColumnViewRange{s->scaleFullMin, s->scaleFullMax};
    }
    // Null markers are left out, and the two plots keep separate lists so that read can give each
    // its own.
    QList<MarkerRecord> line, bar;
    for (const myPlotMarker* m : markers)
        if (m)
            line << toRecord(m);
    for (const myPlotMarker* m : barMarkers)
        if (m)
            bar << toRecord(m);
    return ReadWrite::write(filename, title, data, ranges, line, bar, defView, error);
}

bool GraphExport::savesAnyOf(const QList<myPlotMarker*>& markers)
{
    for (const myPlotMarker* m : markers) {
        // Asks with the same pair that toRecord stores, the type and the linked type or -1, so the
        // answer follows the rule for what a file keeps.
        if (m && ReadWrite::keepsMarker(m->type, m->connectTo ? m->connectTo->type : -1))
            return true;
    }
    return false;
}

QString GraphExport::read(const QString& filename, ExpData* data, Plot* graph, Plot* bar, QString* error,
                          QStringList* notices)
{
    ExperimentFileExtras extras;
    // An empty view name means failure. The return comes before the titles, markers and notices
    // are touched, so both plots keep what they showed.
    const QString view = ReadWrite::read(filename, data, &extras, error);
    if (view.isEmpty())
        return view;
    if (notices)
        *notices = extras.notices;
    // Either plot may be null, and each one given gets the same title.
    for (Plot* p : {graph, bar}) {
        if (p)
            p->updateTitle(extras.title);
    }
    if (graph) {
        QList<myPlotMarker*> list;
        for (const MarkerRecord& r : qAsConst(extras.lineMarkers))
            list << fromRecord(r);
        // The list is passed on even when the file held no line markers. The bar plot is treated
        // the same way below.
        graph->setMarkers(list);
    }
    if (bar) {
        QList<myPlotMarker*> list;
        for (const MarkerRecord& r : qAsConst(extras.barMarkers))
            list << fromRecord(r);
        bar->setMarkers(list);
    }
    return view;
}

// ---------------------------------------------------------------------------
// Export
// ---------------------------------------------------------------------------

QString GraphExport::exportFilters(bool extra)
{
    // Builds the filter text of a Qt file dialog, whose entries are separated by two semicolons.
    // Without extra, only the image entry is offered.
    QStringList filters;
    if (extra) {
        filters << tr("PDF Documents (*.pdf)") << tr("SVG Documents (*.svg)") << tr("Postscript Documents (*.ps)");
    }
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    if (!formats.isEmpty()) {
        // All image formats share one entry; bmp and png alone would give "Images (*.bmp *.png)".
        QString images = tr("Images (");
        for (int i = 0; i < formats.size(); ++i) {
            if (i > 0)
                images += QLatin1Char(' ');
            images += QLatin1String("*.") + QString::fromLatin1(formats.at(i));
        }
        images += QLatin1Char(')');
        filters << images;
    }
    return filters.join(QLatin1String(";;"));
}

QString GraphExport::getImageSaveFileName(bool extra)
{
    return QFileDialog::getSaveFileName(nullptr, tr("Export File Name"), ReadWrite::getDataPath(tr("Image.pdf")),
                                        exportFilters(extra), nullptr, QFileDialog::DontConfirmOverwrite);
}

bool GraphExport::exportDocument(Plot* graph)
{
    if (!graph)
        return false;
    const QString name = getImageSaveFileName(true);
    // A cancelled dialog gives an empty name and returns false without a message, so the caller
    // can't tell it from a failure, which has already been shown to the user.
    if (name.isEmpty())
        return false;
    QString error;
    if (renderDocument(graph, name, &error))
        return true;
    QMessageBox::warning(nullptr, tr("Export"), error);
    return false;
}

bool GraphExport::renderDocument(QwtPlot* graph, const QString& fileName, QString* error)
{
    // Logs the full text, stores it if the caller wants it, and returns false, so that each
    // failing step can end with a single return.
    auto fail = [&](const QString& why) {
        const QString text = tr("The graph could not be exported to %1: %2").arg(fileName, why);
        qWarning().noquote() << "GraphExport::renderDocument:" << text;
        if (error)
            *error = text;
        return false;
    };
    if (!graph)
        return fail(tr("there is no graph"));
    // The ending alone chooses the format. Lower case lets "Graph.PDF" count as pdf.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const bool postscript = suffix == QLatin1String("ps");
    const bool known = postscript || suffix == QLatin1String("pdf") || suffix == QLatin1String("svg")
        || QImageWriter::supportedImageFormats().contains(suffix.toLatin1());
    if (!known)
        return fail(tr("the file type \"%1\" is not one of the offered formats").arg(suffix));

    // The folder and its contents vanish when this object goes out of scope, on every return path,
    // so the result has to be published before returning.
    QTemporaryDir work;
    if (!work.isValid())
        return fail(tr("no temporary folder"));
    // Qt writes no PostScript of its own: the PDF rendering is converted.
    const QString rendered = work.filePath(postscript ? QStringLiteral("graph.pdf") : QStringLiteral("graph.") + suffix);
    QwtPlotRenderer renderer;
    // For PostScript this writes only the intermediate PDF; otherwise it is already the final
    // document.
    renderer.renderDocument(graph, rendered, postscript ? QStringLiteral("pdf") : suffix, DocumentSizeMm,
                            DocumentResolution);
    QString why;
    if (!postscript) {
        if (!publish(rendered, fileName, &why))
            return fail(why);
        return true;
    }
    const QString pdftops = QStandardPaths::findExecutable(QStringLiteral("pdftops"));
    if (pdftops.isEmpty())
        return fail(tr("PostScript needs the program pdftops (poppler-utils), which is not installed"));
    const QString ps = work.filePath(QStringLiteral("graph.ps"));
    QProcess process;
    // Error output joins normal output, so the message of a failed run below can quote it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(pdftops, {rendered, ps});
    // Covers a program that does not start and one that runs longer than a minute. The wait after
    // kill() lets the process end before its working folder is removed.
    if (!process.waitForStarted() || !process.waitForFinished(PdfToPsTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return fail(tr("pdftops did not run: %1").arg(process.errorString()));
    }
    // A crash and a nonzero exit code both count as failure, even if some output file was written.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(tr("pdftops failed: %1").arg(QString::fromLocal8Bit(process.readAll()).trimmed()));
    if (!publish(ps, fileName, &why))
        return fail(why);
    return true;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

void GraphExport::setupPrinter(Plot* d_plot, QPrinter* printer)
{
    const QString title = d_plot->title().text();
    if (!title.isEmpty()) {
        QString docName = title;
        // A document name should be one line: a title of "CO" and "Run 2" on two lines becomes "CO
        // -- Run 2".
        docName.replace(QLatin1String("\n"), QLatin1String(" -- "));
        printer->setDocName(docName);
    }
    printer->setCreator(QStringLiteral("Bode example"));
    printer->setPageOrientation(QPageLayout::Landscape);
}

bool GraphExport::printTo(Plot* d_plot, QPrinter* printer, QString* error)
{
    QwtPlotRenderer renderer;
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardBackground);
    if (printer->colorMode() == QPrinter::GrayScale)
        renderer.setLayoutFlag(QwtPlotRenderer::FrameWithScales);
    // Everything between this and the matching call below runs without an early return, so the
    // plot leaves its print state even when painting fails.
    d_plot->setForPrint(true);
    QPainter painter;
    bool ok = painter.begin(printer);
    if (ok) {
        // The page's shape, but never taller than wide.
        QRectF rect(0, 0, printer->width(), printer->height());
        // A page taller than wide is given the inverse proportion: 2000 by 3000 dots leaves a
        // drawing area of 2000 by about 1333 at the top of the page.
        if (rect.height() > 0 && rect.width() / rect.height() < 1.0)
            rect.setHeight(rect.width() * rect.width() / rect.height());
        renderer.render(d_plot, &painter, rect);
        // The painter has to end before the printer's state is read, since ending is what finishes
        // the print job.
        ok = painter.end() && printer->printerState() != QPrinter::Error;
    }
    d_plot->setForPrint(false);
    if (!ok) {
        // A printer without a name is taken to print to a file, so the message names that file.
        const QString text = tr("The graph could not be printed on %1.").arg(printer->printerName().isEmpty()
                                                                                ? printer->outputFileName()
                                                                                : printer->printerName());
        qWarning().noquote() << "GraphExport::printTo:" << text;
        if (error)
            *error = text;
    }
    return ok;
}

bool GraphExport::print(Plot* d_plot)
{
    if (!d_plot)
        return false;
    // The print state is already on while the dialog is open; printTo sets it again for its own
    // rendering.
    d_plot->setForPrint(true);
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(d_plot, &printer);
    QPrintDialog dialog(&printer);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    bool ok = false;
    if (accepted) {
        QString error;
        ok = printTo(d_plot, &printer, &error);
        if (!ok)
            QMessageBox::warning(nullptr, tr("Print"), error);
    }
    // Needed for a cancelled dialog, where printTo has not run and so has not reset the state.
    d_plot->setForPrint(false);
    return ok;
}
