/*
 * Computes a bouncing ball and a swinging pendulum as functions of run time and shows one of them
 * at a time. setSimulBackground picks the simulation, setSimulScene puts its item in place,
 * setupSimulation sets the clock to zero, and the caller then sets running. From there doTimer
 * asks the item for its state at t, moves it, sends the sample and steps t. A change of gravity or
 * length during a run rebases the item's formula on its last evaluated state.
 */
#include "simulations.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Simul;

namespace {

// The scene rectangle that both simulations show.
const QRectF FIT_RECT(-100, 0, 200, 750);

double degToRad(double deg)
{
    return deg * 2 * PI / 360;
}

} // namespace

// ---------------------------------------------------------------------------
// Ball
// ---------------------------------------------------------------------------

ballItem::ballItem()
    : pixmap(new QPixmap(":/sim/icons/Simulations/ball-6x6.png"))
{
}

ballItem::~ballItem()
{
    delete pixmap;
}

QRectF ballItem::boundingRect() const
{
    return QRectF(-dim / 2, -dim / 2, dim, dim);
}

void ballItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(QRect(-dim / 2, -dim / 2, dim, dim), *pixmap);
}

double ballItem::height(double t)
{
    double dt = t - t0;
    lastT = dt;
    // With h0 = 10, v0 = 0 and g = -9.8 the sample at t = 1.44 gives h = -0.16, so the ball has
    // already landed: tc is 14 / 9.8 = 1.429 s, the rebound speed at ratio 0.9 is 14 * sqrt(0.9) =
    // 13.28 m/s, and the 0.011 s left over lift the ball to 0.15 m.
    h = h0 + v0 * dt + 0.5 * g * dt * dt;
    v = v0 + g * dt;
    energy = -g * h + v * v / 2;
    if (h <= 0) {
        // The later root of this segment's height: the moment of impact.
        const double a = 0.5 * g;
        const double tc = (-v0 - std::sqrt(v0 * v0 - 4 * a * h0)) / (2 * a);
        t0 += tc;
        // energyRatio is the share of energy kept, and speed goes with the root of energy.
        const double vc = -(v0 + g * tc) * std::sqrt(energyRatio);
        v0 = vc;
        h0 = 0;
        dt = t - t0;
        h = h0 + v0 * dt + 0.5 * g * dt * dt;
        // A gravity change continues from this evaluation: its time within the new
        // segment, not within the one that ended at the impact.
        lastT = dt;
        // v and energy keep the values just before the impact for this sample.
    }
    // A rebound too short to last until this sample is below the floor again; it is reported as a
    // ball at rest.
    if (h < 0) {
        h = 0;
        v = 0;
        energy = 0;
    }
    return h;
}

void ballItem::gravityChanged(double val)
{
    // The speed reached so far must be taken with the old g, before the last line replaces it.
    // lastT counts from the start of the segment, so adding it to t0 makes the last sample the
    // start of a new one.
    v0 = v0 + g * lastT;
    h0 = h;
    t0 = t0 + lastT;
    g = -val;
}

// ---------------------------------------------------------------------------
// Pendulum
// ---------------------------------------------------------------------------

pendulumItem::pendulumItem()
    : pixmap(new QPixmap(":/sim/icons/Simulations/Pendulum.png"))
{
    calcT();
}

pendulumItem::~pendulumItem()
{
    delete pixmap;
}

QRectF pendulumItem::boundingRect() const
{
    return QRectF(-dim / 2, int(-0.1 * dim), dim, 4 * dim);
}

void pendulumItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // 1 m of length is 150 scene units.
    const double poleL = 1.5 * L;

    QLinearGradient metal(-0.08 * dim, 0, 0.08 * dim, 0);
    metal.setColorAt(0, Qt::black);
    metal.setColorAt(0.15, QColor(40, 40, 40));
    metal.setColorAt(0.5, QColor(60, 60, 60));
    metal.setColorAt(0.65, QColor(40, 40, 40));
    metal.setColorAt(1, Qt::black);
    painter->setBrush(metal);
    painter->drawRoundedRect(QRect(int(-0.08 * dim), int(-0.1 * dim), int(0.16 * dim), int((poleL + 0.5) * dim)),
                             0.05 * dim, 0.05 * dim, Qt::AbsoluteSize);

    painter->setBrush(Qt::lightGray);
    painter->drawEllipse(QRect(int(-0.04 * dim), 0, int(0.08 * dim), int(0.08 * dim)));

    painter->drawPixmap(QRect(-dim / 2, int(poleL * dim), dim, dim), *pixmap);
}

void pendulumItem::calcT()
{
    T = TWO_PI * std::sqrt(L / g);
}

void pendulumItem::calc(double t)
{
    lastT = t;
    if (g > 0) {
        // Damping is applied per call, not per elapsed time, so calc has to run once per tick.
        Phi0 = Phi0 * damp;
        const double alpha = TWO_PI * t / T + phase;
        Phi = Phi0 * std::cos(alpha);
        // The speed of a bob released at the amplitude; rounding at the turning
        // points must not take the root of a negative number.
        const double drop = g * L * (1 - std::cos(degToRad(Phi0))) - g * L * (1 - std::cos(degToRad(Phi)));
        speed = std::sqrt(std::max(0.0, 2 * drop));
        // alpha within one turn: in its first half the cosine falls, so Phi goes down and the
        // speed counts as positive.
        const double a = alpha - std::floor(alpha / TWO_PI) * 2 * PI;
        lastDirRight = a < PI;
        if (!lastDirRight)
            speed = -speed;
    } else {
        dPhi = dPhi * damp;
        speed = -L * dPhi * PI / 180;
        Phi = Phi + dPhi * SIMUL_DT;
        if (Phi > 180)
            Phi -= 360;
        if (Phi < -180)
            Phi += 360;
    }
}

void pendulumItem::recalc()
{
    if (g > 0) {
        calcT();
        // Coming out of a free rotation, in either direction: the swing starts from
        // where the bob is now.
        if (dPhi != 0) {
            // A dPhi other than 0 marks a free rotation. It must be cleared, or the next recalc
            // would cut the amplitude to the angle of that moment. With Phi0 = |Phi| the bob
            // starts at a turning point, without speed.
            dPhi = 0;
            Phi0 = std::fabs(Phi);
        }
        Phi = std::clamp(Phi, -Phi0, Phi0);
        // With no amplitude left the bob hangs still at the bottom.
        double angle = Phi0 > 0 ? std::acos(Phi / Phi0) : PI / 2;
        if (!lastDirRight)
            angle = TWO_PI - angle;
        // Shifts the phase so that the new period yields the present angle at lastT. For Phi0 =
        // 30, a falling Phi = 15, lastT = 2 and T = 6.046, angle is 1.047 and phase 1.047 - 2.078
        // = -1.031; undamped, calc(2) gives 15 again.
        phase = angle - TWO_PI * lastT / T;
    } else {
        // Keeps the speed in m/s: 1 m/s at 1.5 m becomes -38.2 degrees per second, about -1.5 per
        // tick.
        dPhi = -speed / L * RAD_TO_DEG;
    }
}

// ---------------------------------------------------------------------------
// View
// ---------------------------------------------------------------------------

myGraphicsView::myGraphicsView(QGraphicsScene* scene)
    : QGraphicsView(scene)
{
    setRenderHint(QPainter::Antialiasing);
    // Scroll bars that come and go would change the viewport while resizeEvent fits the scene, and
    // could set off further resizes.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void myGraphicsView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (scene())
        fitInView(scene()->sceneRect(), Qt::KeepAspectRatio);
}

// ---------------------------------------------------------------------------
// Scene
// ---------------------------------------------------------------------------

simulations::simulations(QWidget* parent)
    : QGraphicsScene(parent)
    , ball(new ballItem)
    , pendulum(new pendulumItem)
{
    view = new myGraphicsView(this);
    // Becomes null when a parent window deletes the view, where the plain pointer would dangle.
    viewGuard = view;
    timer = new QTimer(this);
    timer->setInterval(int(SIMUL_DT * 1000));
    connect(timer, &QTimer::timeout, this, &simulations::doTimer);
    // The timer keeps ticking during a pause, which just clears running; t stands still because
    // doTimer adds to it tick by tick.
    timer->start();
}

simulations::~simulations()
{
    timer->stop();
    // The items outlive their turns in the scene: take the shown one back before the
    // scene deletes what it holds.
    if (currentItem)
        removeItem(currentItem);
    delete ball;
    delete pendulum;
    if (viewGuard && !viewGuard->parentWidget()) {
        viewGuard->setScene(nullptr);
        delete viewGuard;
    }
}

void simulations::setSimulBackground(int sim)
{
    QLinearGradient sky(0, 0, 0, 7.5 * SCALE);
    if (sim == SIMUL_FREEFALL) {
        sky.setColorAt(0, QColor(96, 187, 255));
        sky.setColorAt(0.749, QColor(251, 253, 255));
        sky.setColorAt(0.75, QColor(0, 116, 29));
        sky.setColorAt(1, QColor(25, 250, 26));
    } else if (sim == SIMUL_PENDULUM) {
        sky.setColorAt(0, QColor(96, 187, 255));
        sky.setColorAt(1, QColor(251, 253, 255));
    } else {
        return;
    }
    simType = sim;
    setBackgroundBrush(sky);
}

void simulations::setSimulScene()
{
    running = false;
    if (currentItem) {
        removeItem(currentItem);
        currentItem = nullptr;
    }
    if (simType == SIMUL_FREEFALL) {
        ball->setPos(0, 120);
        addItem(ball);
        currentItem = ball;
        setSceneRect(-100, 0, 200, 750);
    } else if (simType == SIMUL_PENDULUM) {
        pendulum->setPos(0, 300);
        pendulum->Phi0 = 30;
        pendulum->Phi = 30;
        pendulum->dPhi = 0;
        pendulum->speed = 0;
        pendulum->setRotation(30);
        addItem(pendulum);
        currentItem = pendulum;
        setSceneRect(-300, 0, 600, 800);
    }
}

void simulations::fitView()
{
    view->fitInView(FIT_RECT, Qt::KeepAspectRatio);
}

bool simulations::setupSimulation(bool newGraph)
{
    sensors.clear();
    t = 0;
    if (simType == SIMUL_FREEFALL) {
        ball->t0 = 0;
        ball->h0 = 10;
        // A gravity change before the first tick starts from the top, not from
        // where the previous run left the ball.
        ball->h = 10;
        ball->lastT = 0;
        // The ids stand in the order in which doTimer appends its values, here height, speed and
        // energy; both lists must change together.
        sensors << 200 << 201 << 202;
    } else if (simType == SIMUL_PENDULUM) {
        sensors << 203 << 201;
        pendulum->phase = 0;
        pendulum->calcT();
    }
    // Cleared before the signal: a directly connected receiver calls refuseRun inside the emit,
    // and the result is read right after.
    runRefused = false;
    if (newGraph)
        emit firstSimData(sensors);
    return !runRefused;
}

void simulations::doGravityChanged(double val)
{
    if (simType == SIMUL_FREEFALL) {
        ball->gravityChanged(val);
    } else if (simType == SIMUL_PENDULUM) {
        pendulum->g = val;
        pendulum->recalc();
    }
}

void simulations::doEnergyRatioChanged(double val)
{
    ball->energyRatio = val;
}

void simulations::doPendulumLengthChanged()
{
    update(pendulum->mapRectToScene(pendulum->boundingRect()));
    pendulum->update();
    pendulum->recalc();
}

void simulations::doTimer()
{
    if (!running)
        return;
    values.clear();
    if (simType == SIMUL_FREEFALL) {
        const double h = ball->height(t);
        // One metre is 50 scene units: height 10 lies at y = 120, the floor at 620.
        ball->setPos(0, 1.2 * SCALE + (10 - h) * 0.5 * SCALE);
        values << h << ball->v << ball->energy;
    } else if (simType == SIMUL_PENDULUM) {
        pendulum->calc(t);
        pendulum->setRotation(pendulum->Phi);
        values << pendulum->Phi << pendulum->speed;
    }
    // Sent before t advances, so the first sample carries time 0.
    emit newSimData(float(t), values);
    t += SIMUL_DT;
}
