// The firmware-update widget against the logger emulator's bootloader on a kernel
// pseudo-terminal: the password gate, a full update whose result is read back from
// the emulator's memory, failures (a refused page, a stalled reply, a lost page)
// shown on the result label and a retry that succeeds, the page-by-page verify
// (with a read-back whose check byte is bad), and the junior data file.

#include "bootloader.h"
#include "emulatorprocess.h"
#include "firmwarepassword.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "settingskeys.h"
#include "testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const char* const UPDATE_PASSWORD = "4711";
const char* const SERVICE_PASSWORD = "svc9x2";

// Flash image at 0x1000 and EEPROM bytes at 0, as srec_cat writes them into one HEX file.
struct Image
{
    QByteArray flash;
    QByteArray eeprom;
    QString hexFile;
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One slot-0 link connected to an emulated logger and identified, as the main
// window leaves it before the firmware page is used.
struct Rig
{
    EmulatorProcess emu{QStringList{"--unpaced"}};
    std::unique_ptr<QuadrixProtocol> link;
    std::unique_ptr<bootLoader> widget;

    bool start(const QStringList& commands = {})
    {
        if (!emu.start())
            return false;
        for (const QString& c : commands)
            if (!emu.command(c))
                return false;
        QSettings s(ZantiSettings::ORGANISATION, ZantiSettings::APPLICATION);
        s.setValue(ZANTI_BT_LOGGER(0).key(), emu.portPath());
        s.sync();
        link = std::make_unique<QuadrixProtocol>(0);
        link->open();
        if (!link->isConnect)
            return false;
        link->init();
        link->sendCommand(CMD_GET_ALL_SENSORS_ID);
        if (!QTest::qWaitFor([this] { return link->drumData->isLoggerRecognized(); }, 10000))
            return false;
        widget = std::make_unique<bootLoader>(link.get());
        return widget->isActivated();
    }

    QString burnText() { return widget->findChild<QLabel*>("labelBurn")->text(); }
    QPushButton* button(const char* name) { return widget->findChild<QPushButton*>(name); }
    QLabel* label(const char* name) { return widget->findChild<QLabel*>(name); }

    void unlock(const char* password)
    {
        widget->findChild<QLineEdit*>("passwordIn")->setText(password);
        widget->on_passwordDO_accepted();
    }

    // Burns and waits for the result label to settle on success or a failure.
    bool burn(int timeoutMs = 30000)
    {
        widget->on_buttonBurn_clicked();
        return QTest::qWaitFor([this] {
            const QString t = burnText();
            return t == "burn successful" || t.contains("try again");
        }, timeoutMs);
    }

    QByteArray memory(const char* which, const QTemporaryDir& dir)
    {
        const QString path = dir.filePath(QString("%1.bin").arg(which));
        return emu.command(QString("dump %1 %2").arg(which, path)) ? readFile(path) : QByteArray();
    }
};

} // namespace

class TestBootLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passwordGate_data();
    void passwordGate();
    void fullUpdate();
    void failureAndRetry_data();
    void failureAndRetry();
    void verifyFindsPageTheLoggerLost();
    void refusedFileDisablesBurn();
    void juniorDataFile();
    void juniorFirmware();

private:
    Image makeImage(const QString& name, int flashBytes, int eepromBytes, quint32 seed);
    bool sameAsImage(Rig& rig, const Image& image);
    QTemporaryDir dir;
};

void TestBootLoader::initTestCase()
{
    QVERIFY(dir.isValid());
    QLoggingCategory::setFilterRules("zantiscope.*.debug=false\ndefault.debug=false");
    QSettings s(ZantiSettings::ORGANISATION, ZantiSettings::APPLICATION);
    s.setValue(ZANTI_FIRMWARE_PASSWORD.key(), FirmwarePassword::hash(UPDATE_PASSWORD));
    s.setValue(ZANTI_FIRMWARE_PROPASS.key(), FirmwarePassword::hash(SERVICE_PASSWORD));
    s.sync();
}

Image TestBootLoader::makeImage(const QString& name, int flashBytes, int eepromBytes, quint32 seed)
{
    Image im;
    im.flash = TestSupport::randomBytes(flashBytes, seed);
    im.eeprom = TestSupport::randomBytes(eepromBytes, seed + 1);
    const QString fb = dir.filePath(name + "-flash.bin");
    const QString eb = dir.filePath(name + "-eeprom.bin");
    im.hexFile = dir.filePath(name + ".hex");
    if (!writeFile(fb, im.flash) || !writeFile(eb, im.eeprom))
        return Image();
    QStringList args{fb, "-binary", "-offset", "0x1000"};
    if (eepromBytes > 0)
        args << eb << "-binary" << "-offset" << "0xF00000";
    args << "-o" << im.hexFile << "-Intel";
    if (TestSupport::runProgram("srec_cat", args) != 0)
        return Image();
    return im;
}

// The emulator's memory holds the image and erased memory elsewhere.
bool TestBootLoader::sameAsImage(Rig& rig, const Image& image)
{
    const QByteArray flash = rig.memory("flash", dir);
    const QByteArray eeprom = rig.memory("eeprom", dir);
    if (flash.size() != 0x20000 || eeprom.size() != 0x400)
        return false;
    QByteArray expectedFlash(0x20000, char(0xFF));
    expectedFlash.replace(0x1000, image.flash.size(), image.flash);
    QByteArray expectedEeprom(0x400, char(0xFF));
    expectedEeprom.replace(0, image.eeprom.size(), image.eeprom);
    return flash == expectedFlash && eeprom == expectedEeprom;
}

void TestBootLoader::passwordGate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("page");

    QTest::newRow("update password opens the main page") << UPDATE_PASSWORD << "main";
    QTest::newRow("service password opens the step page") << SERVICE_PASSWORD << "old";
    QTest::newRow("wrong password stays") << "4712" << "password";
    QTest::newRow("empty password stays") << "" << "password";
    QTest::newRow("case matters") << "SVC9X2" << "password";
}

// The widget opens on its password page, and before a password matched nothing
// reaches the bootloader.
void TestBootLoader::passwordGate()
{
    QFETCH(QString, typed);
    QFETCH(QString, page);

    Rig rig;
    QVERIFY(rig.start());
    auto* stack = rig.widget->findChild<QStackedWidget*>("stack");
    QCOMPARE(stack->currentWidget()->objectName(), QString("password"));

    const Image image = makeImage("gate", 300, 0, 7);
    QVERIFY(!image.hexFile.isEmpty());
    const int mark = rig.emu.lineCount();
    rig.widget->openFileOnMain(image.hexFile, "Firmware file (*.hex)");
    QVERIFY(!rig.button("buttonBurn")->isEnabled());
    for (auto step : {&bootLoader::on_buttonStartBootLoader_clicked, &bootLoader::on_buttonWrite_clicked,
                      &bootLoader::on_buttonBurn_clicked, &bootLoader::on_buttonRunSoftware_clicked,
                      &bootLoader::on_buttonReply_clicked})
        (rig.widget.get()->*step)();
    QTest::qWait(200);
    QCOMPARE(rig.emu.countReceived(QByteArray::fromHex("5716"), mark), 0);
    QCOMPARE(rig.emu.countReceived(QByteArray::fromHex("471609"), mark), 0);

    rig.unlock(typed.toLatin1().constData());
    QCOMPARE(stack->currentWidget()->objectName(), page);
    QCOMPARE(rig.label("passwordFeedback")->text(), page == "password" ? QString("Wrong password") : QString());
    QVERIFY(rig.widget->findChild<QLineEdit*>("passwordIn")->text().isEmpty());
}

// A firmware file of flash and EEPROM goes in: erase, every page written, the
// bootloader's check sums match, the logger leaves its bootloader.
void TestBootLoader::fullUpdate()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.unlock(UPDATE_PASSWORD);
    const Image image = makeImage("full", 0x1F000 - 77, 200, 11);
    QVERIFY(!image.hexFile.isEmpty());
    rig.widget->openFileOnMain(image.hexFile, "Firmware file (*.hex)");
    QCOMPARE(rig.label("labelOpenFile2")->text(), QString("full (confirmed)"));
    QVERIFY(rig.button("buttonBurn")->isEnabled());

    const int mark = rig.emu.lineCount();
    QVERIFY(rig.burn());
    QCOMPARE(rig.burnText(), QString("burn successful"));
    QCOMPARE(rig.widget->findChild<QProgressBar*>("progressBar")->value(), 100);
    QVERIFY(rig.emu.waitForLine("EV bootloader off", 5000, mark));
    QStringList lines = rig.emu.lines().mid(mark);
    QCOMPARE(lines.filter("EV erased").size(), 1);
    QCOMPARE(lines.filter("EV flash-write").size(), (0x1F000 - 77 + 127) / 128);
    QCOMPARE(lines.filter("EV eeprom-write").size(), (200 + 15) / 16);
    QVERIFY(lines.indexOf(QRegularExpression("EV eeprom-write.*")) > lines.lastIndexOf(QRegularExpression("EV flash-write.*")));
    QCOMPARE(rig.emu.countReceived(QByteArray::fromHex("571627"), mark), 1);   // the check sums asked for once
    QVERIFY(rig.link->ignoreOneBootLoaderReady);
    QVERIFY(!rig.link->isBootLoader);
    QVERIFY(sameAsImage(rig, image));
}

void TestBootLoader::failureAndRetry_data()
{
    QTest::addColumn<QStringList>("setup");     // emulator commands before the burn
    QTest::addColumn<QString>("fault");         // the emulator command that makes the first burn fail
    QTest::addColumn<QString>("shown");         // on the result label
    QTest::addColumn<QString>("stepLabel");
    QTest::addColumn<QString>("stepText");

    QTest::newRow("page refused") << QStringList() << "refuse 1" << "refused the page at 0x1000"
                                  << "labelWrite" << "write command failed";
    QTest::newRow("stalled reply to a page write") << QStringList{"blversion 1"} << "withhold bl 1"
                                                   << "did not confirm a page" << "labelWrite"
                                                   << "write command failed";
    QTest::newRow("page lost in the logger") << QStringList() << "losepage 1"
                                             << "does not match the file" << "" << "";
}

// The failure is shown, the burn stops with Burn enabled, and Burn again succeeds.
void TestBootLoader::failureAndRetry()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, fault);
    QFETCH(QString, shown);
    QFETCH(QString, stepLabel);
    QFETCH(QString, stepText);

    Rig rig;
    QVERIFY(rig.start(setup));
    rig.unlock(UPDATE_PASSWORD);
    const Image image = makeImage("retry", 5000, 48, 23);
    QVERIFY(!image.hexFile.isEmpty());
    rig.widget->openFileOnMain(image.hexFile, "Firmware file (*.hex)");
    QVERIFY(rig.emu.command(fault));

    QVERIFY(rig.burn());
    QVERIFY2(rig.burnText().contains(shown), qPrintable(rig.burnText()));
    QVERIFY(rig.burnText().contains("Press Burn to try again"));
    if (!stepLabel.isEmpty())
        QCOMPARE(rig.label(stepLabel.toLatin1().constData())->text(), stepText);
    QVERIFY(rig.button("buttonBurn")->isEnabled());
    QVERIFY(rig.button("buttonOpenFile_new")->isEnabled());
    QVERIFY(!rig.link->ignoreOneBootLoaderReady);

    // Late replies of the failed burn change nothing; the retry starts over.
    QTest::qWait(300);
    QVERIFY(rig.burn());
    QCOMPARE(rig.burnText(), QString("burn successful"));
    QVERIFY(sameAsImage(rig, image));
}

// A bootloader without check sums (version 1) cannot tell a lost page; the
// page-by-page verify of the step page finds it, and passes once all is written.
void TestBootLoader::verifyFindsPageTheLoggerLost()
{
    Rig rig;
    QVERIFY(rig.start({"blversion 1"}));
    rig.unlock(SERVICE_PASSWORD);
    const Image image = makeImage("verify", 1000, 32, 31);   // 8 flash pages, 2 EEPROM pages
    QVERIFY(!image.hexFile.isEmpty());
    rig.widget->openFile(image.hexFile, "Firmware file (*.hex)");
    QCOMPARE(rig.label("labelOpenFile")->text(), QString("File OK"));

    rig.widget->on_buttonStartBootLoader_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(rig.label("labelStartBootLoader")->text(), QString("Ready"), 5000);
    QVERIFY(rig.emu.command("losepage 1"));
    rig.widget->on_buttonWrite_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(rig.label("labelWrite")->text(), QString("done"), 5000);
    rig.widget->on_buttonVerify_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(rig.label("labelVerify")->text(), QString("Fail"), 5000);
    QVERIFY(rig.burnText().contains("page at 0x1000 differs from the file"));

    // A read-back with a bad check byte is asked for again after a second.
    rig.widget->on_buttonWrite_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(rig.label("labelWrite")->text(), QString("done"), 5000);
    QVERIFY(rig.emu.command("badcheck 1 bl"));
    const int mark = rig.emu.lineCount();
    rig.widget->on_buttonVerify_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(rig.label("labelVerify")->text(), QString("OK"), 5000);
    QCOMPARE(rig.emu.countReceived(QByteArray::fromHex("57161300001000"), mark), 2);
    // The last read-back (EEPROM page 1 of 10 pages in all) sets the bar before the index moves.
    QCOMPARE(rig.widget->findChild<QProgressBar*>("progressBar")->value(), 50 + 50 * (1 + 8) / 10);
    QVERIFY(sameAsImage(rig, image));
}

// A refused file after a good one leaves nothing to burn.
void TestBootLoader::refusedFileDisablesBurn()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.unlock(UPDATE_PASSWORD);
    const Image image = makeImage("good", 500, 0, 41);
    rig.widget->openFileOnMain(image.hexFile, "Firmware file (*.hex)");
    QVERIFY(rig.button("buttonBurn")->isEnabled());

    QByteArray broken = readFile(image.hexFile);
    broken.replace(broken.indexOf(":00000001FF"), 11, "");
    const QString bad = dir.filePath("broken.hex");
    QVERIFY(writeFile(bad, broken));
    rig.widget->openFileOnMain(bad, "Firmware file (*.hex)");
    QCOMPARE(rig.label("labelOpenFile2")->text(), QString("broken (not compatible)"));
    QVERIFY(rig.burnText().contains("No end record"));
    QVERIFY(!rig.button("buttonBurn")->isEnabled());
    QVERIFY(rig.widget->firmware().flashPackets.isEmpty());
    const int mark = rig.emu.lineCount();
    rig.widget->on_buttonBurn_clicked();
    rig.widget->on_buttonWrite_clicked();
    QTest::qWait(200);
    QCOMPARE(rig.emu.countReceived(QByteArray::fromHex("5716"), mark), 0);
    QCOMPARE(rig.emu.countReceived(QByteArray::fromHex("471609"), mark), 0);
}

// The junior data file goes out block by block, each confirmed by the logger.
void TestBootLoader::juniorDataFile()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.unlock(UPDATE_PASSWORD);
    QByteArray text;
    for (int a = 0x0300; a < 0x030A; ++a) {
        text += ": 03 " + QByteArray::number(a & 0xFF, 16);
        for (int i = 0; i < 32; ++i)
            text += " " + QByteArray::number((a + i) & 0xFF, 16);
        text += " 00 00\r\n";
    }
    const QString path = dir.filePath("colours.txt");
    QVERIFY(writeFile(path, text));
    rig.widget->openFileOnMain(path, "Jostel data (*.txt)");
    QVERIFY(rig.button("buttonBurn")->isEnabled());
    const int mark = rig.emu.lineCount();
    rig.widget->on_buttonBurn_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(rig.burnText(), QString("Done! 2 lines sent"), 5000);
    const QList<QByteArray> frames = rig.emu.received(mark);
    QList<QByteArray> blocks;
    for (const QByteArray& f : frames)
        if (f.startsWith(QByteArray::fromHex("471491")))
            blocks << f.mid(3, f.size() - 5);
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(blocks.at(0), rig.widget->firmware().jostelLongData.at(0));
    QCOMPARE(blocks.at(1).left(34), QByteArray::fromHex("0308") + blocks.at(1).mid(2, 32));
    QCOMPARE(blocks.at(1).mid(66), QByteArray(6 * 32, char(0xFF)));
}

// A junior firmware file goes in 256-byte pages in the long page form after the
// junior erase, and its own check sums confirm it.
void TestBootLoader::juniorFirmware()
{
    Rig rig;
    QVERIFY(rig.start({"type 240"}));
    rig.unlock(UPDATE_PASSWORD);
    const QByteArray image = TestSupport::randomBytes(0x20000, 53);
    const QString bin = dir.filePath("junior.bin");
    const QString hexFile = dir.filePath("Junior_Jostel_fw.hex");
    QVERIFY(writeFile(bin, image));
    QCOMPARE(TestSupport::runProgram("objcopy", {"-I", "binary", "-O", "ihex", "--change-addresses", "0x2000", bin,
                                                 hexFile}),
             0);
    rig.widget->openFileOnMain(hexFile, "Firmware file (*.hex)");
    QVERIFY(rig.button("buttonBurn")->isEnabled());
    const int mark = rig.emu.lineCount();
    QVERIFY(rig.burn());
    QCOMPARE(rig.burnText(), QString("burn successful"));
    QCOMPARE(rig.label("labelWrite")->text(), QString("jostel done"));
    QCOMPARE(rig.emu.lines().mid(mark).filter(QRegularExpression("EV flash-write .* bytes=256")).size(), 0x20000 / 256);
    const QByteArray flash = rig.memory("flash", dir);
    QCOMPARE(flash.size(), 0x2A800);
    QVERIFY(flash.mid(0x2000, image.size()) == image);
}

QTEST_MAIN(TestBootLoader)
#include "tst_bootloader.moc"
