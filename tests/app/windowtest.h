#pragma once
// What every window test sets before its first window (no debug output, numbers in
// British English), and the window of a test with its seams turned to the test.

#include "common.h"
#include "indicators.h"
#include "mainwindow.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QVector>
#include <QtTest>

#include <memory>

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

} // namespace WindowTest
