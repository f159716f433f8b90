// Shows each dialog with an emulated logger behind it and saves a picture of the screen,
// for looking at them as a user would. Not a test: run it under a real X server with a
// window manager (see tests/dialogs/README.md).
//
//   dialogshots OUTPUT_FOLDER

#include "dialogrig.h"

#include "experimentinfo.h"
#include "loggerbasicsetup.h"
#include "plot.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "settingskeys.h"
#include "setuplogger.h"
#include "statistics.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTabWidget>

namespace {

QString outDir;

void shoot(QWidget* w, const QString& name)
{
    w->move(40, 40);
    w->show();
    w->raise();
    w->activateWindow();
    QTest::qWait(900);
    const QString file = QDir(outDir).filePath(name + ".png");
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    qInfo().noquote() << "saved" << file;
    w->hide();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qCritical("usage: dialogshots OUTPUT_FOLDER");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    DialogRig::quiet();

    DialogRig rig;
    QStringList logger {"sensors 1,2,4,5,21,32,39", "config 0D 1", "trigger 1 2 25"};
    for (int e = 0; e < 4; ++e)
        logger << QString("store %1 %2 2").arg(100 * (e + 1)).arg(e % 2 ? "1F" : "7");
    if (!rig.start({logger}, 1)) {
        qCritical("the emulated logger did not connect");
        return 1;
    }
    QuadrixProtocol* link = rig.mgr.drumAt(0);
    // A heart-rate sensor in socket 1 makes the photogate options show.
    rig.emu(0).command("extevent 106 0");
    QTest::qWait(300);
    // The graph colours as the window loads them from an empty store.
    Plot::setBackgroundColor(QColor(ZANTI_DESIGN_GRAPH_BACKGROUND.scopeDefault.toString()));
    Plot::setActivePlotColor(QColor(ZANTI_DESIGN_GRAPH_ACTIVEPLOT.scopeDefault.toString()));
    Plot::setMajGridColor(QColor(ZANTI_DESIGN_GRAPH_MAX_GRID_COLOR.scopeDefault.toString()));
    Plot::setMinGridColor(QColor(ZANTI_DESIGN_GRAPH_MIN_GRID_COLOR.scopeDefault.toString()));

    {
        loggerBasicSetup dlg;
        dlg.createAll(&rig.mgr);
        shoot(&dlg, "basic-setup");
    }
    {
        setupLogger dlg(false);
        dlg.createAll(&rig.mgr);
        auto* tabs = dlg.findChild<QTabWidget*>("tabs");
        tabs->setCurrentIndex(0);
        shoot(&dlg, "advanced-configuration");
        tabs->setCurrentIndex(1);
        shoot(&dlg, "advanced-design");
        // The pages the dialog keeps out of view, each in a tab widget of its own.
        for (const char* name : {"tabAdvanced", "tabBootLoader", "tabDebug", "tabCalibration"}) {
            QWidget* page = dlg.page(name);
            QTabWidget holder;
            holder.setWindowTitle(QString("Configuration (%1)").arg(name));
            holder.addTab(page, name);
            holder.resize(dlg.size());
            shoot(&holder, QString("advanced-%1").arg(QString(name).mid(3).toLower()));
            page->setParent(&dlg);
            page->hide();
        }
    }
    {
        statistics dlg;
        dlg.update("Temperature", 19.25, 23.5, 21.37, 1.26, 600, "1/Sec");
        shoot(&dlg, "statistics");
    }
    {
        link->sendCommand(CMD_GET_EXPERIMENTS_TABLE);
        QTest::qWaitFor([link] { return link->drumData->expList.size() == 4; }, 5000);
        experimentInfo dlg;
        dlg.setData(link, link->drumData->expList);
        dlg.updatePrgoressBar(3, 7);
        shoot(&dlg, "stored-experiments");
    }
    return 0;
}
