/*
 * Turns the positions of sliders and gravity buttons into parameters of the ball and the pendulum,
 * and the start and restart buttons into the states of a run. setValues reads the widgets into the
 * fields; FFReset and PNDReset copy them to the scene before a run, while the slots pass later
 * changes to the item in motion. Two flags carry the state: isRunning says that a run has begun,
 * paused or not, and scene->running lets the ticks through.
 */
#include "simulsetup.h"

#include "simulations.h"
#include "simwebview.h"
#include "ui_simulsetup.h"

#include <QSplitter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Panes of the simulation splitter.
constexpr int PANE_FIRST_WEB = 2;
constexpr int PANE_LAST_WEB = 6;
constexpr int PANE_COUNT = 8;

} // namespace

simulSetup::simulSetup(simulations* simScene, simWebView* simHtml, QSplitter* vLayout, QSplitter* graph,
                       QWidget* parent)
    : QStackedWidget(parent)
    , ui(new Ui::simulSetup)
    , scene(simScene)
    , html(simHtml)
    , vLayout(vLayout)
    , graph(graph)
{
    // setupUi connects the on_ slots by name, so renaming a slot or its widget drops the
    // connection without a compile error.
    ui->setupUi(this);
    setCurrentIndex(0);
    setStyleSheet("background: rgb(240, 240, 240);");
    setValues();
    setStartIcon();
}

simulSetup::~simulSetup()
{
    delete ui;
}

// With PNDDamp at 0.1 the factor is 0.9^0.02 = 0.9979 per tick, and 25 ticks take a swing of 30
// degrees down to 28.5.
double simulSetup::pendulumDampFactor() const
{
    // Over one second (25 steps) the amplitude shrinks by sqrt(1 - d): a small swing
    // loses the fraction d of its energy per second.
    return std::pow(1.0 - double(PNDDamp), 0.5 * SIMUL_DT);
}

void simulSetup::setValues()
{
    FFV0 = ui->FFV0lSlider->value();
    ui->FFV0lineEdit->setText(QString::number(FFV0));
    FFEnergyRatio = 0.01f * ui->FFEnergySlider->value();
    ui->FFEnergyLineEdit->setText(QString::number(FFEnergyRatio, 'f', 2));
    PNDLength = 0.1f * ui->PNDLengthSlider->value();
    ui->PNDLenghLineEdit->setText(QString::number(PNDLength, 'f', 1));
    scene->pendulum->L = PNDLength;
    PNDMass = 0.1f * ui->PNDMassSlider->value();
    ui->PNDMassLineEdit->setText(QString::number(PNDMass, 'f', 1));
    // Kept below 1, as pow would otherwise return a factor of 0 and end the swing at the first
    // tick.
    PNDDamp = std::min(0.01f * ui->PNDDampSlider->value(), 0.999f);
    ui->PNDDampLineEdit->setText(QString::number(PNDDamp, 'f', 2));

    if (ui->FFEarthRadioButton->isChecked())
        FFGravity = 9.8f;
    else if (ui->FFMoonRadioButton->isChecked())
        FFGravity = 1.62f;
    else if (ui->FFJupiterRadioButton->isChecked())
        FFGravity = 24.79f;
    ui->FFEarthLabel->setVisible(ui->FFEarthRadioButton->isChecked());
    ui->FFMoonLabel->setVisible(ui->FFMoonRadioButton->isChecked());
    ui->FFJupiterLabel->setVisible(ui->FFJupiterRadioButton->isChecked());

    if (ui->PNDNoneRadioButton->isChecked())
        PNDGravity = 0;
    else if (ui->PNDEarthRadioButton->isChecked())
        PNDGravity = 9.8f;
    else if (ui->PNDMoonRadioButton->isChecked())
        PNDGravity = 1.62f;
    else if (ui->PNDJupiterRadioButton->isChecked())
        PNDGravity = 24.79f;
    ui->PNDEarthLabel->setVisible(ui->PNDEarthRadioButton->isChecked());
    ui->PNDMoonLabel->setVisible(ui->PNDMoonRadioButton->isChecked());
    ui->PNDJupiterLabel->setVisible(ui->PNDJupiterRadioButton->isChecked());
}

void simulSetup::setStartIcon()
{
    QPushButton* start = currentIndex() == 0 ? ui->FFStartButton : ui->PNDstartButton;
    start->setIcon(style()->standardIcon(isRunning ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    const QIcon back = style()->standardIcon(QStyle::SP_MediaSkipBackward);
    ui->FFrestartButton->setIcon(back);
    ui->PNDrestartButton->setIcon(back);
}

bool simulSetup::FFReset(bool newGraph)
{
    isRunning = false;
    scene->ball->g = -double(FFGravity);
    // Written anew for each run, because a bounce overwrites the ball's v0.
    scene->ball->v0 = FFV0;
    scene->ball->energyRatio = 1 - double(FFEnergyRatio);
    return scene->setupSimulation(newGraph);
}

bool simulSetup::PNDReset(bool newGraph)
{
    isRunning = false;
    // setupSimulation computes the period from g and L, so both are set first.
    scene->pendulum->g = PNDGravity;
    scene->pendulum->L = PNDLength;
    scene->pendulum->damp = pendulumDampFactor();
    return scene->setupSimulation(newGraph);
}

void simulSetup::restart()
{
    isRunning = false;
    scene->running = false;
    setStartIcon();
    scene->setSimulScene();
    // Serves the pendulum as well: setupSimulation goes by the scene's own simulation, and
    // PNDReset follows at the next start. Passing false keeps this reset from being announced as a
    // run.
    FFReset(false);
}

void simulSetup::startPressed(bool pendulumPage)
{
    if (!isRunning) {
        // Announces a new run; the window may refuse it (unsaved data kept).
        if (!(pendulumPage ? PNDReset(true) : FFReset(true)))
            return;
        isRunning = true;
    }
    // The first press begins a run and lets the ticks through, the second stops the ticks, and the
    // third goes on from the same t, since isRunning is still set and nothing is reset.
    scene->running = !scene->running;
    setStartIcon();
}

void simulSetup::on_FFStartButton_clicked()
{
    startPressed(false);
}

void simulSetup::on_PNDstartButton_clicked()
{
    startPressed(true);
}

void simulSetup::on_FFrestartButton_clicked()
{
    restart();
}

void simulSetup::on_PNDrestartButton_clicked()
{
    restart();
}

void simulSetup::on_FFV0lSlider_valueChanged(int)
{
    // A new start speed waits for the next run, when FFReset hands it to the ball.
    setValues();
}

void simulSetup::on_PNDMassSlider_valueChanged(int)
{
    // pendulumItem has no mass, as period and speed do not depend on it, so the motion stays the
    // same.
    setValues();
}

void simulSetup::on_FFEnergySlider_valueChanged(int)
{
    setValues();
    scene->doEnergyRatioChanged(1 - double(FFEnergyRatio));
}

void simulSetup::on_PNDLengthSlider_valueChanged(int)
{
    setValues();
    scene->pendulum->L = PNDLength;
    scene->doPendulumLengthChanged();
}

void simulSetup::on_PNDDampSlider_valueChanged(int)
{
    setValues();
    scene->pendulum->damp = pendulumDampFactor();
}

void simulSetup::freeFallGravityToggled(bool checked)
{
    // Switching between exclusive buttons toggles two of them; the one going off is ignored so
    // that gravity changes once.
    if (!checked)
        return;
    setValues();
    scene->doGravityChanged(FFGravity);
}

void simulSetup::pendulumGravityChosen(bool checked)
{
    if (!checked)
        return;
    setValues();
    scene->doGravityChanged(PNDGravity);
}

void simulSetup::on_FFJupiterRadioButton_toggled(bool checked)
{
    freeFallGravityToggled(checked);
}

void simulSetup::on_FFMoonRadioButton_toggled(bool checked)
{
    freeFallGravityToggled(checked);
}

void simulSetup::on_FFEarthRadioButton_toggled(bool checked)
{
    freeFallGravityToggled(checked);
}

void simulSetup::on_PNDMoonRadioButton_toggled(bool checked)
{
    pendulumGravityChosen(checked);
}

void simulSetup::on_PNDEarthRadioButton_toggled(bool checked)
{
    pendulumGravityChosen(checked);
}

void simulSetup::on_PNDJupiterRadioButton_toggled(bool checked)
{
    pendulumGravityChosen(checked);
}

void simulSetup::on_PNDNoneRadioButton_clicked(bool checked)
{
    pendulumGravityChosen(checked);
}

void simulSetup::setCurrentSimul(int index)
{
    isRunning = false;
    if (index == 0 || index == 1) {
        setCurrentIndex(index);
        graph->setVisible(true);
        const int h = vLayout->height();
        // The sizes add up to the splitter's height: at 700 the panel gets 210, the scene's view
        // 470 and the spacer 20.
        vLayout->setSizes({210, h - 230, 0, 0, 0, 0, 0, 20});
        scene->setSimulBackground(index == 0 ? SIMUL_FREEFALL : SIMUL_PENDULUM);
        scene->setSimulScene();
        setStartIcon();
        return;
    }
    const int pane = index;
    if (pane < PANE_FIRST_WEB || pane > PANE_LAST_WEB || pane >= vLayout->count())
        return;
    graph->setVisible(false);
    if (auto* web = qobject_cast<simWebView*>(vLayout->widget(pane)))
        web->createPageIfNeeded();
    QList<int> sizes;
    for (int i = 0; i < PANE_COUNT; ++i)
        sizes << (i == pane ? 500 : 0);
    // The splitter scales the sizes to its own height, so 500 against zeros gives the chosen pane
    // all of it. Web views squeezed to nothing freeze their pages.
    vLayout->setSizes(sizes);
}

void simulSetup::destroyViews()
{
    // Counts down because deleting a widget renumbers the panes behind it.
    for (int pane = PANE_LAST_WEB; pane >= PANE_FIRST_WEB; --pane) {
        if (pane >= vLayout->count())
            continue;
        if (auto* web = qobject_cast<simWebView*>(vLayout->widget(pane))) {
            // The view does not own its page, so the page is deleted first.
            web->destroyPage();
            delete web;
        }
    }
}
