#pragma once
// The two computed classroom simulations, a bouncing ball in free fall and a damped
// pendulum, drawn in one graphics scene and fed into the experiment path as if they
// came from a logger: a run announces its simulated sensor ids once, then sends one
// sample every 40 ms tick.

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPixmap>
#include <QPointer>
#include <QVector>

class QTimer;

constexpr int SIMUL_FREEFALL = 1;
constexpr int SIMUL_PENDULUM = 2;
// The simulation step in seconds: timer period, time increment and sample interval.
constexpr double SIMUL_DT = 0.04;

namespace Simul {
// Scene units per drawing unit.
constexpr double SCALE = 100;
// Every formula of the models uses this value of pi, so that a run gives the same
// numbers on every build.
constexpr double PI = 3.14159;
constexpr double TWO_PI = 6.28318;
constexpr double RAD_TO_DEG = 57.295827908797776;
} // namespace Simul

// The ball of the free fall. Heights in metres, speeds in m/s with upward positive;
// the motion is computed in closed form per flight segment between two bounces.
class ballItem : public QGraphicsItem
{
public:
    ballItem();
    ~ballItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The height at run time t; also updates h, v, energy, lastT and, at a bounce,
    // starts the next flight segment.
    double height(double t);
    // Switches gravity within a run: the flight goes on from the last evaluated
    // height and speed with the new acceleration.
    void gravityChanged(double val);

    int dim = 40;
    double h0 = 10;
    double h = 10;
    double v0 = 0;
    double v = 0;
    double g = -9.8;
    double t0 = 0;
    double lastT = 0;
    double energy = 0;
    double energyRatio = 0.9;

private:
    QPixmap* pixmap = nullptr;
};

// The pendulum: an amplitude-and-phase model while gravity acts, a free rotation
// about the pivot while it does not. Angles in degrees from the vertical.
class pendulumItem : public QGraphicsItem
{
public:
    pendulumItem();
    ~pendulumItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void calcT();
    void calc(double t);
    // After a change of g or L: the swing goes on from its present angle and direction.
    void recalc();

    int dim = 100;
    double lastT = 0;
    double Phi = 30;
    double Phi0 = 30;
    double phase = 0;
    double dPhi = 0;
    double speed = 0;
    double T = 0;
    double L = 1.5;
    double g = 9.8;
    double damp = 1;
    bool lastDirRight = true;

private:
    QPixmap* pixmap = nullptr;
};

// Keeps the whole scene rectangle in sight, whatever the pane's size.
class myGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit myGraphicsView(QGraphicsScene* scene);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class simulations : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit simulations(QWidget* parent = nullptr);
    ~simulations() override;

    void setSimulBackground(int sim);
    void setSimulScene();
    void fitView();
    // Begins a run. With newGraph the sensors are announced through firstSimData; a
    // receiver may refuse the run from there (refuseRun), and then false is returned
    // and the run must not be started.
    bool setupSimulation(bool newGraph);
    void refuseRun() { runRefused = true; }
    void doGravityChanged(double val);
    void doEnergyRatioChanged(double val);
    void doPendulumLengthChanged();

    int currentSimType() const { return simType; }
    QGraphicsItem* itemInScene() const { return currentItem; }

    myGraphicsView* view = nullptr;
    bool running = false;
    double t = 0;
    ballItem* ball = nullptr;
    pendulumItem* pendulum = nullptr;

signals:
    void newSimData(float currentT, QVector<double> data);
    void firstSimData(QVector<int> sensorID);

public slots:
    void doTimer();

private:
    QGraphicsItem* currentItem = nullptr;
    QVector<int> sensors;
    QVector<double> values;
    int simType = SIMUL_FREEFALL;
    bool runRefused = false;
    QTimer* timer = nullptr;
    // The view goes with the window that takes it; one that no window took is ours.
    QPointer<myGraphicsView> viewGuard;
};
