// The simulation pane: the scene of the computed simulations (always made), and
// with the setting "simulations" its control panel and the web simulations in simV.

#include "mainwindow.h"

#include "expdata.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "simulations.h"
#include "simulsetup.h"
#include "simwebview.h"

#include <QDebug>
#include <QMessageBox>
#include <QSplitter>

void MainWindow::createSimulationViews()
{
    simScene = new simulations(this);
    simScene->setObjectName("simulations scene");
    if (simV) {
        simSetup = new simulSetup(simScene, nullptr, simV, graphW);
        simV->addWidget(simSetup);
        simV->addWidget(simScene->view);
        for (int i = 0; i < 5; ++i)
            simV->addWidget(new simWebView(i));
        simV->addWidget(new QWidget);
        simV->setSizes({210, 500, 0, 0, 0, 0, 0, 20});
    }
    simScene->setSimulBackground(SIMUL_FREEFALL);
    simScene->setSimulScene();
    connect(simScene, &simulations::firstSimData, this, &MainWindow::simDataFirst);
    connect(simScene, &simulations::newSimData, this, &MainWindow::simDataReceived);
}

void MainWindow::showSimulation(int index)
{
    if (!simSetup)
        return;
    simSetup->setCurrentSimul(index);
    // A computed simulation fills slot 0's experiment: its graph stays in sight
    // beside the simulation.
    if (index == 0 || index == 1)
        graphGridW->setVisible(true);
}

void MainWindow::fitSimulationView()
{
    simScene->fitView();
}

void MainWindow::destroySimulationViews()
{
    if (simSetup)
        simSetup->destroyViews();
}

void MainWindow::endSimulationRun()
{
    // "None" ends what the panel started: no more samples reach slot 0's experiment.
    if (simSetup)
        simSetup->restart();
    else
        simScene->running = false;
    data->finalData = true;
}

bool MainWindow::mayReplaceWithSimulation()
{
    // A simulated run starts slot 0's experiment afresh, and the combined experiment
    // with it: an opened file, and markers set on the combined graph, go. What of them is
    // not yet saved is offered for saving first, and the run waits on the answer.
    for (;;) {
        const bool first = data->isNeedSave() && data->getXSize() > 0;
        const bool combined = combinedChangesWouldBeLost();
        if (!first && !combined)
            return true;
        QString what =
            tr("The simulation replaces the experiment of the first logger and the one in the combined view.");
        if (!combined)
            what = tr("The simulation replaces the experiment of the first logger.");
        else if (!first)
            what = tr("The simulation replaces the experiment in the combined view.");
        const int answer = askChangesNotSaved(what + "\n" + tr("Do you want to save experiment and annotations first?"),
                                              WayBack::CancelButton);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::No)
            return true;
        // What the question names: the combined experiment, and the first logger's whole
        // experiment with its markers. An export, or a save cancelled or failed, asks again.
        if (combined && saveCombined() != Written::ExperimentFile)
            continue;
        if (data->isNeedSave() && data->getXSize() > 0) {
            if (saveExperimentAs(data, mDrum->plotAt(0), 0) != Written::ExperimentFile)
                continue;
            data->setNeedSave(false);
        }
        return true;
    }
}
