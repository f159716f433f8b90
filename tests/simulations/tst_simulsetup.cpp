// The simulation control panel driven through its own controls, on a real scene
// and a simulation splitter laid out as the main window lays it out.

#include "simulationpane.h"
#include "testsupport.h"
#include "ui_simulsetup.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The panel in its pane, with what the scene announces and sends.
struct Pane : SimulationPane
{
    QSignalSpy announced{&scene, &simulations::firstSimData};
    QSignalSpy samples{&scene, &simulations::newSimData};

    Pane()
        : SimulationPane(QSize(600, 900))
    {
    }
    Ui::simulSetup* ui() const { return panel->ui; }
    // Ticks as the scene's timer would, without waiting for it.
    void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            scene.doTimer();
    }
    QVector<double> lastSample() const { return samples.last().at(1).value<QVector<double>>(); }
    bool showsPause(QPushButton* b) const
    {
        return b->icon().cacheKey() != QIcon().cacheKey() &&
               b->icon().pixmap(32).toImage() ==
                   panel->style()->standardIcon(QStyle::SP_MediaPause).pixmap(32).toImage();
    }
};

} // namespace

class TestSimulSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDir::setCurrent(TestSupport::sourceDir())); }
    void controlsShowTheirValues();
    void startPauseResumeAndRestart();
    void initialSpeedTakesEffectAtTheNextRun();
    void energyLossAtTheExtremes_data();
    void energyLossAtTheExtremes();
    void gravityChoiceDuringAFall();
    void pendulumWithoutGravityAndBack();
    void lengthChangeDuringASwing();
    void refusedRunDoesNotStart();
    void switchingBetweenSimulations();
    void destroyViewsRemovesTheWebViews();
};

void TestSimulSetup::controlsShowTheirValues()
{
    Pane p;
    QCOMPARE(p.panel->currentIndex(), 0);
    QCOMPARE(p.ui()->FFV0lineEdit->text(), QString("0"));
    QCOMPARE(p.ui()->FFEnergyLineEdit->text(), QString("0.10"));
    QCOMPARE(p.ui()->PNDLenghLineEdit->text(), QString("1.5"));
    QCOMPARE(p.ui()->PNDMassLineEdit->text(), QString("1.0"));
    QCOMPARE(p.ui()->PNDDampLineEdit->text(), QString("0.10"));
    QVERIFY(p.ui()->FFEarthLabel->isVisibleTo(p.panel));
    QVERIFY(!p.ui()->FFMoonLabel->isVisibleTo(p.panel));
    QCOMPARE(p.scene.pendulum->L, 1.5f);

    p.ui()->PNDDampSlider->setValue(100);
    QCOMPARE(p.ui()->PNDDampLineEdit->text(), QString("1.00"));
    QVERIFY(std::fabs(p.scene.pendulum->damp - std::pow(1 - 0.999, 0.02)) < 1e-6);
    p.ui()->PNDLengthSlider->setValue(7);
    QCOMPARE(p.ui()->PNDLenghLineEdit->text(), QString("0.7"));
    QVERIFY(std::fabs(p.scene.pendulum->L - 0.7) < 1e-6);
    p.ui()->FFJupiterRadioButton->setChecked(true);
    QVERIFY(p.ui()->FFJupiterLabel->isVisibleTo(p.panel));
    QVERIFY(!p.ui()->FFEarthLabel->isVisibleTo(p.panel));
    QCOMPARE(p.panel->FFGravity, 24.79f);
}

void TestSimulSetup::startPauseResumeAndRestart()
{
    Pane p;
    QVERIFY(!p.showsPause(p.ui()->FFStartButton));
    p.ui()->FFStartButton->click();
    QCOMPARE(p.announced.size(), 1);
    QCOMPARE(p.announced.at(0).at(0).value<QVector<int>>(), (QVector<int>{200, 201, 202}));
    QVERIFY(p.scene.running);
    QVERIFY(p.showsPause(p.ui()->FFStartButton));
    p.tick(3);

    p.ui()->FFStartButton->click(); // pause: no samples, time stands
    QVERIFY(!p.scene.running);
    QVERIFY(p.showsPause(p.ui()->FFStartButton));
    p.tick(5);
    QCOMPARE(p.samples.size(), 3);
    p.ui()->FFStartButton->click(); // resume without a new announcement
    p.tick(1);
    QCOMPARE(p.announced.size(), 1);
    QCOMPARE(p.samples.last().at(0).toFloat(), 0.12f);

    p.ui()->FFrestartButton->click();
    QVERIFY(!p.scene.running);
    QVERIFY(!p.showsPause(p.ui()->FFStartButton));
    QCOMPARE(p.scene.ball->pos(), QPointF(0, 120));
    QCOMPARE(p.announced.size(), 1);
    p.ui()->FFStartButton->click(); // a new run with a new announcement
    QCOMPARE(p.announced.size(), 2);
    p.tick(1);
    QCOMPARE(p.samples.last().at(0).toFloat(), 0.0f);
    // The panel keeps its parameters in single precision: 9.8 m/s² is 9.80000019.
    const QVector<double> first = p.lastSample();
    QCOMPARE(first.size(), 3);
    QCOMPARE(first[0], 10.0);
    QCOMPARE(first[1], 0.0);
    QVERIFY(std::fabs(first[2] - 98) < 1e-4);
}

void TestSimulSetup::initialSpeedTakesEffectAtTheNextRun()
{
    Pane p;
    p.ui()->FFStartButton->click();
    p.tick(2);
    p.ui()->FFV0lSlider->setValue(5);
    QCOMPARE(p.ui()->FFV0lineEdit->text(), QString("5"));
    p.tick(1);
    // t 0.08 from rest: 10 - 9.8 * 0.08² / 2
    QVERIFY(std::fabs(p.lastSample()[0] - (10 - 4.9 * 0.0064)) < 1e-6);
    p.ui()->FFrestartButton->click();
    p.ui()->FFStartButton->click();
    p.tick(2);
    QVERIFY(std::fabs(p.lastSample()[0] - (10 + 5 * 0.04 - 4.9 * 0.0016)) < 1e-6);
    QVERIFY(std::fabs(p.lastSample()[1] - (5 - 9.8 * 0.04)) < 1e-6);
}

void TestSimulSetup::energyLossAtTheExtremes_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<double>("energyAfterBounce");
    QTest::newRow("100: nothing kept, the ball lies still") << 100 << 0.0;
    QTest::newRow("0: bounces back with all of its energy") << 0 << 98.0;
}

void TestSimulSetup::energyLossAtTheExtremes()
{
    QFETCH(int, slider);
    QFETCH(double, energyAfterBounce);
    Pane p;
    p.ui()->FFStartButton->click();
    p.tick(10);
    p.ui()->FFEnergySlider->setValue(slider); // from the next bounce on
    p.tick(30); // the bounce is at t 1.44
    QVERIFY2(std::fabs(p.lastSample()[2] - energyAfterBounce) < 1e-4,
             qPrintable(QString("energy %1").arg(p.lastSample()[2])));
}

// The Moon chosen on the panel right after a bounce: the ball goes on rising from
// where it is, now under the Moon's gravity.
void TestSimulSetup::gravityChoiceDuringAFall()
{
    Pane p;
    p.ui()->FFStartButton->click();
    p.tick(37); // the last one (t 1.44) bounced
    const double h = p.lastSample()[0];
    p.ui()->FFMoonRadioButton->setChecked(true);
    QCOMPARE(p.scene.ball->g, -1.62f * 1.0);
    p.tick(1);
    const double up = 12.7776 + 9.8 * 0.04; // speed at the bounce sample, from the worked example
    QVERIFY2(std::fabs(p.lastSample()[0] - (h + up * 0.04 - 0.81 * 0.0016)) < 1e-3,
             qPrintable(QString("height %1 after %2").arg(p.lastSample()[0]).arg(h)));
}

void TestSimulSetup::pendulumWithoutGravityAndBack()
{
    Pane p;
    p.panel->setCurrentSimul(1);
    QCOMPARE(p.panel->currentIndex(), 1);
    QCOMPARE(p.scene.pendulum->rotation(), 30.0);
    p.ui()->PNDstartButton->click();
    QCOMPARE(p.announced.last().at(0).value<QVector<int>>(), (QVector<int>{203, 201}));
    p.tick(20);
    const double speed = p.lastSample()[1];
    QVERIFY(speed > 0);
    p.ui()->PNDNoneRadioButton->click();
    QCOMPARE(p.scene.pendulum->g, 0.0);
    p.tick(40);
    // turning freely the other way: the bob keeps (damped) its speed along the path
    QVERIFY(p.scene.pendulum->dPhi < 0);
    QVERIFY(p.lastSample()[1] > 0 && p.lastSample()[1] < speed);
    const double angle = p.lastSample()[0];
    p.ui()->PNDEarthRadioButton->setChecked(true);
    QCOMPARE(p.scene.pendulum->Phi0, std::fabs(angle));
    p.tick(1);
    QVERIFY2(std::fabs(p.lastSample()[0] - angle) < 10,
             qPrintable(QString("angle %1 after %2").arg(p.lastSample()[0]).arg(angle)));
}

void TestSimulSetup::lengthChangeDuringASwing()
{
    Pane p;
    p.panel->setCurrentSimul(1);
    p.ui()->PNDDampSlider->setValue(0);
    p.ui()->PNDstartButton->click();
    p.tick(20);
    const double angle = p.lastSample()[0];
    QVERIFY(angle < 0);
    p.ui()->PNDLengthSlider->setValue(8);
    QVERIFY(std::fabs(p.scene.pendulum->T - 6.28318 * std::sqrt(0.8 / 9.8)) < 1e-5);
    QCOMPARE(p.scene.pendulum->Phi, angle);
    p.tick(1);
    QVERIFY(std::fabs(p.lastSample()[0] - angle) < 15);
}

// The window may keep unsaved data by refusing the run when it is announced.
void TestSimulSetup::refusedRunDoesNotStart()
{
    Pane p;
    bool refuse = true;
    connect(&p.scene, &simulations::firstSimData, &p.scene, [&] {
        if (refuse)
            p.scene.refuseRun();
    });
    p.ui()->FFStartButton->click();
    QVERIFY(!p.scene.running);
    QVERIFY(!p.panel->running());
    QVERIFY(!p.showsPause(p.ui()->FFStartButton));
    p.tick(3);
    QCOMPARE(p.samples.size(), 0);
    refuse = false;
    p.ui()->FFStartButton->click();
    QVERIFY(p.scene.running);
}

void TestSimulSetup::switchingBetweenSimulations()
{
    Pane p;
    p.panel->setCurrentSimul(1);
    QVERIFY(p.graph.isVisible());
    // Panel about 210 high (never below its own minimum), the scene's view takes the
    // rest but a 20-pixel spacer, the web views nothing.
    const QList<int> graphic = p.vLayout.sizes();
    QCOMPARE(graphic.size(), 8);
    QVERIFY(graphic.at(0) >= 210 && graphic.at(0) < 260);
    QVERIFY(graphic.at(1) > 550);
    for (int i = 2; i < 7; ++i)
        QCOMPARE(graphic.at(i), 0);
    QVERIFY(graphic.at(7) > 0 && graphic.at(7) <= 20);
    QCOMPARE(p.scene.currentSimType(), SIMUL_PENDULUM);
    p.ui()->PNDstartButton->click();
    p.tick(2);

    // A web simulation leaves the run going; its page is made once.
    p.panel->setCurrentSimul(4);
    QVERIFY(!p.graph.isVisible());
    const QList<int> web = p.vLayout.sizes();
    for (int i = 0; i < 8; ++i)
        QCOMPARE(web.at(i) > 0, i == 4);
    auto* view = qobject_cast<simWebView*>(p.vLayout.widget(4));
    QVERIFY(view->isPageCreated);
    QWebEnginePage* page = view->page();
    for (int i : {2, 3, 5, 6})
        QVERIFY(!qobject_cast<simWebView*>(p.vLayout.widget(i))->isPageCreated);
    p.tick(2);
    QCOMPARE(p.samples.size(), 4);
    p.panel->setCurrentSimul(3);
    p.panel->setCurrentSimul(4);
    QCOMPARE(view->page(), page);

    // Back to a computed simulation: the run ends, the ball is back at the top.
    p.panel->setCurrentSimul(0);
    QVERIFY(p.graph.isVisible());
    QVERIFY(!p.scene.running);
    QCOMPARE(p.scene.itemInScene(), static_cast<QGraphicsItem*>(p.scene.ball));
    QCOMPARE(p.panel->currentIndex(), 0);
    p.ui()->FFStartButton->click();
    QCOMPARE(p.announced.size(), 2);
}

void TestSimulSetup::destroyViewsRemovesTheWebViews()
{
    Pane p;
    p.panel->setCurrentSimul(2);
    QPointer<QWebEnginePage> page = qobject_cast<simWebView*>(p.vLayout.widget(2))->page();
    QPointer<QWidget> spacer = p.vLayout.widget(7);
    p.panel->destroyViews();
    QVERIFY(page.isNull());
    QCOMPARE(p.vLayout.count(), 3);
    QCOMPARE(p.vLayout.widget(0), static_cast<QWidget*>(p.panel));
    QCOMPARE(p.vLayout.widget(1), static_cast<QWidget*>(p.scene.view));
    QCOMPARE(p.vLayout.widget(2), spacer.data());
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestSimulSetup t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_simulsetup.moc"
