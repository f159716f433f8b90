// The status-bar logger indicator and the pairing icon's Bluetooth settings launcher.

#include "bluetoothsettings.h"
#include "indicators.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

// The indicator is tested as a widget of its own: its setters are called directly, real mouse
// clicks are sent to its labels, and the results are read from icon states, pixmaps and signals.
// Clicks that open a modal box do not return until it closes, so those tests start a timer first,
// and its handler answers the box from inside the nested event loop. The Bluetooth launcher is
// reached through replaceable finder and launcher functions, so no real program is started.
class TestIndicator : public QObject
{
    Q_OBJECT

private slots:
    void iconStates();
    void rightClickAsksBeforeDeleting_data();
    void rightClickAsksBeforeDeleting();
    void pairingIconOpensBluetoothSettings_data();
    void pairingIconOpensBluetoothSettings();
};

void TestIndicator::iconStates()
{
    Indicator ind;
    ind.show();
    ind.setNActive(3);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(ind.iconLabel(i)->isVisible(), i < 3);
        QCOMPARE(ind.iconState(i), i < 3 ? Indicator::ICON_OFF : Indicator::ICON_EMPTY);
        QCOMPARE(ind.iconLabel(i)->pixmap()->size(), QSize(24, 24));
    }
    // The exchange mark lies over the connected state: when it ends, the icon falls back to
    // ICON_ON and not to ICON_OFF.
    ind.setBT(1, true);
    ind.setBTComm(1, true);
    QCOMPARE(ind.iconState(1), Indicator::ICON_COMM);
    ind.setBTComm(1, false);
    QCOMPARE(ind.iconState(1), Indicator::ICON_ON);
    // A silent logger and a lost link: the icon of their state, with a mark of its own.
    const QImage on = ind.iconLabel(1)->pixmap()->toImage();
    const QImage off = ind.iconLabel(0)->pixmap()->toImage();
    ind.setSilent(1, true);
    QCOMPARE(ind.iconState(1), Indicator::ICON_SILENT);
    QCOMPARE(ind.iconLabel(1)->pixmap()->size(), QSize(24, 24));
    QVERIFY(ind.iconLabel(1)->pixmap()->toImage() != on);
    ind.setSilent(1, false);
    QCOMPARE(ind.iconState(1), Indicator::ICON_ON);
    ind.setLinkLost(0);
    QCOMPARE(ind.iconState(0), Indicator::ICON_LOST);
    QVERIFY(ind.iconLabel(0)->pixmap()->toImage() != off);
    QSignalSpy connectSpy(&ind, &Indicator::tryToConnect);
    QTest::mouseClick(ind.iconLabel(2), Qt::LeftButton);
    QCOMPARE(connectSpy.size(), 1);
    QCOMPARE(connectSpy.at(0).at(0).toInt(), 2);
}

void TestIndicator::rightClickAsksBeforeDeleting_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("deletes");
    QTest::newRow("Cancel sends nothing") << int(QMessageBox::Cancel) << 0;
    QTest::newRow("Yes deletes every experiment") << int(QMessageBox::Yes) << 1;
}

void TestIndicator::rightClickAsksBeforeDeleting()
{
    QFETCH(int, answer);
    QFETCH(int, deletes);
    Indicator ind;
    ind.show();
    ind.setNActive(2);
    ind.setLoggerDetails(1, "QUADRIX_7", "Group A");
    QSignalSpy del(&ind, &Indicator::deleteFromLogger);
    QString text;
    QTimer::singleShot(100, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed check leaves just this lambda; the text then stays empty and the check after
        // the click fails too.
        QVERIFY(box);
        text = box->text();
        box->button(QMessageBox::StandardButton(answer))->click();
    });
    QTest::mouseClick(ind.iconLabel(1), Qt::RightButton);
    QVERIFY(text.contains("QUADRIX_7 (Group A)"));
    QCOMPARE(del.size(), deletes);
    // The inner parentheses keep the macro from splitting the list at its comma.
    if (deletes)
        QCOMPARE(del.at(0), (QList<QVariant>{1, true}));
}

void TestIndicator::pairingIconOpensBluetoothSettings_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("started");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("GNOME settings on its Bluetooth page") << "gnome-control-center" << "/usr/bin/gnome-control-center"
                                                          << QStringList{"bluetooth"};
    QTest::newRow("Blueman first when both are there") << "blueman-manager,gnome-control-center"
                                                       << "/usr/bin/blueman-manager" << QStringList{};
    QTest::newRow("none installed: the user is told") << "" << "" << QStringList{};
}

void TestIndicator::pairingIconOpensBluetoothSettings()
{
    QFETCH(QString, installed);
    QFETCH(QString, started);
    QFETCH(QStringList, arguments);
    // Splitting an empty string would otherwise give one empty name instead of an empty list.
    const QStringList present = installed.split(',', Qt::SkipEmptyParts);
    BluetoothSettings::setFinder([&](const QString& p) { return present.contains(p) ? "/usr/bin/" + p : QString(); });
    QString ranPath;
    QStringList ranArgs;
    BluetoothSettings::setLauncher([&](const QString& path, const QStringList& args) {
        ranPath = path;
        ranArgs = args;
        return true;
    });
    bool told = false;
    // Where a settings program is found no box comes up, and the timer's handler then does
    // nothing.
    QTimer::singleShot(100, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told = true;
            box->accept();
        }
    });
    Indicator ind;
    ind.show();
    QTest::mouseClick(ind.pairLabel(), Qt::LeftButton);
    QCOMPARE(ranPath, started);
    QCOMPARE(ranArgs, arguments);
    QCOMPARE(told, started.isEmpty());
    // Both functions refer to locals of this test, so they must not stay installed after it
    // returns.
    BluetoothSettings::setFinder(nullptr);
    BluetoothSettings::setLauncher(nullptr);
}

QTEST_MAIN(TestIndicator)
#include "tst_indicator.moc"
