#pragma once
// The simulation pane as the main window lays it out: the control panel, the scene's
// view, the five web views (page indices 0 to 4) and a spacer, beside a graph area.

#include "simulations.h"
#include "simulsetup.h"
#include "simwebview.h"

#include <QSize>
#include <QSplitter>

struct SimulationPane
{
    simulations scene;
    QSplitter graph;
    QSplitter vLayout{Qt::Vertical};
    simulSetup* panel;

    explicit SimulationPane(const QSize& size)
    {
        scene.setSimulBackground(SIMUL_FREEFALL);
        scene.setSimulScene();
        panel = new simulSetup(&scene, nullptr, &vLayout, &graph);
        vLayout.addWidget(panel);
        vLayout.addWidget(scene.view);
        for (int i = 0; i < 5; ++i)
            vLayout.addWidget(new simWebView(i));
        vLayout.addWidget(new QWidget);
        vLayout.resize(size);
        vLayout.show();
        graph.show();
    }
    SimulationPane(const SimulationPane&) = delete;
    SimulationPane& operator=(const SimulationPane&) = delete;
    // As at exit: the pages made on the way go first.
    ~SimulationPane() { panel->destroyViews(); }

    // The web view of page index 0 to 4.
    simWebView* web(int index) const { return qobject_cast<simWebView*>(vLayout.widget(2 + index)); }
};
