// The free fall and the pendulum stepped tick by tick against reference values that
// Python computes from the physics (tests/simulations/simphysics.py).

#include "simulations.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

using Samples = QVector<QVector<double>>;

// Reference samples [t, value...] for a case written as JSON.
Samples reference(const QJsonObject& c)
{
    // The script's text is read here and handed to runPython() as the program, with the case as
    // its one argument. Each failure gives an empty result, so callers must check for that before
    // they compare.
    QFile f(TestSupport::sourceDir() + "/tests/simulations/simphysics.py");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray out, err;
    const QString arg = QString::fromUtf8(QJsonDocument(c).toJson(QJsonDocument::Compact));
    if (TestSupport::runPython(QString::fromUtf8(f.readAll()), {arg}, &out, &err) != 0) {
        qWarning().noquote() << err;
        return {};
    }
    Samples s;
    // Output that is not a JSON array gives no rows, and so the same empty result as a failed run.
    for (const QJsonValue& row : QJsonDocument::fromJson(out).array()) {
        QVector<double> r;
        for (const QJsonValue& x : row.toArray())
            r << x.toDouble();
        s << r;
    }
    return s;
}

// Allows 0.1 % of the expected value, with a floor for values near zero, where a relative limit
// would shrink to nothing. For 98 the limit is 0.098; for 0 it is 1e-6.
bool close(double got, double want)
{
    return std::fabs(got - want) <= 1e-3 * std::max(std::fabs(want), 1e-3);
}

// Runs the scene tick by tick; before tick n, events[n] runs (a gravity change).
Samples step(simulations& scene, int ticks, const QMap<int, std::function<void()>>& events)
{
    // Connected before the first tick, so sample n belongs to tick n and the start state is sample
    // 0.
    QSignalSpy data(&scene, &simulations::newSimData);
    scene.running = true;
    for (int n = 0; n < ticks; ++n) {
        // The check is needed: a lookup of a missing tick would give an empty std::function, and
        // calling that throws.
        if (events.contains(n))
            events[n]();
        // The tick is called directly, so a run takes no real time and does not depend on a
        // timer's accuracy.
        scene.doTimer();
    }
    Samples s;
    for (const QList<QVariant>& sig : data) {
        // The time arrives as a float and is widened to double; the values are appended behind it,
        // which gives the same [t, value...] layout as reference().
        QVector<double> r{double(sig.at(0).toFloat())};
        r += sig.at(1).value<QVector<double>>();
        s << r;
    }
    return s;
}

void compareSamples(const Samples& got, const Samples& want, const QStringList& names)
{
    QCOMPARE(got.size(), want.size());
    for (int n = 0; n < got.size(); ++n) {
        // The time gets an absolute limit of its own, because it passed through a float.
        QVERIFY2(std::fabs(got[n][0] - want[n][0]) < 1e-4, qPrintable(QString("time of tick %1").arg(n)));
        QCOMPARE(got[n].size(), want[n].size());
        // Column 0 is the time, so the values begin at 1 and names is read one lower: k = 2 is
        // names[1], "speed" in a free fall.
        for (int k = 1; k < got[n].size(); ++k)
            QVERIFY2(close(got[n][k], want[n][k]), qPrintable(QString("tick %1 (t %2): %3 %4, expected %5")
                                                                  .arg(n).arg(want[n][0]).arg(names.at(k - 1))
                                                                  .arg(got[n][k], 0, 'g', 10).arg(want[n][k], 0, 'g', 10)));
    }
}

} // namespace

class TestSimulations : public QObject
{
    Q_OBJECT

private slots:
    void freeFall_data();
    void freeFall();
    void freeFallMatchesWorkedExample();
    void gravityChangeAfterBounceIsContinuous();
    void pendulum_data();
    void pendulum();
    void pendulumPeriod();
    void runAnnouncesSensorsAndPausedRunKeepsItsTime();
};

void TestSimulations::freeFall_data()
{
    QTest::addColumn<double>("gravity");
    QTest::addColumn<double>("v0");
    QTest::addColumn<double>("ratio");
    // The tick before which gravity changes; -1 means that it stays the same, and newGravity is
    // then not used.
    QTest::addColumn<int>("gravityTick");
    QTest::addColumn<double>("newGravity");

    QTest::newRow("from rest on Earth, 10 % lost per bounce") << 9.8 << 0.0 << 0.9 << -1 << 0.0;
    QTest::newRow("all energy lost: the ball stays on the ground") << 9.8 << 0.0 << 0.0 << -1 << 0.0;
    QTest::newRow("thrown up on the Moon, no loss") << 1.62 << 8.0 << 1.0 << -1 << 0.0;
    QTest::newRow("thrown down on Jupiter, 30 % lost") << 24.79 << -5.0 << 0.7 << -1 << 0.0;
    QTest::newRow("Earth to Jupiter in mid-flight") << 9.8 << 3.0 << 0.9 << 12 << 24.79;
    // The fall from rest bounces at tick 36, as the worked example below shows, so tick 37 is the
    // first one after it.
    QTest::newRow("Earth to Moon just after a bounce") << 9.8 << 0.0 << 0.9 << 37 << 1.62;
}

void TestSimulations::freeFall()
{
    QFETCH(double, gravity);
    QFETCH(double, v0);
    QFETCH(double, ratio);
    QFETCH(int, gravityTick);
    QFETCH(double, newGravity);
    const int ticks = 250;

    QJsonObject c{{"kind", "freefall"}, {"gravity", gravity}, {"v0", v0}, {"ratio", ratio}, {"ticks", ticks}};
    // JSON object keys are texts, so the tick number is written as one.
    if (gravityTick >= 0)
        c["gravity_at"] = QJsonObject{{QString::number(gravityTick), newGravity}};
    const Samples want = reference(c);
    QVERIFY(!want.isEmpty());

    simulations scene;
    scene.setSimulBackground(SIMUL_FREEFALL);
    scene.setSimulScene();
    // The ball's g carries a sign, with down negative, while the table and doGravityChanged() use
    // the positive amount.
    scene.ball->g = -gravity;
    scene.ball->v0 = v0;
    scene.ball->energyRatio = ratio;
    // The start values are set before this call, which prepares the run from them.
    QVERIFY(scene.setupSimulation(false));
    QMap<int, std::function<void()>> events;
    if (gravityTick >= 0)
        events[gravityTick] = [&] { scene.doGravityChanged(newGravity); };
    // QtTest's checks leave only the function they stand in. Without the macro a failed
    // compareSamples() would let this test run on.
    STOP_IF_FAILED(compareSamples(step(scene, ticks, events), want, {"height", "speed", "energy"}));
}

// The worked example: the bounce sample and the one after it.
void TestSimulations::freeFallMatchesWorkedExample()
{
    simulations scene;
    scene.setSimulScene();
    scene.ball->g = -9.8;
    scene.ball->v0 = 0;
    scene.ball->energyRatio = 0.9;
    scene.setupSimulation(false);
    // 38 ticks are numbers 0 to 37, which ends one sample after the bounce.
    const Samples s = step(scene, 38, {});
    // The ball starts at height 10 at rest, and the energy is 9.8 * 10 = 98.
    QCOMPARE(s[0], (QVector<double>{0, 10, 0, 98}));
    // Tick 36 is t = 1.44 s, where unbroken fall would give 10 - 4.9 * 1.44² = -0.16, below the
    // ground. The sample already has the height after the bounce, 0.1511, but still the speed of
    // the fall, -9.8 * 1.44 = -14.112, and the full energy of 98. The loss shows from tick 37: 0.9
    // * 98 = 88.2.
    QVERIFY(std::fabs(s[36][1] - 0.1511) < 1e-4);
    QVERIFY(std::fabs(s[36][2] + 14.112) < 1e-9);
    QVERIFY(std::fabs(s[36][3] - 98) < 1e-9);
    QVERIFY(std::fabs(s[37][1] - 0.6701) < 1e-4);
    QVERIFY(std::fabs(s[37][2] - 12.7776) < 1e-4);
    QVERIFY(std::fabs(s[37][3] - 88.2) < 1e-9);
}

// Right after the bounce sample the ball is low and rising; a new gravity must take
// it on from there, not from a point of the flight before the impact.
void TestSimulations::gravityChangeAfterBounceIsContinuous()
{
    simulations scene;
    scene.setSimulScene();
    scene.ball->g = -9.8;
    scene.ball->v0 = 0;
    scene.ball->energyRatio = 0.9;
    scene.setupSimulation(false);
    // The event runs before tick 37, so sample 36 is the last one under the old gravity.
    const Samples s = step(scene, 41, {{37, [&] { scene.doGravityChanged(24.79); }}});
    // Tick 36 bounced; tick 37 runs under the new gravity.
    const double before = s[36][1];
    // The upward speed at the bounce sample, 0.04 s before the worked example's 12.7776 m/s.
    const double rising = 12.7776 + 9.8 * 0.04;
    // The speed in sample 36 is still the falling one, so the upward speed is worked back from
    // tick 37: 12.7776 + 0.392 = 13.1696. For n = 37 the expected height is 0.1511 + 0.5268 -
    // 0.0198 = 0.658. The ball is still rising at tick 40, so no second bounce disturbs the
    // formula.
    for (int n = 37; n < 41; ++n) {
        const double d = (n - 36) * 0.04;
        const double expected = before + rising * d - 24.79 * d * d / 2;
        QVERIFY2(std::fabs(s[n][1] - expected) < 0.01,
                 qPrintable(QString("tick %1: height %2, expected %3").arg(n).arg(s[n][1]).arg(expected)));
    }
}

void TestSimulations::pendulum_data()
{
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("gravity");
    QTest::addColumn<double>("damp");
    QTest::addColumn<double>("amplitude");
    // Maps a tick, written as text, to the gravity or length that takes effect before it. The same
    // object goes to the Python script and to the scene, so both change at the same tick.
    QTest::addColumn<QJsonObject>("events");

    const QJsonObject none;
    QTest::newRow("small swing on Earth, damped") << 1.5 << 9.8 << 0.1 << 30.0 << none;
    QTest::newRow("large swing on Jupiter, undamped") << 2.0 << 24.79 << 0.0 << 150.0 << none;
    QTest::newRow("no gravity from the start: stays at 30 degrees") << 1.5 << 0.0 << 0.1 << 30.0 << none;
    QTest::newRow("gravity off, then on while turning backwards")
        << 1.5 << 9.8 << 0.1 << 30.0 << QJsonObject{{"20", QJsonObject{{"gravity", 0}}}, {"60", QJsonObject{{"gravity", 9.8}}}};
    QTest::newRow("gravity off, then on while turning forwards")
        << 1.5 << 9.8 << 0.1 << 30.0 << QJsonObject{{"40", QJsonObject{{"gravity", 0}}}, {"70", QJsonObject{{"gravity", 1.62}}}};
    QTest::newRow("free rotation wraps past 180 degrees")
        << 1.0 << 24.79 << 0.0 << 170.0 << QJsonObject{{"10", QJsonObject{{"gravity", 0}}}};
    QTest::newRow("shorter on the negative side keeps the angle")
        << 1.5 << 9.8 << 0.0 << 30.0 << QJsonObject{{"20", QJsonObject{{"length", 0.8}}}};
}

void TestSimulations::pendulum()
{
    QFETCH(double, length);
    QFETCH(double, gravity);
    QFETCH(double, damp);
    QFETCH(double, amplitude);
    QFETCH(QJsonObject, events);
    const int ticks = 200;

    const Samples want = reference(QJsonObject{{"kind", "pendulum"}, {"length", length}, {"gravity", gravity},
                                               {"damp", damp}, {"amplitude", amplitude}, {"ticks", ticks},
                                               {"events", events}});
    QVERIFY(!want.isEmpty());

    simulations scene;
    scene.setSimulBackground(SIMUL_PENDULUM);
    scene.setSimulScene();
    pendulumItem* p = scene.pendulum;
    // Both the amplitude and the current angle are set, so the swing starts at its turning point.
    p->Phi0 = p->Phi = amplitude;
    p->g = gravity;
    p->L = length;
    // Turns the table's loss into the factor the item expects: 0.1 gives 0.9^0.02 = 0.9979, and 0
    // gives exactly 1, no damping.
    p->damp = std::pow(1 - damp, 0.02);
    QVERIFY(scene.setupSimulation(false));
    QMap<int, std::function<void()>> actions;
    for (auto it = events.begin(); it != events.end(); ++it) {
        const QJsonObject ev = it.value().toObject();
        // ev is captured by value because it belongs to this pass of the loop, while the action
        // runs later, inside step().
        actions[it.key().toInt()] = [&scene, ev] {
            if (ev.contains("length")) {
                // Setting L alone is not enough; doPendulumLengthChanged() has to follow so that
                // the running swing takes up the new length.
                scene.pendulum->L = ev["length"].toDouble();
                scene.doPendulumLengthChanged();
            }
            if (ev.contains("gravity"))
                scene.doGravityChanged(ev["gravity"].toDouble());
        };
    }
    const Samples got = step(scene, ticks, actions);
    STOP_IF_FAILED(compareSamples(got, want, {"angle", "speed"}));
    // The angle drawn on the scene must be the one last sent as data.
    QCOMPARE(scene.pendulum->rotation(), got.last()[1]);

    // Whatever changes, the bob moves on from where it is: no step larger than the
    // fastest swing of these cases covers in one tick (34 degrees).
    for (int n = 1; n < got.size(); ++n) {
        double step = std::fabs(got[n][1] - got[n - 1][1]);
        // Takes the shorter way round the circle: from 179 to -179 degrees the plain difference is
        // 358, but the bob moved by 2.
        step = std::min(step, 360 - step);
        QVERIFY2(step < 40, qPrintable(QString("angle jumps by %1 degrees at tick %2").arg(step).arg(n)));
    }
}

// Zero crossings of an undamped swing come half a period apart, T = 2 pi sqrt(L/g).
void TestSimulations::pendulumPeriod()
{
    simulations scene;
    scene.setSimulBackground(SIMUL_PENDULUM);
    scene.setSimulScene();
    scene.pendulum->g = 9.8;
    scene.pendulum->L = 1.0;
    scene.pendulum->damp = 1;
    scene.setupSimulation(false);
    QByteArray out;
    QCOMPARE(TestSupport::runPython("import numpy as np; print(repr(2 * np.pi * np.sqrt(1.0 / 9.8)))", {}, &out), 0);
    const double T = out.trimmed().toDouble();
    QVERIFY(close(scene.pendulum->T, T));

    const Samples s = step(scene, 400, {});
    QVector<double> crossings;
    for (int n = 1; n < s.size(); ++n) {
        if ((s[n - 1][1] > 0) != (s[n][1] > 0)) {
            // Places the crossing between two samples by a straight line. From 3 to -1 degrees f
            // is 0.75, so it lies 0.03 s after the earlier sample.
            const double f = s[n - 1][1] / (s[n - 1][1] - s[n][1]);
            crossings << s[n - 1][0] + f * 0.04;
        }
    }
    // 400 ticks cover about 16 s, and half a period is about 1 s, so some fifteen crossings are
    // expected. The check also keeps the division below away from zero.
    QVERIFY(crossings.size() > 10);
    // The crossings enclose one interval fewer than their number, each half a period long, hence
    // the factor 2. Averaging over the whole run evens out the error of single crossings.
    const double measured = 2 * (crossings.last() - crossings.first()) / (crossings.size() - 1);
    QVERIFY2(close(measured, T), qPrintable(QString("period %1, expected %2").arg(measured).arg(T)));
}

void TestSimulations::runAnnouncesSensorsAndPausedRunKeepsItsTime()
{
    simulations scene;
    QSignalSpy first(&scene, &simulations::firstSimData);
    QSignalSpy data(&scene, &simulations::newSimData);
    scene.setSimulBackground(SIMUL_PENDULUM);
    scene.setSimulScene();
    scene.setupSimulation(true);
    QCOMPARE(first.size(), 1);
    // One entry for each value of a sample: two for the pendulum here, three for the free fall at
    // the end.
    QCOMPARE(first.at(0).at(0).value<QVector<int>>(), (QVector<int>{203, 201}));

    scene.doTimer(); // idle: nothing
    QCOMPARE(data.size(), 0);
    scene.running = true;
    scene.doTimer();
    scene.doTimer();
    scene.running = false;
    scene.doTimer();
    scene.running = true;
    scene.doTimer();
    QCOMPARE(data.size(), 3);
    // The third sample is at 2 * 0.04 = 0.08 s. Had the paused tick counted, it would be at 0.12
    // s.
    QCOMPARE(data.at(2).at(0).toFloat(), 0.08f);

    scene.setSimulBackground(SIMUL_FREEFALL);
    scene.setSimulScene();
    // Setting up another scene stops the run, so a new one has to be started explicitly.
    QVERIFY(!scene.running);
    QCOMPARE(scene.itemInScene(), static_cast<QGraphicsItem*>(scene.ball));
    QCOMPARE(scene.ball->scene(), &scene);
    // The pendulum is taken out of the scene but not deleted; the pointer stays usable.
    QCOMPARE(scene.pendulum->scene(), nullptr);
    scene.setupSimulation(true);
    QCOMPARE(first.at(1).at(0).value<QVector<int>>(), (QVector<int>{200, 201, 202}));
}

QTEST_MAIN(TestSimulations)
#include "tst_simulations.moc"
