#pragma once
// The firmware-update widget: replaces the firmware of slot 0's logger from an
// Intel HEX file (erase, page by page write, check sums, start), or sends a junior
// data file block by block. It opens on its password page; the update password
// leads to the main page, the service password to the page of single steps.
//
// Every step that waits for the logger has a time-out; a refused page, a wrong
// check sum or a logger that stops answering ends the burn with a message on the
// result label, and Burn starts it again from the bootloader's ready frame.

#include "datapacket.h"
#include "firmwarefile.h"

#include <QByteArray>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class PortListener;
class QTimer;
class QuadrixProtocol;

namespace Ui {
class bootLoader;
}

class bootLoader : public QWidget
{
    Q_OBJECT

public:
    explicit bootLoader(QuadrixProtocol* drum, QWidget* parent = nullptr);
    ~bootLoader() override;

    // Time-outs of the steps that wait for the logger (ms). A read-back is asked
    // for twice (the link resends it after a second) before its time-out.
    static constexpr int READY_TIMEOUT_MS = 3000;
    static constexpr int ERASE_TIMEOUT_MS = 15000;
    static constexpr int PAGE_TIMEOUT_MS = 2000;
    static constexpr int CS_TIMEOUT_MS = 5000;
    static constexpr int READ_TIMEOUT_MS = 2500;
    static constexpr int STRING_TIMEOUT_MS = 1000;

    void activate(bool tf);
    bool isActivated() const { return activated; }
    void setButtons(bool tf);

    // Reads a file into the page lists and reports on labelOpenFile; false when refused.
    bool readFile(const QString& filename);
    bool readFileJost(const QString& filename);
    bool readDataFile(const QString& filename);
    void calculateCS();
    // What Open file does with the file and filter the file dialog returned: on the
    // page of single steps, and on the main page (which also sets Burn and its labels).
    void openFile(const QString& path, const QString& filter);
    void openFileOnMain(const QString& path, const QString& filter);

    void autoBurnStart();
    void autoVerifyStart();
    void autoSuccess();
    void updateProgrss();

    const FirmwareFile& firmware() const { return file; }

public slots:
    void on_passwordDO_accepted();
    void on_buttonOpenFile_new_clicked();
    void on_buttonBurn_clicked();
    void on_buttonOpenFile_clicked();
    void on_buttonStartBootLoader_clicked();
    void on_buttonReply_clicked();
    void on_buttonWrite_clicked();
    void on_buttonVerify_clicked();
    void on_buttonRunSoftware_clicked();

    void bootloaderReady(bool isIvr, int ver);
    void bootloaderEraseOK();
    void writeNextPacket();
    void badPacketSent();
    void verifyNextPacket(int address, QByteArray data);
    void verifyCS(int eepromCS, int flashCS);
    void writeNextJostelString();
    void showIcon();

private:
    // The reply the widget waits for; any other reply is logged and ignored.
    enum Expect { EXPECT_NOTHING, EXPECT_READY, EXPECT_ERASE, EXPECT_ACK, EXPECT_CS, EXPECT_PAGE, EXPECT_STRING };

    void expect(Expect what, int ms);
    void stepTimedOut();
    // Ends the running sequence with `why` on the result label; the logger stays
    // in its bootloader, and Burn starts again from there.
    void fail(const QString& why);
    void writePage(bool flash, int index);
    void readPage(bool flash, int index);
    void showBusy(bool busy);
    QString chooseFile(QString* filter);
    bool reportRead(bool ok);

    Ui::bootLoader* ui;
    QuadrixProtocol* drum;
    int mode = MODE_IGNORE;
    int lastTransmitted = 0;
    FirmwareFile file;
    bool hexFormat = true;
    bool activated = false;
    bool fileOK = false;
    bool autoBurn = false;
    bool animState = false;
    bool jostelFile = false;
    bool isIvr = false;
    QString filename;
    QPixmap On;
    QPixmap Off;
    int blVersion = 0;

    bool unlocked = false;
    Expect waiting = EXPECT_NOTHING;
    QTimer* stepTimer;
    QPointer<PortListener> boundListener;
};
