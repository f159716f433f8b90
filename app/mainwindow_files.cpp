// The file commands: Open into the combined view, the experiment file named on the
// command line, Save (experiment file or CSV), the export list (CSV of the active
// experiment, image of the combined graph), Print, Ctrl+S and the three ways out of
// the program.

#include "mainwindow.h"

#include "expdata.h"
#include "graphexport.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "quadrixdata.h"
#include "readwrite.h"
#include "scalemanager.h"
#include "settingskeys.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <qwt_text.h>

namespace {

MainWindow::OpenNameFunction& openNameFunction()
{
    static MainWindow::OpenNameFunction f;
    return f;
}

MainWindow::SaveNameFunction& saveNameFunction()
{
    static MainWindow::SaveNameFunction f;
    return f;
}

// "Name (*.xml)" -> "xml".
QString suffixOfFilter(const QString& filter)
{
    const int star = filter.indexOf("*.");
    if (star < 0)
        return QString();
    QString suffix = filter.mid(star + 2);
    const int end = suffix.indexOf(QRegularExpression("[ )]"));
    return end < 0 ? suffix : suffix.left(end);
}

// The scale list saved with an experiment: one per column, or none (each column then
// takes its sensor's view range).
QVector<oneScale*> scalesFor(Plot* plot, ExpData* d)
{
    QVector<oneScale*> scales = plot->scaler->scales;
    if (scales.size() != d->getNSens())
        scales.clear();
    return scales;
}

// An experiment without columns has nothing to lose.
bool hasUnsaved(const ExpData* d)
{
    return d->isNeedSave() && d->getNSens() > 0;
}

// A graph's markers go with the experiment they were set on: dropping them is no change
// of the experiment that takes its place.
void dropMarkersOf(Plot* p)
{
    if (!p)
        return;
    ExpData* d = p->getData();
    const bool unsaved = d && d->isNeedSave();
    p->setMarkers();
    if (d)
        d->setNeedSave(unsaved);
}

} // namespace

QString MainWindow::notAnExperimentFile(const QString& fileName)
{
    return tr("%1 is not an experiment file (*.xml).").arg(QDir::toNativeSeparators(fileName));
}

void MainWindow::setFileDialogs(OpenNameFunction open, SaveNameFunction save)
{
    openNameFunction() = std::move(open);
    saveNameFunction() = std::move(save);
}

QString MainWindow::openFileName(const QString& caption, const QString& dir, const QString& filter)
{
    if (openNameFunction())
        return openNameFunction()(caption, dir, filter);
    return QFileDialog::getOpenFileName(nullptr, caption, dir, filter);
}

QString MainWindow::saveFileName(const QString& caption, const QString& dir, const QString& filters,
                                 QString* selectedFilter, bool confirmOverwrite)
{
    if (saveNameFunction())
        return saveNameFunction()(caption, dir, filters, selectedFilter, confirmOverwrite);
    QFileDialog dialog(nullptr, caption, dir, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    // A name typed without a suffix gets the suffix of the chosen filter.
    auto follow = [&dialog](const QString& filter) { dialog.setDefaultSuffix(suffixOfFilter(filter)); };
    follow(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

void MainWindow::reportFileFailure(const QString& title, const QString& message)
{
    qWarning().noquote() << title + ": " + message;
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("fileFailedBox");
    box->open();
}

void MainWindow::doRead()
{
    const QString name = openFileName(tr("Open experiment data"), ReadWrite::getDataPath(""),
                                      tr("Zantiscope data files (*.xml)"));
    if (name.isEmpty())
        return;
    // The file replaces the combined experiment and hides the loggers' data: what is
    // unsaved there is offered for saving first, and Cancel keeps everything.
    if (askToSave(WayBack::CancelButton,
                  tr("Do you want to save experiment and annotations before opening another file?"))
        == SaveAnswer::Cancelled)
        return;
    ReadWrite::setDefaultDataPath(name);
    if (doReadClass(name)) {
        // What the question offered was saved or given up.
        forgetUnsaved();
    }
}

bool MainWindow::doReadClass(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    ExpData* c = mDrum->dataC();
    QString error;
    QStringList notices;
    QString view;
    if (fileName.contains(".xml", Qt::CaseInsensitive)) {
        const int xyBefore = c->getXYIndex();
        c->setXYIndex(-1);
        // The file's bar markers are kept apart: slot 0's bar graph keeps slot 0's own,
        // which go into slot 0's file (Ctrl+S, the exit question).
        view = GraphExport::read(fileName, c, graph, combinedBarMarkers(), &error, &notices);
        if (view.isEmpty())
            c->setXYIndex(xyBefore);
    } else {
        error = notAnExperimentFile(fileName);
    }
    if (view.isEmpty()) {
        // Nothing changes: the experiment, the view, the mode and the flags stay.
        reportFileFailure(tr("Open experiment data"), error);
        return false;
    }
    const int column = c->getSelectedSensor();
    fft->hide();
    setView(view);
    // The combined experiment now holds the file: it is not rebuilt out of the
    // loggers' data until the next run or download.
    isOnlyStaticClassMode = true;
    updateLayout(LAYOUT_MULTI_TOGETHER);
    if (layoutList)
        layoutList->setEnabled(false);
    qDebug().noquote() << "read file " + fileName;
    c->makeUniformScalesAfterOpen();
    updateSens(-1, column);
    updateSens(-1, 0);
    c->setXRange();
    graph->setData();
    graph->Update();
    c->setNeedSave(false);
    reportOpenNotices(fileName, notices);
    return true;
}

void MainWindow::reportOpenNotices(const QString& fileName, const QStringList& notices)
{
    if (notices.isEmpty())
        return;
    const QString text = tr("%1 was opened, but not all of it as it is stored.").arg(QDir::toNativeSeparators(fileName))
        + "\n\n" + notices.join("\n\n");
    qWarning().noquote() << text;
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Open experiment data"), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("openNoticesBox");
    box->open();
}

void MainWindow::leaveClassOnlyMode()
{
    const bool opened = isOnlyStaticClassMode;
    isOnlyStaticClassMode = false;
    if (layoutList)
        layoutList->setEnabled(true);
    if (!opened)
        return;
    // The opened file goes at once, with its markers: the combined experiment is the
    // loggers' data again, never the loggers' data under the file's markers.
    dropMarkersOf(graph);
    dropMarkersOf(combinedBars);
    updateClassData();
}

Plot* MainWindow::combinedBarMarkers()
{
    if (!combinedBars) {
        combinedBars = new Plot(mDrum->dataC(), GRAPH_BAR, false, -1);
        combinedBars->setObjectName("combined bar markers");
        combinedBars->setParent(this);
        combinedBars->hide();
    }
    return combinedBars;
}

void MainWindow::dropMarkers(int slot)
{
    // Slot 0's experiment makes way for a run, a download or a simulation.
    if (slot == 0)
        argumentFileShown = false;
    if (slot < 0) {
        dropMarkersOf(graph);
    } else if (slot < mDrum->nMaxDrums()) {
        dropMarkersOf(mDrum->plotAt(slot));
        dropMarkersOf(mDrum->barAt(slot));
    }
}

bool MainWindow::hasSavedMarkers(int slot) const
{
    return GraphExport::savesAnyOf(mDrum->plotAt(slot)->markers)
        || GraphExport::savesAnyOf(mDrum->barAt(slot)->markers);
}

bool MainWindow::combinedHoldsMore() const
{
    return isOnlyStaticClassMode || GraphExport::savesAnyOf(graph->markers);
}

bool MainWindow::combinedChangesWouldBeLost() const
{
    return hasUnsaved(mDrum->dataC()) && combinedHoldsMore();
}

void MainWindow::doExport(int select)
{
    if (!exports)
        return;
    switch (exports->itemData(select).toInt()) {
    case EXPORT_EXCEL: doExcel(); break;
    case EXPORT_IMAGE:
        if (graph->isVisibleTo(this))
            doExportImage();
        else
            statusBar()->showMessage(tr("The image is made of the combined graph: choose the combined view first."),
                                     5000);
        break;
    default: break;
    }
}

void MainWindow::doExportImage()
{
    const QString name = saveFileName(GraphExport::tr("Export File Name"),
                                      ReadWrite::getDataPath(GraphExport::tr("Image.pdf")),
                                      GraphExport::exportFilters(true), nullptr, false);
    if (name.isEmpty())
        return;
    QString error;
    if (!GraphExport::renderDocument(graph, name, &error))
        reportFileFailure(tr("Export"), error);
}

void MainWindow::doExcel()
{
    const QString name = saveFileName(tr("Save experiment data"), ReadWrite::getDataPath(tr("Experiment.csv")),
                                      tr("Export to Excel (*.csv)"), nullptr, false);
    if (name.isEmpty())
        return;
    ExpData* d = mDrum->getActiveData();
    QString error;
    if (!ReadWrite::exportCSV(name, d, true, d->dt > 0 ? tr("Time [s]") : tr("Sample"), &error))
        reportFileFailure(tr("Export to Excel"), error);
}

void MainWindow::doPrint()
{
    GraphExport::print(mDrum->getActivePlot());
}

void MainWindow::setArgumentFile(const QString& fname)
{
    argumentFile.clear();
    argumentFileRead = false;
    if (!doRead(fname))
        return;
    // Only a file that was read may be written back by Ctrl+S: anything else would
    // replace the user's file with an empty experiment.
    argumentFile = fname;
    argumentFileRead = true;
    argumentFileShown = true;
}

bool MainWindow::doRead(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    updateSens(0, 0);
    data->setXYIndex(-1);

    QString error;
    QStringList notices;
    bool ok = false;
    int column = 0;
    if (fileName.contains(".xml", Qt::CaseInsensitive)) {
        // The file's markers belong to slot 0's columns: they go onto slot 0's own
        // graphs, which Ctrl+S writes back with this experiment.
        const QString view = GraphExport::read(fileName, data, mDrum->plotAt(0), mDrum->barAt(0), &error, &notices);
        ok = !view.isEmpty();
        if (ok) {
            column = data->getSelectedSensor();
            setView(view);
            graph->updateTitle(mDrum->plotAt(0)->title().text());
        }
    } else if (fileName.contains(".csv", Qt::CaseInsensitive)) {
        ok = ReadWrite::importCSV(fileName, data, &error);
    } else {
        error = notAnExperimentFile(fileName);
    }
    if (!ok) {
        qWarning().noquote() << "could not read " + fileName + ": " + error;
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Open experiment data"), error, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName("readFailedBox");
        box->open();
        return false;
    }
    qDebug().noquote() << "read file " + fileName;
    updateAll();
    updateSens(0, column);
    // Nothing is unsaved right after opening: neither the file's experiment nor the
    // class data rebuilt from it.
    data->setNeedSave(false);
    mDrum->dataC()->setNeedSave(false);
    reportOpenNotices(fileName, notices);
    return true;
}

bool MainWindow::doSave()
{
    // Save writes what the window shows: one logger's graph is that logger's whole
    // experiment, the combined graph of several loggers the combined experiment.
    const int slot = loggerSavedBySave();
    return (slot >= 0 ? saveLoggerWhole(slot) : saveCombined()) == Written::ExperimentFile;
}

int MainWindow::loggerSavedBySave() const
{
    if (isOnlyStaticClassMode)
        return -1;
    const bool combinedShown = graph->isVisibleTo(this);
    const bool loggersShown = graphGridW->isVisibleTo(this);
    // One logger: its graph, alone or beside the combined one. Slot 0 holds the simulated
    // runs also when no logger is in use.
    if (inUse() <= 1)
        return combinedShown && !loggersShown ? -1 : 0;
    const int active = mDrum->getActiveIndex();
    if (active >= 0 && active < inUse() && !combinedShown)
        return active;
    return -1;
}

MainWindow::Written MainWindow::saveLoggerWhole(int slot)
{
    ExpData* d = mDrum->dataAt(slot);
    const Written written = saveExperimentAs(d, mDrum->plotAt(slot), slot);
    if (written != Written::ExperimentFile)
        return written;
    d->setNeedSave(false);
    // The combined experiment is one column of each logger and their mean: unless it
    // holds more, each logger's own mark keeps what of it is unsaved.
    if (!combinedHoldsMore())
        mDrum->dataC()->setNeedSave(false);
    return written;
}

MainWindow::Written MainWindow::saveCombined()
{
    ExpData* c = mDrum->dataC();
    const Written written = saveExperimentAs(c, graph);
    if (written != Written::ExperimentFile)
        return written;
    c->setNeedSave(false);
    // The combined experiment holds one column of each logger and the combined graph's
    // markers: a logger whose experiment is that one column, and whose own graphs hold
    // no markers a file keeps, was saved with it; one with more columns or with markers
    // of its own was not. While the combined experiment holds an opened file, no
    // logger's data was written.
    if (!isOnlyStaticClassMode) {
        for (int i = 0; i < inUse(); ++i) {
            ExpData* d = mDrum->dataAt(i);
            if (mDrum->classColumnOf(i) >= 0 && d->getNSens() <= 1 && !hasSavedMarkers(i))
                d->setNeedSave(false);
        }
    }
    return written;
}

int MainWindow::guardedSlots() const
{
    // Slot 0 holds the simulated runs, in use or not.
    return qMax(inUse(), 1);
}

bool MainWindow::saveEverythingUnsaved()
{
    if (hasUnsaved(mDrum->dataC()) && saveCombined() == Written::Nothing)
        return false;
    for (int i = 0; i < guardedSlots(); ++i) {
        ExpData* d = mDrum->dataAt(i);
        if (!hasUnsaved(d))
            continue;
        const Written written = saveExperimentAs(d, mDrum->plotAt(i), i);
        if (written == Written::Nothing)
            return false;
        if (written == Written::ExperimentFile)
            d->setNeedSave(false);
    }
    // What was only exported is still unsaved: the question comes again.
    return !needsSaving();
}

QList<myPlotMarker*> MainWindow::barMarkersOf(int slot) const
{
    // The combined experiment has no bar graph of its own: only an opened file brings
    // bar markers to it, and they are kept apart from slot 0's.
    if (slot < 0)
        return isOnlyStaticClassMode && combinedBars ? combinedBars->markers : QList<myPlotMarker*>();
    return mDrum->barAt(slot)->markers;
}

MainWindow::Written MainWindow::saveExperimentAs(ExpData* d, Plot* own, int loggerSlot)
{
    const QDateTime now = QDateTime::currentDateTime();
    // A logger's own experiment is offered right after the combined one: its name must
    // not be the one just used.
    const QString defName = QString("%1_%2%3.xml")
                                .arg(now.toString("dd.MM.yyyy"), now.toString("hh.mm.ss"),
                                     loggerSlot >= 0 ? QString("_logger%1").arg(loggerSlot + 1) : QString());
    // The caption says which experiment the file gets.
    QString caption = tr("Save experiment data: the class, one sensor of each logger and their average");
    if (loggerSlot >= 0)
        caption = tr("Save experiment data: every sensor of %1").arg(slotTitle(loggerSlot));
    else if (isOnlyStaticClassMode)
        caption = tr("Save experiment data: the opened experiment in the combined view");
    qDebug().noquote() << defName;
    QString filter;
    const QString name = saveFileName(caption, ReadWrite::getDataPath(defName),
                                      tr("Zantiscope data files (*.xml);;Export to Excel (*.csv)"), &filter, true);
    if (name.isEmpty())
        return Written::Nothing;
    qDebug().noquote() << "saving " + name;

    QString error;
    bool ok;
    const bool csv = filter.contains(".csv");
    if (csv) {
        ok = ReadWrite::exportCSV(name, d, false, d->dt > 0 ? tr("Time [s]") : tr("Sample"), &error);
    } else {
        own->keepCurveModesInData();
        ok = GraphExport::write(name, own->title().text(), d, scalesFor(own, d), own->markers,
                                barMarkersOf(loggerSlot), getView(), &error);
    }
    if (!ok) {
        // The flags stay: what was not saved is still unsaved.
        qWarning().noquote() << "save failed: " + error;
        QMessageBox::warning(this, tr("Save experiment data"), error);
        return Written::Nothing;
    }
    // The data folder follows a file that was saved.
    ReadWrite::setDefaultDataPath(name);
    return csv ? Written::Export : Written::ExperimentFile;
}

bool MainWindow::doSave(const QString& fname, QString* error)
{
    Plot* own = mDrum->plotAt(0);
    own->keepCurveModesInData();
    // Slot 0's experiment goes with its own graph's scales and markers. Scales made
    // for another column list are left out: each column then takes its sensor's range.
    QString why;
    if (!GraphExport::write(fname, graph->title().text(), data, scalesFor(own, data), own->markers, barMarkersOf(0),
                            getView(), &why)) {
        qWarning().noquote() << "save failed: " + why;
        if (error)
            *error = why;
        return false;
    }
    return true;
}

bool MainWindow::needsSaving() const
{
    // What leaving or opening would lose: the combined experiment and the slots'.
    if (hasUnsaved(mDrum->dataC()))
        return true;
    for (int i = 0; i < guardedSlots(); ++i) {
        if (hasUnsaved(mDrum->dataAt(i)))
            return true;
    }
    return false;
}

void MainWindow::forgetUnsaved()
{
    mDrum->dataC()->setNeedSave(false);
    for (int i = 0; i < guardedSlots(); ++i)
        mDrum->dataAt(i)->setNeedSave(false);
}

int MainWindow::askChangesNotSaved(const QString& question, WayBack wayBack)
{
    QMessageBox box(QMessageBox::Question, tr("Changes not saved"), question, QMessageBox::Yes | QMessageBox::No,
                    this);
    // Escape and the box's close button take the escape button: Cancel, shown or not.
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    if (wayBack != WayBack::CancelButton)
        cancel->hide();
    box.setEscapeButton(cancel);
    for (;;) {
        const int answer = box.exec();
        if (answer != QMessageBox::Cancel || wayBack != WayBack::None)
            return answer;
        // The program ends whatever the answer: the question stays until it has one.
    }
}

MainWindow::SaveAnswer MainWindow::askToSave(WayBack wayBack, const QString& question)
{
    while (needsSaving()) {
        const int answer = askChangesNotSaved(question, wayBack);
        if (answer == QMessageBox::Cancel)
            return SaveAnswer::Cancelled;
        if (answer == QMessageBox::No)
            return SaveAnswer::GivenUp;
        // Yes: once everything unsaved is saved the question ends; a failed or cancelled
        // save asks again.
        if (saveEverythingUnsaved())
            break;
    }
    return SaveAnswer::Saved;
}

void MainWindow::doExit()
{
    if (exiting)
        return;
    exiting = true;
    const SaveAnswer answer =
        askToSave(WayBack::CancelButton, tr("Do you want to save experiment and annotations before leaving?"));
    if (answer == SaveAnswer::Cancelled) {
        exiting = false;
        return;
    }
    if (answer == SaveAnswer::GivenUp)
        forgetUnsaved();
    if (isSimulEnabled)
        destroySimulationViews();
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, !mDrum->drumDataAt(0)->confFarenheit);
    endProcess(0);
    exiting = false;
}

void MainWindow::doExitFromX()
{
    exitWithoutCancel(WayBack::None);
}

void MainWindow::exitWithoutCancel(WayBack wayBack)
{
    if (exiting)
        return;
    exiting = true;
    const SaveAnswer answer = askToSave(wayBack, tr("Do you want to save experiment and annotations before leaving?"));
    if (answer == SaveAnswer::Cancelled) {
        exiting = false;
        return;
    }
    if (answer == SaveAnswer::GivenUp)
        forgetUnsaved();
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, !mDrum->drumDataAt(0)->confFarenheit);
    endProcess(0);
    exiting = false;
}

void MainWindow::doExitAfterCtrlS()
{
    qDebug() << "Ctrl-S was pressed!!!!";
    if (argumentFile.isEmpty()) {
        // No file to write back: Ctrl+S is the ordinary Save, and the program goes on.
        doSave();
        return;
    }
    if (exiting)
        return;
    QString error;
    if (!doSave(argumentFile, &error)) {
        QMessageBox::warning(this, tr("Save experiment data"),
                             tr("%1\nZantiscope keeps running so that the experiment is not lost.").arg(error));
        return;
    }
    // Slot 0's experiment is in its file now, and so is the combined one unless it holds
    // more than the loggers' columns. Other unsaved work is asked for as Exit asks.
    data->setNeedSave(false);
    if (!combinedHoldsMore())
        mDrum->dataC()->setNeedSave(false);
    exiting = true;
    const SaveAnswer answer =
        askToSave(WayBack::CancelButton, tr("Do you want to save experiment and annotations before leaving?"));
    exiting = false;
    if (answer == SaveAnswer::Cancelled)
        return;
    if (answer == SaveAnswer::GivenUp)
        forgetUnsaved();
    endProcess(0);
}

bool MainWindow::mayReplaceOpenedFile(const QString& what)
{
    // A run or a download ends class-only mode, and its samples replace slot 0's
    // experiment and the combined one: an opened file goes with them, the file opened
    // into the combined view as well as the one named on the command line. Unsaved live
    // data of the loggers is not asked for here.
    for (;;) {
        const bool opened = isOnlyStaticClassMode && hasUnsaved(mDrum->dataC());
        const bool argument = argumentFileShown && hasUnsaved(data);
        // Markers set on the combined graph over the command-line file.
        const bool argumentCombined = argumentFileShown && !isOnlyStaticClassMode && combinedChangesWouldBeLost();
        if (!opened && !argument && !argumentCombined)
            return true;
        const int answer = askChangesNotSaved(tr("%1 replaces the opened experiment.").arg(what) + "\n"
                                                  + tr("Do you want to save experiment and annotations first?"),
                                              WayBack::CancelButton);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::No)
            return true;
        // Yes: what the question names; an export, or a save cancelled or failed, asks again.
        if ((opened || argumentCombined) && saveCombined() != Written::ExperimentFile)
            continue;
        if (argument && saveLoggerWhole(0) != Written::ExperimentFile)
            continue;
        return true;
    }
}
