// The advanced setup dialog against emulated loggers: the configuration frames byte for
// byte, each logger keeping the settings the user did not change; smoothing that
// changes no logger; the advanced page's trigger through the fan-out; the refusal while
// a logger records; the calibration entries and results; and the pages out of view.

#include "dialogrig.h"

#include "quadrixconst.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "settingskeys.h"
#include "setuplogger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

// Starts one or two emulated loggers with settings given as commands, hands the rig's manager to
// setupLogger and works its widgets, then compares the frames each emulator received with expected
// bytes. A configuration change goes to logger 0 at once and to logger 1 on exit; a trigger change
// reaches both without an exit. A line count taken after createAll keeps start-up traffic out of
// the comparisons. Settings persist in the store, so it is emptied before each test and data row.
// Where silence is expected, a short wait comes first so that a stray frame would be seen.
class TestSetupLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void configurationFrames_data();
    void configurationFrames();
    void smoothingChangesNoLogger();
    void triggerThroughFanOut();
    void refusedWhileRecording();
    void calibrationEntries_data();
    void calibrationEntries();
    void calibrationResults();
    void forceValuesOnlyFromForceLogger_data();
    void forceValuesOnlyFromForceLogger();
    void pagesAndVersion_data();
    void pagesAndVersion();
};

namespace {

// Finds a widget by object name and stops the whole run when it is missing, so callers may use the
// result without a null check.
template <typename T>
T* child(QDialog& dlg, const char* name)
{
    T* w = dlg.findChild<T*>(name);
    if (!w)
        qFatal("no %s", name);
    return w;
}

void setSetting(const SettingKey& key, const QVariant& value)
{
    ZantiSettings::writeAndSync(key, value);
}

} // namespace

void TestSetupLogger::initTestCase()
{
    DialogRig::quiet();
}

void TestSetupLogger::init()
{
    // Qt Test calls this before each test function and each data row. The sync writes the empty
    // store out, so another instance opened later sees it too.
    auto s = ZantiSettings::openStore();
    s->clear();
    s->sync();
}

// Logger 0 reports Bluetooth on and Spanish, logger 1 nothing set and Russian; each
// keeps what the user did not change. Language 7 is none of the menu's: it is kept.
void TestSetupLogger::configurationFrames_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("config0");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    // The flag is added to the byte each logger reported: sound is 0x01, so 04 becomes 05 and 00
    // becomes 01, while the languages 1 and 2 stay.
    QTest::newRow("sound") << "boxSound" << "config 04 1" << Frames::configure(0x05, 1) << Frames::configure(0x01, 2);
    QTest::newRow("GPS") << "boxGPS" << "config 04 1" << Frames::configure(0x0C, 1) << Frames::configure(0x08, 2);
    // Here the flags stay at 04 and 00 and both loggers get the chosen language, 3.
    QTest::newRow("language") << "comboLanguage" << "config 04 1" << Frames::configure(0x04, 3)
                              << Frames::configure(0x00, 3);
    // Fahrenheit adds 0x02 and hPa, in the next row, 0x10: 04 becomes 06 or 14.
    QTest::newRow("Fahrenheit") << "unitsFahrenheit" << "config 04 1" << Frames::configure(0x06, 1)
                                << Frames::configure(0x02, 2);
    QTest::newRow("hPa") << "unitsBaro_hPa" << "config 04 1" << Frames::configure(0x14, 1)
                         << Frames::configure(0x10, 2);
    // A combo box without a matching entry has index -1, which is FF as a byte; the 7 the logger
    // reported has to be sent instead.
    QTest::newRow("language outside the menu is never sent as FF") << "boxSound" << "config 04 7"
                                                                    << Frames::configure(0x05, 7)
                                                                    << Frames::configure(0x01, 2);
}

void TestSetupLogger::configurationFrames()
{
    QFETCH(QString, change);
    QFETCH(QString, config0);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    DialogRig rig;
    QVERIFY(rig.start({{config0}, {"config 00 2"}}, 2));
    setupLogger dlg(false);
    dlg.createAll(&rig.mgr);
    const int mark0 = rig.emu(0).lineCount();
    const int mark1 = rig.emu(1).lineCount();

    if (change == "comboLanguage")
        child<QComboBox>(dlg, "comboLanguage")->setCurrentIndex(3);
    else
        child<QAbstractButton>(dlg, qPrintable(change))->click();
    QVERIFY(rig.emu(0).waitForReceived(Frames::CONFIGURE, 5000, mark0));
    QCOMPARE(rig.frames(0, mark0, Frames::CONFIGURE), QList<QByteArray>{first});
    QTest::qWait(200);
    QCOMPARE(rig.frames(1, mark1, Frames::CONFIGURE).size(), 0);

    // Exists before Exit, since the hPa row opens a message box that would block the test.
    BoxCloser closer;
    dlg.on_Exit_clicked();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(rig.emu(1).waitForReceived(Frames::CONFIGURE, 10000, mark1));
    QTest::qWait(200);
    // Logger 0 has had this frame once already; Exit sends it again, so the list holds it twice,
    // while logger 1 gets its first.
    QCOMPARE(rig.frames(0, mark0, Frames::CONFIGURE), (QList<QByteArray>{first, first}));
    QCOMPARE(rig.frames(1, mark1, Frames::CONFIGURE), QList<QByteArray>{second});
    // Only a unit of the program's own asks for a restart.
    QCOMPARE(closer.texts.size(), change == "unitsBaro_hPa" ? 1 : 0);
    // The unit is a program setting as well as a logger flag: only the Fahrenheit row turns it to
    // false, starting from the emptied store.
    QCOMPARE(ZantiSettings::readBool(*ZantiSettings::openStore(), ZANTI_UNITS_CELSIUS), change != "unitsFahrenheit");
}

void TestSetupLogger::smoothingChangesNoLogger()
{
    DialogRig rig;
    QVERIFY(rig.start({{"trigger 1 2 30"}, {"trigger 2 0 -4", "range 1 50"}}, 2));
    setupLogger dlg(false);
    dlg.createAll(&rig.mgr);
    const int mark0 = rig.emu(0).lineCount();
    const int mark1 = rig.emu(1).lineCount();
    // The kernel is set in both loggers' data on this side of the link; no frame carries it.
    child<QSpinBox>(dlg, "smootSpinBox")->setValue(7);
    QCOMPARE(rig.mgr.dataAt(0)->smoothKernel, 7);
    QCOMPARE(rig.mgr.dataAt(1)->smoothKernel, 7);
    QuadrixData* d1 = rig.mgr.drumDataAt(1);
    QCOMPARE(QVector<int>({d1->trigType, d1->trigSens, d1->trigLevel, d1->rangeSens, d1->rangeMin}),
             QVector<int>({2, 0, -4, 1, 50}));
    // Exit after a changed setting sends configuration frames; after smoothing alone it has
    // nothing to send.
    dlg.on_Exit_clicked();
    QTest::qWait(500);
    QCOMPARE(rig.emu(0).received(mark0).size(), 0);
    QCOMPARE(rig.emu(1).received(mark1).size(), 0);
}

// The trigger type reaches every logger through the fan-out, each with its own sensors,
// trigger sensor, level and range.
void TestSetupLogger::triggerThroughFanOut()
{
    DialogRig rig;
    QVERIFY(rig.start({{"sensors 1,2,4", "trigger 0 1 30", "range 255 0"},
                       {"sensors 1,2,4,5", "trigger 0 3 -4", "range 2 50", "rate 3"}},
                      2));
    setupLogger dlg(false);
    dlg.createAll(&rig.mgr);
    const int mark0 = rig.emu(0).lineCount();
    const int mark1 = rig.emu(1).lineCount();
    child<QComboBox>(dlg, "comboTrigType")->setCurrentIndex(2);
    QVERIFY(rig.emu(1).waitForReceived(Frames::SETUP, 10000, mark1));
    QTest::qWait(200);
    // Three sensors give the mask 07, four give 0F. The type becomes 2 in both frames, while
    // trigger sensor, level and range stay each logger's own: 1, 30, 255, 0 here and 3, -4, 2, 50
    // for logger 1, which also keeps its rate 3.
    QCOMPARE(rig.frames(0, mark0, Frames::SETUP), QList<QByteArray>{Frames::setup(0x07, 2, 1, 2, 1, 30, 0, 0, 255, 0)});
    QCOMPARE(rig.frames(1, mark1, Frames::SETUP), QList<QByteArray>{Frames::setup(0x0F, 3, 1, 2, 3, -4, 0, 0, 2, 50)});
}

void TestSetupLogger::refusedWhileRecording()
{
    DialogRig rig;
    QVERIFY(rig.start({{"config 00 0"}, {}}, 2));
    setupLogger dlg(false);
    dlg.createAll(&rig.mgr);
    QuadrixData* d1 = rig.mgr.drumDataAt(1);
    // Logger 1 starts recording on the emulator's side; the program learns of it from the link,
    // hence the wait on isIdle().
    QVERIFY(rig.emu(1).command("run"));
    QVERIFY(QTest::qWaitFor([d1] { return !d1->isIdle(); }, 5000));
    const int mark0 = rig.emu(0).lineCount();

    BoxCloser closer;
    // Logger 0 is idle, yet one recording logger is enough to refuse a change for both.
    child<QCheckBox>(dlg, "boxSound")->click();
    child<QRadioButton>(dlg, "unitsFahrenheit")->click();
    child<QComboBox>(dlg, "comboTrigType")->setCurrentIndex(1);
    QTRY_COMPARE(closer.texts.size(), 3);
    // A click moves the widget before the refusal, so the dialog has to put it back; the logger
    // data and the stored unit must read as they did before.
    QVERIFY(!child<QCheckBox>(dlg, "boxSound")->isChecked());
    QVERIFY(child<QRadioButton>(dlg, "unitsCelsius")->isChecked());
    QVERIFY(!rig.mgr.drumDataAt(0)->confSound);
    QCOMPARE(rig.mgr.drumDataAt(0)->trigType, short(0));
    QVERIFY(ZantiSettings::readBool(*ZantiSettings::openStore(), ZANTI_UNITS_CELSIUS));
    dlg.on_Exit_clicked();
    QTest::qWait(500);
    QCOMPARE(rig.emu(0).received(mark0).size(), 0);
}

void TestSetupLogger::calibrationEntries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("celsius");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("tenths");    // -1: refused
    QTest::addColumn<QString>("reason"); // part of the refusal
    const QString notNumber = "is not a temperature";
    // The command carries tenths of a degree as a signed 16-bit number: at most 32767.
    const QString tooHighC = QString("up to %1 \u00b0C").arg(32767 / 10.0, 0, 'f', 1);
    // 32767 tenths is 3276.7 C; 3276.7 * 9 / 5 + 32 = 5930.06, shown as 5930.1.
    const QString tooHighF = QString("up to %1 \u00b0F").arg(32767 / 10.0 * 9 / 5 + 32, 0, 'f', 1);
    // Rounds to the nearest tenth: 234.6 becomes 235 and, in the next row, 234.4 becomes 234.
    QTest::newRow("23.46 C") << "23.46" << true << "en_GB" << 235 << "";
    QTest::newRow("23.44 C") << "23.44" << true << "en_GB" << 234 << "";
    QTest::newRow("212 F") << "212" << false << "en_GB" << 1000 << "";
    // (70.5 - 32) * 5 / 9 is 21.389 C, or 213.89 tenths, so 214 is sent.
    QTest::newRow("70.5 F") << "70.5" << false << "en_GB" << 214 << "";
    // Russian takes the comma and the point alike; English takes the point only.
    QTest::newRow("decimal comma in Russian") << "23,5" << true << "ru_RU" << 235 << "";
    QTest::newRow("decimal point in Russian") << "23.5" << true << "ru_RU" << 235 << "";
    QTest::newRow("decimal comma in English") << "23,5" << true << "en_GB" << -1 << notNumber;
    QTest::newRow("text") << "warm" << true << "en_GB" << -1 << notNumber;
    QTest::newRow("empty") << "" << true << "en_GB" << -1 << notNumber;
    // Zero itself is refused in both units; the smallest value sent is one tenth, as 0.06 C shows
    // with 0.6 rounded to 1.
    QTest::newRow("0 C") << "0" << true << "en_GB" << -1 << "above 0 \u00b0C";
    QTest::newRow("32 F is 0 C") << "32" << false << "en_GB" << -1 << "above 32 \u00b0F";
    QTest::newRow("below zero") << "-3" << true << "en_GB" << -1 << "above 0 \u00b0C";
    QTest::newRow("0.06 C rounds to one tenth") << "0.06" << true << "en_GB" << 1 << "";
    QTest::newRow("highest the command carries") << "3276.7" << true << "en_GB" << 32767 << "";
    QTest::newRow("one tenth too high") << "3276.8" << true << "en_GB" << -1 << tooHighC;
    QTest::newRow("past 16 bits") << "3300" << true << "en_GB" << -1 << tooHighC;
    // 6000 F is 3315.6 C, or 33156 tenths, above 32767; the message gives the limit in the unit
    // typed.
    QTest::newRow("too high in Fahrenheit") << "6000" << false << "en_GB" << -1 << tooHighF;
}

void TestSetupLogger::calibrationEntries()
{
    QFETCH(QString, text);
    QFETCH(bool, celsius);
    QFETCH(QString, language);
    QFETCH(int, tenths);
    QFETCH(QString, reason);
    // One rig serves the rows, so its log grows from row to row and each check counts from its own
    // mark.
    static DialogRig* rig = nullptr;
    if (!rig) {
        rig = new DialogRig;
        QVERIFY(rig->start({{"calresult 1"}}, 1));
    }
    // Locale and unit are set before the dialog is built, which takes its label from the unit. The
    // locale is global, so the last line puts it back.
    Common::locale = language;
    setSetting(ZANTI_UNITS_CELSIUS, celsius);
    setupLogger dlg(false);
    dlg.createAll(&rig->mgr);
    QCOMPARE(child<QLabel>(dlg, "currentTemperatureLabel")->text(),
             celsius ? QString("Current temperature (\u00b0C)") : QString("Current temperature (\u00b0F)"));
    QLabel* result = child<QLabel>(dlg, "calibrationResultText");
    auto* entry = child<QLineEdit>(dlg, "currentTemperatureLineEdit");
    if (tenths >= 0) {
        // A refusal before: the entry that is sent clears it.
        entry->setText("-1");
        // -1 lies below zero Celsius in either unit, so there is a refusal text to be cleared.
        child<QPushButton>(dlg, "buttonCalibTemp")->click();
        QVERIFY(!result->text().isEmpty());
    }
    const int mark = rig->emu(0).lineCount();
    entry->setText(text);
    child<QPushButton>(dlg, "buttonCalibTemp")->click();
    if (tenths < 0) {
        QTest::qWait(300);
        QCOMPARE(rig->frames(0, mark, Frames::CALIBRATE).size(), 0);
        QVERIFY2(result->text().contains(reason), qPrintable(result->text()));
    } else {
        QVERIFY(rig->emu(0).waitForReceived(Frames::CALIBRATE, 5000, mark));
        QCOMPARE(rig->frames(0, mark, Frames::CALIBRATE), QList<QByteArray>{Frames::calibrate(tenths)});
        QCOMPARE(result->text(), QString());
    }
    // "Back to default" stays the one way to the factory calibration.
    const int mark2 = rig->emu(0).lineCount();
    child<QPushButton>(dlg, "buttonTempBackDef")->click();
    QVERIFY(rig->emu(0).waitForReceived(Frames::CALIBRATE, 5000, mark2));
    // FFFF cannot come from an entry, since those end at 32767, or 7FFF.
    QCOMPARE(rig->frames(0, mark2, Frames::CALIBRATE), QList<QByteArray>{Frames::calibrate(0xFFFF)});
    Common::locale = "en_GB";
}

void TestSetupLogger::calibrationResults()
{
    DialogRig rig;
    // The byte 15 is 10101 in binary, and the list below reads it from the lowest bit: RAM passes,
    // GPS fails, amb. temp passes, ext. temp fails, sound passes.
    QVERIFY(rig.start({{"calresult 4", "testbytes 15 00 00 00 00 00 00 00"}}, 1));
    setupLogger dlg(false);
    dlg.createAll(&rig.mgr);
    QuadrixData* d = rig.mgr.drumDataAt(0);
    QObject::connect(d, &QuadrixData::calibrationResult, &dlg, &setupLogger::calib_result);
    QObject::connect(d, &QuadrixData::testDataReceived, &dlg, &setupLogger::test_data_result);
    child<QLineEdit>(dlg, "currentTemperatureLineEdit")->setText("22");
    child<QPushButton>(dlg, "buttonCalibTemp")->click();
    QLabel* result = child<QLabel>(dlg, "calibrationResultText");
    QTRY_COMPARE(result->text(), QString("Calibration aborted\nCalibration can be done only between 0\u00b0C and 40\u00b0C"));
    // Code 6, given directly, leaves the same text as code 4.
    dlg.calib_result(6);
    QCOMPARE(result->text(), QString("Calibration aborted\nCalibration can be done only between 0\u00b0C and 40\u00b0C"));

    child<QPushButton>(dlg, "buttonGetTestDataq")->click();
    QTRY_COMPARE(child<QLabel>(dlg, "testResult")->text(),
                 QString("RAM\tPASS\nGPS\tFAIL\namb. temp\tPASS\next. temp\tFAIL\nsound\tPASS\n"));
}

// A snapshot of a standard logger leaves the page alone; the force logger's fills it.
void TestSetupLogger::forceValuesOnlyFromForceLogger_data()
{
    QTest::addColumn<QStringList>("logger");
    QTest::addColumn<QString>("begins");
    QTest::newRow("standard logger") << QStringList{"sensors 1,2,4,5,21"} << QString();
    QTest::newRow("force logger") << QStringList{"force on"} << QString("F50=");
}

void TestSetupLogger::forceValuesOnlyFromForceLogger()
{
    QFETCH(QStringList, logger);
    QFETCH(QString, begins);
    DialogRig rig;
    QVERIFY(rig.start({logger}, 1));
    QuadrixData* d = rig.mgr.drumDataAt(0);
    // The force logger is known as such only once its type and five sensors have arrived; the
    // dialog is built after that.
    if (!begins.isEmpty())
        QVERIFY(QTest::qWaitFor([d] { return d->isIvr() && d->getSensors().size() == 5; }, 5000));
    setupLogger dlg(false);
    dlg.createAll(&rig.mgr);
    QObject::connect(d, &QuadrixData::newSnapReceived, &dlg, &setupLogger::test_dymo_show_results);
    // Connected after the dialog's slot, which therefore runs first: when wait() returns, the
    // label is already filled.
    QSignalSpy snap(d, &QuadrixData::newSnapReceived);
    rig.mgr.drumAt(0)->sendCommand(CMD_GET_ALL_SENSORS_VALUES);
    QVERIFY(snap.wait(5000));
    const QString text = child<QLabel>(dlg, "calibrationResultText")->text();
    if (begins.isEmpty())
        QCOMPARE(text, QString());
    else
        QVERIFY2(text.startsWith(begins) && text.contains("AccZ = "), qPrintable(text));
}

void TestSetupLogger::pagesAndVersion_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("text");
    // The minor number has two digits: 5 gives 2.05 and 10 gives 2.10.
    QTest::newRow("Brevo 2.05") << 36 << 2 << 5 << "Quadrix Brevo, firmware 2.05";
    QTest::newRow("Altiq 2.10") << 18 << 2 << 10 << "Quadrix Altiq, firmware 2.10";
    // A type without a name is shown in hex: 200 is c8.
    QTest::newRow("unlisted 200") << 200 << 4 << 3 << "Quadrix 0xc8, firmware 4.03";
    QTest::newRow("Pimbra") << 240 << 1 << 0 << "Pimbra, firmware 1.00";
    // Takes its numbers from the two Ivr_ fields, not from major and minor, which are 0 here.
    QTest::newRow("Ivrane") << 250 << 0 << 0 << "Ivrane, Hardware 12, firmware 21";
}

void TestSetupLogger::pagesAndVersion()
{
    QFETCH(int, type);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, text);
    // No emulator is needed: versionText reads a data object filled by hand.
    QuadrixData d(false, 0);
    d.drumType = short(type);
    d.firmwareVersion = short(major);
    d.firmwareSmallVersion = short(minor);
    d.Ivr_HardwareVersion = 12;
    d.Ivr_SoftwareVersion = 21;
    QCOMPARE(setupLogger::versionText(&d), text);

    setupLogger dlg(false);
    auto* tabs = child<QTabWidget>(dlg, "tabs");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QString("Configuraton"));
    QCOMPARE(tabs->tabText(1), QString("Design"));
    // The pages out of view live on with the dialog; the firmware widget goes on its page.
    for (const char* name : {"tabAdvanced", "tabBootLoader", "tabDebug", "tabCalibration"})
        QVERIFY(dlg.page(name));
    // A QPointer turns null if the widget is deleted. setBootloader has to place the widget under
    // the page, and Qt then deletes it along with its parent.
    QPointer<QWidget> firmware = new QWidget;
    dlg.setBootloader(firmware);
    QCOMPARE(dlg.bootloader(), firmware.data());
    QVERIFY(dlg.page("tabBootLoader")->isAncestorOf(firmware));
    setupLogger junior(true);
    QCOMPARE(child<QTabWidget>(junior, "tabs")->count(), 1);
}

QTEST_MAIN(TestSetupLogger)
#include "tst_setuplogger.moc"
