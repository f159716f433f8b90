/*
 * Writes a firmware or data file to a connected logger and checks the result. A password opens one
 * of two pages, a file is read into packets, and the work then runs as a chain: a step sends one
 * command and calls expect(), and the logger's answer arrives as a signal that starts the next
 * step. The steps share mode (which memory is written or read), lastTransmitted (the position in
 * it), waiting (the answer that is due) and autoBurn. Acknowledgements, pages and check sums that
 * are not waited for are dropped; a refusal or a time-out ends the chain in fail().
 */
#include "bootloader.h"
#include "ui_bootloader.h"

#include "commandtype.h"
#include "firmwarepassword.h"
#include "portlistener.h"
#include "quadrixconst.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "settingskeys.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>

Q_LOGGING_CATEGORY(lcBootLoader, "zantiscope.firmware.bootloader")

namespace {

QString hex(int value)
{
    return QString::number(value, 16);
}

} // namespace

bootLoader::bootLoader(QuadrixProtocol* drum, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::bootLoader)
    , drum(drum)
    , stepTimer(new QTimer(this))
{
    ui->setupUi(this);
    // Nothing is erased or written before a password matched.
    ui->stack->setCurrentWidget(ui->password);
    // Comes before the activation below, which enables the buttons again if a logger is already
    // connected.
    setButtons(false);
    // One timer serves all steps. Being single-shot, it reports a missing answer once and stays
    // quiet until expect() starts it again.
    stepTimer->setSingleShot(true);
    connect(stepTimer, &QTimer::timeout, this, &bootLoader::stepTimedOut);
    connect(ui->passwordIn, &QLineEdit::returnPressed, this, &bootLoader::on_passwordDO_accepted);

    if (drum->isConnect)
        activate(true);

    On = QPixmap(QStringLiteral(":/logger/icons/logger/quadrixOn.png"));
    Off = QPixmap(QStringLiteral(":/logger/icons/logger/quadrixOff.png"));
    ui->indicator->setPixmap(On);
    // Ticks every half second for as long as the widget lives. It also polls the connection, so
    // the icon follows a plugged or unplugged logger without a signal of its own.
    auto* blink = new QTimer(this);
    connect(blink, &QTimer::timeout, this, &bootLoader::showIcon);
    blink->start(500);

    // Remembers the kind of logger found at construction. bootloaderReady() later overwrites the
    // flag in drumData, so the two can differ, and on_buttonBurn_clicked() asks for both.
    isIvr = drum->drumData->isIvr();
}

bootLoader::~bootLoader()
{
    delete ui;
}

// Called with true on a connection to bind the slots and enable the service buttons. With false it
// only notes the state and clears the burn text; bindings and buttons stay as they are.
void bootLoader::activate(bool tf)
{
    activated = tf;
    if (!tf) {
        ui->labelBurn->clear();
        return;
    }
    // One binding per listener (a new one comes with every connection) and one for
    // the logger data, so that a repeated activation never runs a slot twice per frame.
    if (drum->listener && drum->listener != boundListener) {
        PortListener* l = drum->listener;
        connect(l, &PortListener::bootloadReady, this, &bootLoader::bootloaderReady, Qt::UniqueConnection);
        connect(l, &PortListener::bootloadEraseOK, this, &bootLoader::bootloaderEraseOK, Qt::UniqueConnection);
        connect(l, &PortListener::bootloadCommandOK, this, &bootLoader::writeNextPacket, Qt::UniqueConnection);
        connect(l, &PortListener::bootloadCommandBad, this, &bootLoader::badPacketSent, Qt::UniqueConnection);
        boundListener = l;
    }
    QuadrixData* d = drum->drumData;
    connect(d, &QuadrixData::gotBootloaderMem, this, &bootLoader::verifyNextPacket, Qt::UniqueConnection);
    connect(d, &QuadrixData::gotBootloaderCS, this, &bootLoader::verifyCS, Qt::UniqueConnection);
    connect(d, &QuadrixData::gotJostelString, this, &bootLoader::writeNextJostelString, Qt::UniqueConnection);
    setButtons(true);
}

// Covers the service buttons only. The open and burn buttons are handled by showBusy().
void bootLoader::setButtons(bool tf)
{
    for (QPushButton* b : {ui->buttonRunSoftware, ui->buttonStartBootLoader, ui->buttonVerify, ui->buttonWrite,
                           ui->buttonReply})
        b->setEnabled(tf);
}

// Shows a steady picture for a logger running normally, the off picture without a connection, and
// alternates the two in bootloader mode, a full cycle taking one second.
void bootLoader::showIcon()
{
    if (!drum->isConnect) {
        ui->indicator->setPixmap(Off);
    } else if (!drum->isBootLoader) {
        ui->indicator->setPixmap(On);
    } else {
        ui->indicator->setPixmap(animState ? On : Off);
        animState = !animState;
    }
}

// ---- password gate ------------------------------------------------------------------

void bootLoader::on_passwordDO_accepted()
{
    const QString typed = ui->passwordIn->text();
    // The typed text is not kept beyond this check.
    ui->passwordIn->clear();
    // Both passwords are read at each attempt, so a changed setting counts from the next try on.
    auto s = ZantiSettings::openStore();
    const QString update = ZantiSettings::readString(*s, ZANTI_FIRMWARE_PASSWORD);
    const QString service = ZantiSettings::readString(*s, ZANTI_FIRMWARE_PROPASS);
    // The service password is tested first, so if both settings held the same word the service
    // page would open.
    if (FirmwarePassword::matches(typed, service)) {
        unlocked = true;
        ui->passwordFeedback->clear();
        ui->stack->setCurrentWidget(ui->old);
    } else if (FirmwarePassword::matches(typed, update)) {
        unlocked = true;
        ui->passwordFeedback->clear();
        ui->stack->setCurrentWidget(ui->main);
    } else {
        qInfo() << "firmware page: wrong password";
        ui->passwordFeedback->setText(tr("Wrong password"));
    }
}

// ---- files --------------------------------------------------------------------------

bool bootLoader::reportRead(bool ok)
{
    // Common end of the three readers: it records whether the file can be used and shows the
    // reader's message in either case. fileOK is what later enables Burn.
    fileOK = ok;
    ui->labelOpenFile->setText(file.message());
    return ok;
}

bool bootLoader::readFile(const QString& name)
{
    return reportRead(file.readFile(name));
}

bool bootLoader::readFileJost(const QString& name)
{
    return reportRead(file.readFileJost(name));
}

bool bootLoader::readDataFile(const QString& name)
{
    return reportRead(file.readDataFile(name));
}

void bootLoader::calculateCS()
{
    file.calculateCS();
}

// Returns an empty path when the user cancels. The chosen filter text goes back through *filter,
// and openFile() searches it for "hex" or "txt", so those words must stay in the filter string.
QString bootLoader::chooseFile(QString* filter)
{
    auto s = ZantiSettings::openStore();
    const QString start = s->value(ZANTI_FIRMWARE_DEFPATH.key(), QString()).toString();
    return QFileDialog::getOpenFileName(nullptr, tr("Select firmware file"), start,
                                        tr("Firmware file (*.hex);;Jostel data (*.txt)"), filter);
}

void bootLoader::on_buttonOpenFile_clicked()
{
    if (!unlocked || autoBurn)
        return;
    QString filter;
    const QString path = chooseFile(&filter);
    if (!path.isEmpty())
        openFile(path, filter);
}

// Repeats the checks of the button slots because it can be called directly. During a burn the
// packets must not be replaced: lastTransmitted is an index into them.
void bootLoader::openFile(const QString& path, const QString& filter)
{
    if (!unlocked || autoBurn)
        return;
    // Cleared first, so a filter that matches neither format leaves no file marked as usable.
    fileOK = false;
    // The format follows the chosen filter and not the extension of the file.
    if (filter.contains(QLatin1String("hex"))) {
        hexFormat = true;
        // A name such as "Jostel_2.hex" selects a different reader, and the flag later selects a
        // different erase command in on_buttonWrite_clicked().
        jostelFile = QFileInfo(path).fileName().contains(QLatin1String("jostel"), Qt::CaseInsensitive);
        jostelFile ? readFileJost(path) : readFile(path);
    } else if (filter.contains(QLatin1String("txt"))) {
        hexFormat = false;
        readDataFile(path);
    }
    filename = QFileInfo(path).completeBaseName();
    // Ends any earlier write or verify: with MODE_IGNORE, late page answers and refusals have no
    // effect on the new file.
    mode = MODE_IGNORE;
}

void bootLoader::on_buttonOpenFile_new_clicked()
{
    if (!unlocked || autoBurn)
        return;
    // A cancelled choice changes nothing.
    QString filter;
    const QString path = chooseFile(&filter);
    if (!path.isEmpty())
        openFileOnMain(path, filter);
}

void bootLoader::openFileOnMain(const QString& path, const QString& filter)
{
    if (!unlocked || autoBurn)
        return;
    openFile(path, filter);
    // openFile() has just set fileOK, so the page shows either a file ready to burn or the reason
    // for the refusal.
    if (fileOK) {
        ui->buttonBurn->setEnabled(true);
        ui->progressBar->setEnabled(true);
        ui->progressBar->setValue(0);
        ui->labelOpenFile2->setText(tr("%1 (confirmed)").arg(filename));
        ui->labelBurn->clear();
    } else {
        // A refused file leaves nothing to burn, and says why.
        ui->buttonBurn->setEnabled(false);
        ui->progressBar->setEnabled(false);
        ui->progressBar->setValue(0);
        ui->labelOpenFile2->setText(tr("%1 (not compatible)").arg(filename));
        ui->labelBurn->setText(file.message());
    }
}

// ---- the automatic burn -------------------------------------------------------------

void bootLoader::showBusy(bool busy)
{
    // Locks file choice and Burn while a burn runs. Afterwards Burn comes back only if the last
    // file was accepted.
    ui->buttonOpenFile_new->setEnabled(!busy);
    ui->buttonOpenFile->setEnabled(!busy);
    ui->buttonBurn->setEnabled(!busy && fileOK);
}

// Starts one of two chains: a hex file goes through the bootloader (ready, erase, pages, check
// sums), a data file goes block by block to the running logger.
void bootLoader::on_buttonBurn_clicked()
{
    if (!unlocked || !fileOK || autoBurn)
        return;
    ui->progressBar->setValue(0);
    if (hexFormat) {
        // Set before the commands go out, because bootloaderReady() starts writing only while this
        // flag is on.
        autoBurn = true;
        showBusy(true);
        ui->labelBurn->setText(tr("starting the bootloader.."));
        if (drum->isBootLoader)
            drum->sendBLCommand(CMD_BL_ASK_REPLY);
        // Both the current flag and the one remembered at construction must be set for the IVR
        // command; otherwise the general one is sent.
        if (drum->drumData->isIvr() && isIvr)
            drum->sendIvrCommand(CMD_IVR_BL_RUN);
        else
            drum->sendBLCommand(CMD_BL_RUN);
        expect(EXPECT_READY, READY_TIMEOUT_MS);
    } else {
        // Checked before autoBurn is set, so an empty data file leaves the buttons usable.
        if (file.jostelLongData.isEmpty())
            return;
        autoBurn = true;
        showBusy(true);
        lastTransmitted = 0;
        // Sends block 0 only. writeNextJostelString() sends each following block once the one
        // before it is confirmed.
        drum->sendCommand(CMD_JT_WRITE_STRINGS, file.jostelLongData.at(0));
        expect(EXPECT_STRING, STRING_TIMEOUT_MS);
    }
}

void bootLoader::bootloaderReady(bool ivr, int ver)
{
    ui->labelStartBootLoader->setText(tr("Ready"));
    drum->drumData->setIvr(ivr);
    // Kept for later steps: it decides whether an erase comes before the write and whether check
    // sums can be asked for.
    blVersion = ver;
    // Every ready frame restarts the write while a burn is on.
    if (autoBurn && hexFormat)
        autoBurnStart();
    else if (waiting == EXPECT_READY)
        expect(EXPECT_NOTHING, 0);
}

// The automatic burn uses the same write steps as the service button; autoBurn makes
// writeNextPacket() go on to the check afterwards.
void bootLoader::autoBurnStart()
{
    ui->labelBurn->setText(tr("burning firmware.."));
    on_buttonWrite_clicked();
}

void bootLoader::on_buttonWrite_clicked()
{
    // The packet list must not be empty, because the first page is taken from index 0 without a
    // further check.
    if (!unlocked || !hexFormat || file.flashPackets.isEmpty()) {
        ui->labelWrite->setText(tr("Open a firmware file first"));
        return;
    }
    mode = MODE_W_FLASH;
    lastTransmitted = 0;
    ui->labelWrite->clear();
    // The erase command depends on the file and on the bootloader version. Below version 2 no
    // erase is sent, and page 0 goes out at once.
    if (jostelFile) {
        drum->sendBLCommand(CMD_BL_JOST_ERASE);
        expect(EXPECT_ERASE, ERASE_TIMEOUT_MS);
    } else if (blVersion >= 2) {
        drum->sendBLCommand(CMD_BL_ERASE);
        expect(EXPECT_ERASE, ERASE_TIMEOUT_MS);
    } else {
        writePage(true, 0);
    }
}

void bootLoader::bootloaderEraseOK()
{
    if (waiting != EXPECT_ERASE) {
        qCDebug(lcBootLoader) << "erase-done frame not waited for";
        return;
    }
    // lastTransmitted is still 0 from on_buttonWrite_clicked(), so writing starts with the first
    // flash page.
    writePage(true, lastTransmitted);
}

// Sends one page and waits for its acknowledgement. The index must lie inside the chosen list; the
// callers check it against the size.
void bootLoader::writePage(bool flash, int index)
{
    const dataPacket& p = (flash ? file.flashPackets : file.eepromPackets).at(index);
    drum->sendBLCommand(flash ? CMD_BL_WRITE_PROG_MEM_PAGE : CMD_BL_WRITE_EEPROM_PAGE, p.start, p.data);
    expect(EXPECT_ACK, PAGE_TIMEOUT_MS);
}

// Runs once per acknowledged page and sends the next: flash first, then EEPROM. With 3 flash and 2
// EEPROM pages, lastTransmitted goes 0, 1, 2, reaches 3, is set to -1, and goes on with 0 and 1;
// at 2 the write is done.
void bootLoader::writeNextPacket()
{
    if (waiting != EXPECT_ACK || (mode != MODE_W_FLASH && mode != MODE_W_EEPROM)) {
        qCDebug(lcBootLoader) << "acknowledgement not waited for";
        return;
    }
    // Clears the wait at once, so a second acknowledgement of the same page is dropped and cannot
    // skip a page.
    expect(EXPECT_NOTHING, 0);
    updateProgrss();
    if (mode == MODE_W_FLASH) {
        ui->labelWrite->setText(QStringLiteral("PROG MEM 0x%1").arg(hex(file.flashPackets.at(lastTransmitted).start)));
        ++lastTransmitted;
        if (lastTransmitted < file.flashPackets.size()) {
            writePage(true, lastTransmitted);
            return;
        }
        mode = MODE_W_EEPROM;
        // -1 means that no EEPROM page has been sent yet. The label step below is then skipped,
        // and the increment leads to index 0.
        lastTransmitted = -1;
    }
    if (file.eepromPackets.isEmpty()) {
        ui->labelWrite->setText(QStringLiteral("jostel done"));
        mode = MODE_IGNORE;
    } else {
        if (lastTransmitted >= 0)
            ui->labelWrite->setText(
                QStringLiteral("EEPROM MEM 0x%1").arg(hex(file.eepromPackets.at(lastTransmitted).start)));
        ++lastTransmitted;
        if (lastTransmitted < file.eepromPackets.size()) {
            writePage(false, lastTransmitted);
            return;
        }
        ui->labelWrite->setText(QStringLiteral("done"));
        mode = MODE_IGNORE;
    }
    // A write started by the service button ends here; only the automatic burn goes on to the
    // check sums.
    if (autoBurn)
        autoVerifyStart();
}

// Goes by mode and not by waiting, so a refusal counts at any point of a write or verify. In
// MODE_IGNORE it does nothing.
void bootLoader::badPacketSent()
{
    if (mode == MODE_W_FLASH || mode == MODE_W_EEPROM) {
        ui->labelWrite->setText(QStringLiteral("write command failed"));
        const QVector<dataPacket>& pages = mode == MODE_W_FLASH ? file.flashPackets : file.eepromPackets;
        // Keeps the index inside the list for the message, since lastTransmitted can be -1 or past
        // the end between the two memories.
        const int at = qBound(0, lastTransmitted, qMax(0, pages.size() - 1));
        fail(tr("Burn failed: the logger refused the page at 0x%1.")
                 .arg(pages.isEmpty() ? 0 : pages.at(at).start, 0, 16));
    } else if (mode == MODE_V_FLASH || mode == MODE_V_EEPROM) {
        ui->labelVerify->setText(QStringLiteral("verify command failed"));
        fail(tr("Verify failed: the logger refused a read."));
    }
}

void bootLoader::autoVerifyStart()
{
    // Those bootloaders report no check sums.
    if (blVersion == 1 || drum->drumData->isIvr()) {
        // Without check sums to compare, the acknowledged pages alone count as success.
        autoSuccess();
        return;
    }
    drum->sendBLCommand(CMD_BL_REQUEST_CS);
    expect(EXPECT_CS, CS_TIMEOUT_MS);
}

void bootLoader::verifyCS(int eepromCS, int flashCS)
{
    if (waiting != EXPECT_CS) {
        qCDebug(lcBootLoader) << "check sums not waited for";
        return;
    }
    expect(EXPECT_NOTHING, 0);
    qCDebug(lcBootLoader) << "logger sums" << eepromCS << flashCS << "file sums" << file.eepromCS << file.flashCS;
    // Both flash sums are brought to unsigned 32 bits before they are compared, so a sum that
    // arrives as -1 equals 0xFFFFFFFF.
    if (eepromCS == file.eepromCS && quint32(flashCS) == quint32(file.flashCS)) {
        autoSuccess();
        return;
    }
    qWarning() << "firmware check sums differ: logger EEPROM" << eepromCS << "flash" << flashCS << ", file EEPROM"
               << file.eepromCS << "flash" << file.flashCS;
    fail(tr("Burn failed: the firmware in the logger does not match the file."));
}

void bootLoader::autoSuccess()
{
    expect(EXPECT_NOTHING, 0);
    // Set outright, because the write progress stops short of 100: with 5 pages the last
    // acknowledgement gives 100 * 4 / 5 = 80.
    ui->progressBar->setValue(100);
    autoBurn = false;
    showBusy(false);
    ui->labelBurn->setText(tr("burn successful"));
    // Set before the confirm command goes out, so it is already in place if a ready frame follows
    // quickly.
    drum->ignoreOneBootLoaderReady = true;
    drum->sendBLCommand(CMD_BL_CONFIRM);
    drum->isBootLoader = false;
}

// Counts flash and EEPROM pages as one row. With 8 flash and 2 EEPROM pages, EEPROM page 1 gives
// 100 * 9 / 10 = 90 while writing. Verifying uses the upper half of the bar: flash page 4 gives 50
// + 20 = 70.
void bootLoader::updateProgrss()
{
    const int n = file.flashPackets.size();
    const int total = n + file.eepromPackets.size();
    // Without pages there is nothing to divide by, so the bar stays where it is.
    if (total == 0)
        return;
    switch (mode) {
    case MODE_W_FLASH: ui->progressBar->setValue(100 * lastTransmitted / total); break;
    case MODE_W_EEPROM: ui->progressBar->setValue(100 * (lastTransmitted + n) / total); break;
    case MODE_V_FLASH: ui->progressBar->setValue(50 + 50 * lastTransmitted / total); break;
    case MODE_V_EEPROM: ui->progressBar->setValue(50 + 50 * (lastTransmitted + n) / total); break;
    default: break;
    }
}

// ---- the service steps --------------------------------------------------------------

void bootLoader::on_buttonStartBootLoader_clicked()
{
    if (!unlocked)
        return;
    // An unrecognised logger is sent nothing, but the step labels are cleared in either case.
    if (drum->drumData->isLoggerRecognized()) {
        if (drum->drumData->drumType == LOGGER_IVRANE)
            drum->sendIvrCommand(CMD_IVR_BL_RUN);
        else
            drum->sendBLCommand(CMD_BL_RUN);
    }
    for (QLabel* l : {ui->labelRun, ui->labelVerify, ui->labelWrite, ui->labelOpenFile, ui->labelStartBootLoader})
        l->clear();
}

void bootLoader::on_buttonReply_clicked()
{
    if (unlocked)
        drum->sendBLCommand(CMD_BL_ASK_REPLY);
}

void bootLoader::on_buttonRunSoftware_clicked()
{
    if (unlocked)
        drum->sendBLCommand(CMD_BL_CONFIRM);
}

void bootLoader::on_buttonVerify_clicked()
{
    if (!unlocked || !hexFormat || file.flashPackets.isEmpty()) {
        ui->labelVerify->setText(tr("Open a firmware file first"));
        return;
    }
    // A verify starts with flash page 0 and moves on to the EEPROM in verifyNextPacket(), as the
    // write does.
    mode = MODE_V_FLASH;
    lastTransmitted = 0;
    readPage(true, 0);
}

// Only the start address is sent. The content comes back through verifyNextPacket(), which
// compares it with the same packet.
void bootLoader::readPage(bool flash, int index)
{
    const dataPacket& p = (flash ? file.flashPackets : file.eepromPackets).at(index);
    drum->sendBLCommand(flash ? CMD_BL_READ_PROG_MEM_PAGE : CMD_BL_READ_EEPROM_PAGE, p.start);
    expect(EXPECT_PAGE, READ_TIMEOUT_MS);
}

void bootLoader::verifyNextPacket(int address, QByteArray data)
{
    if (waiting != EXPECT_PAGE || (mode != MODE_V_FLASH && mode != MODE_V_EEPROM)) {
        qCDebug(lcBootLoader) << "page read-back not waited for";
        return;
    }
    // Leaves waiting, mode and index untouched, so the repeated page is accepted as the answer to
    // the same step.
    if (address == -1) {
        // The link asks for the same page once more; the step's time-out stays.
        ui->labelVerify->setText(QStringLiteral("got bad CS"));
        return;
    }
    // The link keeps a timer of its own for the command. It is stopped before the next read, which
    // starts a new wait.
    drum->stopBLTimer();
    expect(EXPECT_NOTHING, 0);
    updateProgrss();
    if (mode == MODE_V_FLASH) {
        const dataPacket& p = file.flashPackets.at(lastTransmitted);
        if (p.compare(address, data) != 0) {
            ui->labelVerify->setText(ui->labelVerify->text() + QStringLiteral("Fail"));
            fail(tr("Verify failed: the logger's page at 0x%1 differs from the file.").arg(hex(p.start)));
            return;
        }
        ui->labelVerify->setText(QStringLiteral("PROG MEM 0x%1").arg(hex(p.start)));
        ++lastTransmitted;
        if (lastTransmitted < file.flashPackets.size()) {
            readPage(true, lastTransmitted);
            return;
        }
        mode = MODE_V_EEPROM;
        // Same marker as in writeNextPacket(): the answer just handled was a flash page, so there
        // is no EEPROM page to compare yet.
        lastTransmitted = -1;
    }
    if (lastTransmitted >= 0) {
        const dataPacket& p = file.eepromPackets.at(lastTransmitted);
        if (p.compare(address, data) != 0) {
            ui->labelVerify->setText(QStringLiteral("EEPROM check - fail"));
            fail(tr("Verify failed: the logger's EEPROM at 0x%1 differs from the file.").arg(hex(p.start)));
            return;
        }
        ui->labelVerify->setText(QStringLiteral("EEPROM MEM 0x%1").arg(hex(p.start)));
    }
    ++lastTransmitted;
    // Without EEPROM pages the index goes from -1 to 0, which is not below size 0, and the verify
    // ends here as OK.
    if (lastTransmitted < file.eepromPackets.size()) {
        readPage(false, lastTransmitted);
        return;
    }
    ui->labelVerify->setText(QStringLiteral("OK"));
    mode = MODE_IGNORE;
    if (autoBurn)
        autoSuccess();
}

// ---- junior data file ---------------------------------------------------------------

void bootLoader::writeNextJostelString()
{
    if (waiting != EXPECT_STRING) {
        qCDebug(lcBootLoader) << "data block confirmation not waited for";
        return;
    }
    // Stops the link's command timer before the next block is sent under a new one.
    drum->stopCmdTimer();
    expect(EXPECT_NOTHING, 0);
    ui->labelBurn->setText(tr("line %1 OK").arg(lastTransmitted));
    ++lastTransmitted;
    const int blocks = file.jostelLongData.size();
    // The index was raised just before, so the bar counts confirmed blocks: the first of 4 gives
    // 25, and the last gives 100.
    if (blocks > 0)
        ui->progressBar->setValue(100 * lastTransmitted / blocks);
    if (lastTransmitted < blocks) {
        drum->sendCommandWithTimeout(CMD_JT_WRITE_STRINGS, file.jostelLongData.at(lastTransmitted), 50);
        expect(EXPECT_STRING, STRING_TIMEOUT_MS);
        return;
    }
    ui->labelBurn->setText(tr("Done! %1 lines sent").arg(blocks));
    autoBurn = false;
    showBusy(false);
}

// ---- time-outs and failures -----------------------------------------------------------

void bootLoader::expect(Expect what, int ms)
{
    // One answer at most is waited for. A new call replaces the earlier expectation and restarts
    // the time, so each step gets its full time-out.
    waiting = what;
    if (what == EXPECT_NOTHING)
        stepTimer->stop();
    else
        stepTimer->start(ms);
}

void bootLoader::stepTimedOut()
{
    QString what;
    // lastTransmitted still names the block that was sent last, since it moves on only after a
    // confirmation.
    switch (waiting) {
    case EXPECT_READY: what = tr("the logger did not start its bootloader"); break;
    case EXPECT_ERASE: what = tr("the logger did not report the erase"); break;
    case EXPECT_ACK: what = tr("the logger did not confirm a page"); break;
    case EXPECT_CS: what = tr("the logger did not report its check sums"); break;
    case EXPECT_PAGE: what = tr("the logger did not send a page back"); break;
    case EXPECT_STRING: what = tr("the logger did not confirm line %1").arg(lastTransmitted); break;
    case EXPECT_NOTHING: return;
    }
    if (waiting == EXPECT_ACK)
        ui->labelWrite->setText(QStringLiteral("write command failed"));
    else if (waiting == EXPECT_PAGE)
        ui->labelVerify->setText(QStringLiteral("verify command failed"));
    fail(tr("Failed: %1.").arg(what));
}

// Common end of every failed step. It stops the step timer and both link timers and returns to a
// state from which a new burn can start. With mode and autoBurn reset, a late ready frame does not
// start writing again.
void bootLoader::fail(const QString& why)
{
    qWarning().noquote() << "firmware update:" << why;
    expect(EXPECT_NOTHING, 0);
    drum->stopBLTimer();
    drum->stopCmdTimer();
    mode = MODE_IGNORE;
    // Remembered before the flag is cleared, because the hint to press Burn again belongs only to
    // an automatic burn and not to a service step.
    const bool wasBurning = autoBurn;
    autoBurn = false;
    showBusy(false);
    ui->labelBurn->setText(wasBurning ? why + QLatin1Char(' ') + tr("Press Burn to try again.") : why);
}
