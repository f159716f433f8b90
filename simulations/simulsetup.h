#pragma once
// The control panel of the simulations: one page for the free fall and one for the
// pendulum, with their parameters, gravity choices, start/pause and restart. It also
// switches the simulation pane between the two computed simulations and the five
// web simulations.

#include <QStackedWidget>

class QSplitter;
class simWebView;
class simulations;

namespace Ui {
class simulSetup;
}

class simulSetup : public QStackedWidget
{
    Q_OBJECT

public:
    // vLayout holds, in order: this panel, the scene's view, the five web views of
    // page indices 0 to 4 and a spacer. graph is the window's graph area.
    simulSetup(simulations* simScene, simWebView* simHtml, QSplitter* vLayout, QSplitter* graph,
               QWidget* parent = nullptr);
    ~simulSetup() override;

    // 0 free fall, 1 pendulum, 2 to 6 the web simulations 0 to 4.
    void setCurrentSimul(int index);
    // Deletes the web pages and their views; once, at exit.
    void destroyViews();

    void setValues();
    void setStartIcon();
    // Both return false when the run was refused when announced (newGraph only).
    bool FFReset(bool newGraph);
    bool PNDReset(bool newGraph);
    // Ends any run: the current simulation stands at its start again.
    void restart();

    bool running() const { return isRunning; }

    Ui::simulSetup* ui;
    float FFV0 = 0;
    float FFEnergyRatio = 0.1f;
    float FFGravity = 9.8f;
    float PNDMass = 1;
    float PNDLength = 1.5f;
    float PNDGravity = 9.8f;
    float PNDDamp = 0.1f;

public slots:
    void on_FFJupiterRadioButton_toggled(bool checked);
    void on_FFMoonRadioButton_toggled(bool checked);
    void on_FFEarthRadioButton_toggled(bool checked);
    void on_FFStartButton_clicked();
    void on_FFV0lSlider_valueChanged(int value);
    void on_FFEnergySlider_valueChanged(int value);
    void on_PNDLengthSlider_valueChanged(int value);
    void on_PNDMassSlider_valueChanged(int value);
    void on_PNDstartButton_clicked();
    void on_PNDMoonRadioButton_toggled(bool checked);
    void on_PNDEarthRadioButton_toggled(bool checked);
    void on_PNDJupiterRadioButton_toggled(bool checked);
    void on_FFrestartButton_clicked();
    void on_PNDrestartButton_clicked();
    void on_PNDDampSlider_valueChanged(int value);
    void on_PNDNoneRadioButton_clicked(bool checked);

private:
    void startPressed(bool pendulumPage);
    void freeFallGravityToggled(bool checked);
    void pendulumGravityChosen(bool checked);
    double pendulumDampFactor() const;

    simulations* scene;
    simWebView* html;
    QSplitter* vLayout;
    QSplitter* graph;
    bool isRunning = false;
};
