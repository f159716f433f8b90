#pragma once
// What every window test sets before its first window (no debug output, numbers in
// British English), the window of a test with its seams turned to the test, emulated
// loggers for its slots, and experiment files made for a test.

#include "common.h"
#include "emulatorprocess.h"
#include "expdata.h"
#include "indicators.h"
#include "loggerrig.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QStringList>
#include <QVector>
#include <QtTest>

#include <memory>
#include <vector>

namespace WindowTest {

inline void quietEnglish()
{
    QLoggingCategory::setFilterRules("*.debug=false");
    Common::locale = "en_GB";
    Common::isLocaleRead = true;
}

// The main window of one test. The process exit is recorded in `exits`; unless open()
// is told to keep the real file dialogs, the file dialogs answer `openName` and
// `saveName` (with `nextFilter` as the chosen file type; a save dialog takes the next
// of `saveNames` first while there is one) and their captions are kept in `asked`. open() makes the window, once the test has written its settings; the
// seams are set back when it goes.
struct TestWindow
{
    std::unique_ptr<MainWindow> w;
    QVector<int> exits;
    QStringList asked;
    QString openName;
    QString saveName;
    QStringList saveNames;
    QString nextFilter = QStringLiteral("Zantiscope data files (*.xml)");
    int saveDialogs = 0;

    TestWindow() = default;
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow()
    {
        w.reset();
        MainWindow::setProcessExit(nullptr);
        MainWindow::setFileDialogs(nullptr, nullptr);
    }

    void open(bool realFileDialogs = false)
    {
        MainWindow::setProcessExit([this](int code) { exits << code; });
        if (!realFileDialogs)
            MainWindow::setFileDialogs(
                [this](const QString& caption, const QString&, const QString&) {
                    asked << caption;
                    return openName;
                },
                [this](const QString& caption, const QString&, const QString&, QString* filter, bool) {
                    asked << caption;
                    ++saveDialogs;
                    if (filter)
                        *filter = nextFilter;
                    return saveNames.isEmpty() ? saveName : saveNames.takeFirst();
                });
        w = std::make_unique<MainWindow>();
    }

    MainWindow* operator->() const { return w.get(); }
    bool waitConnected(int slot, int ms = 15000) const
    {
        return QTest::qWaitFor([&] { return w->indicator->iconState(slot) == Indicator::ICON_ON; }, ms);
    }
};

// Emulated loggers on kernel pseudo-terminals, one per slot: each a quick logger
// (LoggerRig) with its own options added. start() also points the slots at them.
struct EmulatedLoggers
{
    std::vector<std::unique_ptr<EmulatorProcess>> emus;

    EmulatorProcess& at(int slot) const { return *emus.at(size_t(slot)); }

    // `options[i]`: what logger i adds to a quick logger's options.
    void start(const QVector<QStringList>& options)
    {
        QStringList ports;
        for (const QStringList& more : options) {
            emus.push_back(std::make_unique<EmulatorProcess>(LoggerRig::quickLogger() + more));
            QVERIFY(emus.back()->start());
            ports << emus.back()->portPath();
        }
        LoggerRig::writeSettings(ports, ports.size());
    }

    // In the window made since start(): every slot connected and its logger's clock set.
    void connect(const TestWindow& w) const
    {
        for (int i = 0; i < int(emus.size()); ++i) {
            QVERIFY(w.waitConnected(i));
            QVERIFY(at(i).waitForLine("EV clock", 5000));
        }
    }

    // Run, every logger's run to its end, and then `samples` samples in every slot's
    // experiment (a slow build may still be working through the last frames).
    void runToEnd(const TestWindow& w, int samples) const
    {
        w->runAct->trigger();
        for (const auto& emu : emus)
            QVERIFY(emu->waitForLine("EV run-end", 20000));
        QString sizes;
        const bool complete = QTest::qWaitFor(
            [&] {
                sizes.clear();
                bool all = true;
                for (int i = 0; i < int(emus.size()); ++i) {
                    const int have = w->mDrum->dataAt(i)->getXSize();
                    sizes += QString(" %1").arg(have);
                    all = all && have >= samples;
                }
                return all;
            },
            15000);
        QVERIFY2(complete, qPrintable("samples per slot:" + sizes));
    }
};

// A picture's bytes as a file of `format` ("JPG", "PNG") holds them.
inline QByteArray imageBytes(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// An experiment file as another lesson saved it (UTF-8, with a declaration) at `path`:
// one column of sensor 12 (ambient temperature) holding the three `values` at 0, 1 and
// 2 s, the title `title`, and the marker elements given for the line and the bar graph.
// Empty when it could not be written.
inline QString writeLessonFile(const QString& path, const QString& title, const QString& values,
                               const QString& lineMarkers, const QString& barMarkers = QString())
{
    QString samples;
    for (const QString& v : values.split(' '))
        samples += QString("<V v=\"%1\"/>").arg(v);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ExpData>\n"
                    "<ExpDataRoot numSensors=\"1\" numSamples=\"3\" Rate=\"1\" title=\"%1\" view=\"Line\" "
                    "activeSens=\"0\" XYIndex=\"-1\" appendIndex=\"0\">%1"
                    "<Times><T t=\"0\"/><T t=\"1\"/><T t=\"2\"/></Times>"
                    "<Sensor DataIndex=\"0\" SensorID=\"12\" Name=\"Amb. Temperature\" minView=\"0\" maxView=\"50\" "
                    "barUseScale=\"0\" barMinView=\"0\" barMaxView=\"50\" curveMode=\"0\" leftPad=\"0\">"
                    "<Samples>%2</Samples></Sensor>"
                    "<LineMarkers>\n%3</LineMarkers><BarMarkers>%4</BarMarkers></ExpDataRoot>\n")
                .arg(title, samples, lineMarkers, barMarkers)
                .toUtf8());
    return f.error() == QFileDevice::NoError && f.flush() ? path : QString();
}

} // namespace WindowTest
