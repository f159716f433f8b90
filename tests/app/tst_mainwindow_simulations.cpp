// The simulations inside the main window, offscreen: a run fills slot 0's
// experiment at the right times, unsaved data is offered for saving before a run
// replaces it, "None" ends the run, and the exit takes the web views down.

#include "common.h"
#include "expdata.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "sensor.h"
#include "settingskeys.h"
#include "simulations.h"
#include "simulsetup.h"
#include "simwebview.h"
#include "testsupport.h"
#include "ui_simulsetup.h"
#include "windowtest.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

struct Window
{
    std::unique_ptr<MainWindow> w;
    QVector<int> exits;

    Window()
    {
        auto s = ZantiSettings::openStore();
        s->clear();
        ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, 1);
        ZantiSettings::write(*s, ZANTI_SIMULATIONS, true);
        s->sync();
        MainWindow::setProcessExit([this](int code) { exits << code; });
        w = std::make_unique<MainWindow>();
    }
    ~Window()
    {
        w.reset();
        MainWindow::setProcessExit(nullptr);
    }
    MainWindow* operator->() const { return w.get(); }
    void choose(int entry) { w->simMenu->actions().at(entry)->trigger(); }
    void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            w->simScene->doTimer();
    }
};

// Answers the next question box with `button` and records its title.
void answerNextQuestion(QMessageBox::StandardButton button, QString* title)
{
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        *title = box->windowTitle();
        box->button(button)->click();
    });
}

} // namespace

class TestMainWindowSimulations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        WindowTest::quietEnglish();
        QVERIFY(QDir::setCurrent(TestSupport::sourceDir()));
    }
    void runFillsSlotZeroAtTheRightTimes();
    void unsavedDataIsOfferedBeforeARun_data();
    void unsavedDataIsOfferedBeforeARun();
    void noneEndsTheRun();
    void webSimulationAndExit();
};

void TestMainWindowSimulations::runFillsSlotZeroAtTheRightTimes()
{
    Window w;
    QVERIFY(w->simSetup);
    QCOMPARE(w->simScene->objectName(), QString("simulations scene"));
    w.choose(3); // Pendulum
    QCOMPARE(w->simSetup->currentIndex(), 1);
    w->simSetup->ui->PNDstartButton->click();
    w.tick(26);
    ExpData* d = w->data;
    QCOMPARE(d->getNSens(), 2);
    QCOMPARE(d->getSens(0)->ID, 203);
    QCOMPARE(d->getSens(1)->ID, 201);
    QCOMPARE(d->dt, 0.04);
    QCOMPARE(d->getXSize(), 26);
    for (int n = 0; n < 26; ++n)
        QVERIFY2(std::fabs(d->getXAt(n) - 0.04 * n) < 1e-6, qPrintable(QString("time of sample %1").arg(n)));
    // 30 degrees, damped once by the panel's 10 % a second
    QVERIFY(std::fabs(d->getYNoConvAt(0, 0) - 30 * std::pow(0.9, 0.02)) < 1e-5);
    QCOMPARE(d->getYNoConvAt(0, 25), w->simScene->pendulum->Phi);
    QCOMPARE(d->getYNoConvAt(1, 25), w->simScene->pendulum->speed);

    // Free fall next: a new experiment of its own three sensors.
    w.choose(2);
    QString title;
    answerNextQuestion(QMessageBox::No, &title);
    w->simSetup->ui->FFStartButton->click();
    QCOMPARE(title, QString("Changes not saved"));
    w.tick(3);
    QCOMPARE(d->getNSens(), 3);
    QCOMPARE(d->getXSize(), 3);
    QCOMPARE(d->getYNoConvAt(0, 0), 10.0);
    QCOMPARE(d->getXAt(2), double(0.08f));
}

void TestMainWindowSimulations::unsavedDataIsOfferedBeforeARun_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("runs");
    QTest::newRow("cancel keeps the experiment and starts nothing") << int(QMessageBox::Cancel) << false;
    QTest::newRow("no replaces the experiment") << int(QMessageBox::No) << true;
}

void TestMainWindowSimulations::unsavedDataIsOfferedBeforeARun()
{
    QFETCH(int, answer);
    QFETCH(bool, runs);
    Window w;
    w.choose(2);
    w->simSetup->ui->FFStartButton->click();
    w.tick(5);
    QVERIFY(w->data->isNeedSave());
    w->simSetup->ui->FFrestartButton->click();

    QString title;
    answerNextQuestion(QMessageBox::StandardButton(answer), &title);
    w->simSetup->ui->FFStartButton->click();
    QCOMPARE(title, QString("Changes not saved"));
    QCOMPARE(w->simScene->running, runs);
    QCOMPARE(w->simSetup->running(), runs);
    w.tick(2);
    QCOMPARE(w->data->getXSize(), runs ? 2 : 5);

    // Nothing unsaved: no question.
    w->data->setNeedSave(false);
    w->simSetup->ui->FFrestartButton->click();
    title.clear();
    answerNextQuestion(QMessageBox::Cancel, &title);
    w->simSetup->ui->FFStartButton->click();
    QVERIFY(title.isEmpty());
    QVERIFY(w->simScene->running);
    QTest::qWait(10);
}

void TestMainWindowSimulations::noneEndsTheRun()
{
    Window w;
    w.choose(2);
    w->simSetup->ui->FFStartButton->click();
    w.tick(4);
    w.choose(0);
    QVERIFY(!w->simScene->running);
    QVERIFY(!w->simSetup->running());
    QVERIFY(!w->simW->isVisibleTo(w.w.get()));
    w.tick(3);
    QCOMPARE(w->data->getXSize(), 4);
    QVERIFY(w->data->finalData);
}

void TestMainWindowSimulations::webSimulationAndExit()
{
    Window w;
    w.choose(2);
    w->simSetup->ui->FFStartButton->click();
    w.choose(6); // Molecular View of a Liquid: the run goes on behind it
    auto* view = qobject_cast<simWebView*>(w->simV->widget(4));
    QVERIFY(view && view->isPageCreated);
    QCOMPARE(view->indexOfPage, 2);
    QVERIFY(!w->graphW->isVisibleTo(w.w.get()));
    w.tick(2);
    QCOMPARE(w->data->getXSize(), 2);

    QPointer<QWebEnginePage> page = view->page();
    w->data->setNeedSave(false);
    w->mDrum->dataC()->setNeedSave(false);
    w->doExit();
    QCOMPARE(w.exits, QVector<int>{0});
    QVERIFY(page.isNull());
    QCOMPARE(w->simV->count(), 3);
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestMainWindowSimulations t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainwindow_simulations.moc"
