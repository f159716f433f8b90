/*
 * Builds the basic setup dialog from logger 0 and turns the user's choices back into logger
 * settings. createAll makes the controls once, and modifyAll then copies the logger's state into
 * them, both on status updates and after a refusal. Click and menu handlers go the other way: they
 * check that no logger is recording, write the data, and on ordinary loggers send a setup command.
 * A force logger takes its own path, which writes only logger 0's data. The handlers work only
 * after isReady is set, and on_Exit_clicked is the common way out.
 */
#include "loggerbasicsetup.h"
#include "ui_loggerbasicsetup.h"

#include "multiconnectionsmanager.h"
#include "quadrixconst.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "quadrixtypes.h"
#include "sensor.h"
#include "setupcommon.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSplitter>

#include <vector>

namespace {

constexpr int RATE_100HZ = 5;
constexpr int RATE_100000HZ = 9;
constexpr int RATE_MENU_START = 2;      // 1/Sec, always offered
constexpr int SAMPLES_MENU_START = 1;   // 100 samples
constexpr int SAMPLE_TYPES_COUNT = 4;
constexpr int IVR_SAMPLE_TYPES_COUNT = 5;
// Compared with Ivr_rate, which counts from 1, not with a menu position: the fifth menu entry, at
// position 4, gives Ivr_rate 5.
constexpr int IVR_RATE_500HZ = 5;
// Vernier voltage: what a socket's menu shows when its sensor has no Vernier code.
constexpr int VERNIER_DEFAULT_POSITION = 37;

// The socket menu's position of the sensor the logger has in that socket: its
// Vernier code minus 1, or the default for the generic input and the maker's sensors.
int socketMenuPosition(const Sensor* s)
{
    // A null sensor also gets the default, so callers need no check of their own.
    if (!s || !Sensor::isIDVernier(s->ID))
        return VERNIER_DEFAULT_POSITION;
    // Codes count from 1 and menu positions from 0: code 1 selects position 0, and code 38 selects
    // position 37, the same entry as the default.
    return Sensor::IDToCode(s->ID) - 1;
}

} // namespace

int loggerBasicSetup::titlesSize = 12;
int loggerBasicSetup::textSize = 9;

loggerBasicSetup::loggerBasicSetup(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::loggerBasicSetup)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->setupUi(this);
}

loggerBasicSetup::~loggerBasicSetup()
{
    delete ui;
}

// The widget stays the caller's. Passing null turns the window log off, while addLogLine still
// writes to the debug output.
void loggerBasicSetup::setLogWidget(QPlainTextEdit* widget)
{
    logText = widget;
    LOG_WINDOW = widget != nullptr;
}

void loggerBasicSetup::addLogLine(const QString& line)
{
    qDebug().noquote() << line;
    if (LOG_WINDOW && logText)
        logText->appendPlainText(line);
}

// False until createAll has set drumData, so it can be asked at any time.
bool loggerBasicSetup::isForceLogger() const
{
    return drumData && drumData->drumType == LOGGER_IVRANE;
}

// Meant to run once for each dialog: it appends to the layouts, the menus and the box lists
// without clearing them. The manager must be non-null and hold a logger in slot 0, as both are
// used unchecked.
void loggerBasicSetup::createAll(multiConnectionsManager* manager)
{
    addLogLine(QStringLiteral("loggerBasicSetup:createAll"));
    mDrum = manager;
    drum = mDrum->drumAt(0);
    drumData = drum->drumData;
    sensors = drumData->getSensors();
    iconDim = SetupCommon::is4K() ? 64 : 32;

    // The force direction exists only on the force logger, so elsewhere the box is hidden and left
    // unconnected.
    if (!isForceLogger())
        ui->invertForceBox->hide();
    else
        connect(ui->invertForceBox, &QCheckBox::clicked, this, [this] { somethingChanged(); });

    QFont valueFont = ui->comboRate->font();
    valueFont.setPointSize(textSize);

    for (int i = 0; i < sensors.size(); ++i) {
        const Sensor* s = sensors.at(i);
        auto* box = new QCheckBox(s->name);
        box->setFont(valueFont);
        box->setIcon(QIcon(s->iconNameColor));
        box->setCheckable(true);
        box->setIconSize(QSize(iconDim, iconDim));
        // clicked comes only from the user, unlike toggled, so the setChecked calls in modifyAll
        // never reach this handler.
        connect(box, &QCheckBox::clicked, this, [this] {
            if (isForceLogger())
                somethingChanged();
            else
                applyChange(CHANGE_SENSORS);
        });
        // Sensors in an external socket get a check box and a sensor menu side by side; the others
        // get the check box alone.
        const bool first = drumData->isExtSens1(i);
        if (!first && !drumData->isExtSens2(i)) {
            ui->vboxSensors->addWidget(box);
        } else {
            auto* split = new QSplitter(Qt::Horizontal);
            auto* combo = new QComboBox;
            combo->addItems(Sensor::vernierList());
            // The sensor the socket holds now, not the one the last socket event named.
            combo->setCurrentIndex(socketMenuPosition(s));
            // Connected after the starting selection is made, so that selection does not count as
            // a replacement of the sensor. The two slots differ only in the socket they pass to
            // changeSocket.
            connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    first ? &loggerBasicSetup::vernierChanged : &loggerBasicSetup::vernierChanged2);
            combo->setFont(valueFont);
            combo->setMaximumHeight(iconDim);
            split->addWidget(box);
            split->addWidget(combo);
            ui->vboxSensors->addWidget(split);
            // With a Vernier or generic sensor the menu names the sensor, so the box loses its
            // text. Otherwise the box keeps the name and the menu is hidden, but it still exists
            // for a later sensor change.
            if (Sensor::isIDVernierOrExternal(s->ID))
                box->setText(QString());
            else
                combo->hide();
            // One menu is appended per external socket, in sensor order; modifyAll relies on that
            // order to find the menu again.
            comboBoxes.append(combo);
        }
        sensBoxes.append(box);
    }

    if (!isForceLogger()) {
        // The two Altiq types are offered rates up to index 5, the others up to index 9.
        const int highest = (drumData->drumType == LOGGER_ALTIQ_OLD || drumData->drumType == LOGGER_ALTIQ)
                                ? RATE_100HZ
                                : RATE_100000HZ;
        // Rates left out of the menu shift the later ones: if only index 1 were skipped, rate 5
        // would stand at position 4. Position and rate must therefore be converted with fixedRate
        // and fixedRateDecrease, never used for each other.
        for (int index = 0; index <= highest && index < drumData->RateNames.size(); ++index)
            if (drumData->isIncludedInRateMenu(index))
                ui->comboRate->addItem(drumData->RateNames.at(index));
        ui->comboRate->setCurrentIndex(RATE_MENU_START);
        ui->comboSamples->addItems(drumData->SamplesNames.mid(0, SAMPLE_TYPES_COUNT));
    } else {
        // The name at index 0 is skipped, so position 0 stands for Ivr_rate 1 and position 4 for
        // Ivr_rate 5.
        ui->comboRate->addItems(drumData->IvrRateNames.mid(1, IVR_RATE_500HZ));
        ui->comboRate->setCurrentIndex(0);
        ui->comboSamples->addItems(drumData->SamplesNames.mid(0, IVR_SAMPLE_TYPES_COUNT));
    }
    connect(ui->comboRate, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        if (isForceLogger())
            somethingChanged();
        else
            applyChange(CHANGE_RATE);
    });
    // Only a starting position, set before the signal is connected; modifyAll replaces it with the
    // logger's own value.
    ui->comboSamples->setCurrentIndex(SAMPLES_MENU_START);
    connect(ui->comboSamples, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        if (isForceLogger())
            somethingChanged();
        else
            applyChange(CHANGE_SAMPLES);
    });
    connect(ui->photogateGroupBox, &QGroupBox::clicked, this, &loggerBasicSetup::photoGateChanged);
    ui->comboRate->setFont(valueFont);
    ui->comboSamples->setFont(valueFont);
    // The window's style sheet moves the menus' arrow into the room of their text and
    // pads a drop-down whose width it leaves unset, which the boxes' size does not
    // count: "100000/Sec" read "100000/S" under the arrow, and the list, as wide as the
    // box, cut it to "100...Sec". Here the arrow keeps to a drop-down of its own width.
    const QString arrowRoom = QStringLiteral("QComboBox::down-arrow { left: 0px; } QComboBox::drop-down { width: %1px; }")
                                  .arg(iconDim / 2);
    ui->comboRate->setStyleSheet(arrowRoom);
    ui->comboSamples->setStyleSheet(arrowRoom);

    // Shows the real state while the handlers are still held back by isReady; from the next line
    // on, a user's change is acted on.
    modifyAll();
    isReady = true;

    QFont titleFont = ui->labelRate->font();
    titleFont.setPointSize(titlesSize);
    titleFont.setWeight(QFont::Normal);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->groupBoxSensors, ui->labelRate, ui->labelSamples,
                                                      ui->invertForceBox, ui->photogateGroupBox})
        w->setFont(titleFont);

    // A recording logger takes no setup: say so now instead of refusing every change.
    if (!SetupCommon::busyLoggers(mDrum).isEmpty()) {
        // The dialog is complete at this point; the caller has to read the flag after createAll to
        // know not to show it.
        dontOpenFlag = true;
        SetupCommon::showBusyWarning(this);
    }
}

// Copies the logger's state into the controls, and also writes the photogate state and card width
// from the controls into the data. It does nothing before createAll.
void loggerBasicSetup::modifyAll()
{
    if (!drumData)
        return;
    // Showing the logger's state is not a user's change: no handler runs.
    const QSignalBlocker blockRate(ui->comboRate);
    const QSignalBlocker blockSamples(ui->comboSamples);
    // A blocker cannot be copied, only moved, which std::vector allows. All of them last until the
    // function returns, so every socket menu stays silent throughout.
    std::vector<QSignalBlocker> blockSockets;
    for (QComboBox* c : comboBoxes)
        blockSockets.emplace_back(c);

    ui->photogateGroupBox->setVisible(drumData->hasPhotogateCompatibleSensor || drumData->hasPhotogate);
    if (drumData->hasPhotogate) {
        ui->photogateGroupBox->setCheckable(false);
        ui->photogateGroupBox->setChecked(true);
    }
    // A group box that cannot be checked stands for a photogate that is present, and so counts as
    // enabled.
    drumData->photogateEnabled = !ui->photogateGroupBox->isCheckable() || ui->photogateGroupBox->isChecked();
    double width = 0;
    // Text that is not a number, empty text included, gives a width of 0 rather than the last good
    // one.
    drumData->photoObjW = SetupCommon::readNumber(ui->cardWidthLineEdit->text(), &width) ? width : 0.0;

    ui->diagram->setMinimumSize(iconDim, iconDim);
    ui->gateIcon->setMinimumSize(iconDim, iconDim);

    // Fetched again because a replaced sensor can change the list; the bounds below keep the loop
    // within the boxes createAll made.
    sensors = drumData->getSensors();
    int k = 0;
    for (int i = 0; i < sensors.size() && i < sensBoxes.size(); ++i) {
        const Sensor* s = sensors.at(i);
        QCheckBox* box = sensBoxes.at(i);
        box->setChecked(s->active);
        if (!drumData->isExtSens1(i) && !drumData->isExtSens2(i))
            continue;
        if (k >= comboBoxes.size())
            continue;
        // k counts external sockets only, while i counts all sensors. With sockets at sensors 4
        // and 6, their menus are 0 and 1.
        QComboBox* combo = comboBoxes.at(k++);
        const bool maker = Sensor::isIDZanti(s->ID);
        // Text and icon are renewed only when the kind or name of the sensor has changed.
        if (maker && box->text() != s->name) {
            box->setText(s->name);
            box->setIcon(QIcon(s->iconNameColor));
        } else if (!maker && !box->text().isEmpty()) {
            box->setText(QString());
            box->setIcon(QIcon(s->iconNameColor));
        }
        // Also when the box already names nothing: a refused choice must not stay on show.
        if (!maker)
            combo->setCurrentIndex(socketMenuPosition(s));
        combo->setVisible(!maker);
    }

    if (!isForceLogger()) {
        // The stored rate is turned into a position in the shortened menu; applyChange makes the
        // reverse step with fixedRate.
        ui->comboRate->setCurrentIndex(drumData->fixedRateDecrease(drumData->rate));
        ui->comboSamples->setCurrentIndex(drumData->samples);
    } else {
        ui->invertForceBox->setChecked(drumData->Ivr_invertForce);
        ui->comboRate->setCurrentIndex(drumData->Ivr_rate - 1);
        int position = 0;
        // The force logger stores the number of samples itself, so the entry is found by its text:
        // 100 selects the entry that reads 100. Without a match in positions 4 to 1 the menu falls
        // back to position 0.
        for (int p = 4; p >= 1; --p) {
            if (p < drumData->SamplesNames.size() && drumData->SamplesNames.at(p).toInt() == drumData->Ivr_samples) {
                position = p;
                break;
            }
        }
        ui->comboSamples->setCurrentIndex(position);
    }
}

// Must be called before the controls are read for a change: when it refuses, modifyAll has already
// put them back to the logger's values, so the caller has to stop at once.
bool loggerBasicSetup::refuseWhenBusy()
{
    const QList<int> busy = SetupCommon::busyLoggers(mDrum);
    if (busy.isEmpty())
        return false;
    addLogLine(QStringLiteral("setup refused: loggers recording %1").arg(
        [&busy] { QStringList l; for (int i : busy) l << QString::number(i); return l.join(','); }()));
    modifyAll();
    dontOpenFlag = true;
    SetupCommon::showBusyWarning(this);
    return true;
}

void loggerBasicSetup::somethingChanged()
{
    if (!isReady)
        return;
    if (isForceLogger())
        applyForceLogger();
    else
        applyChange(CHANGE_ALL);
}

void loggerBasicSetup::somethingChanged(int)
{
    somethingChanged();
}

// Applies the settings named by the bits in what to logger 0, then to the other slots, and sends
// the setup to the first connected logger. Bits can be combined, as in CHANGE_ALL.
void loggerBasicSetup::applyChange(int what)
{
    if (!isReady || refuseWhenBusy())
        return;
    const int ratePosition = ui->comboRate->currentIndex();
    const int samplesPosition = ui->comboSamples->currentIndex();
    // A menu without a selection changes nothing.
    if (ratePosition < 0)
        what &= ~CHANGE_RATE;
    // Clearing the bit keeps -1 from being stored as the number of samples, while the other
    // requested changes still go through.
    if (samplesPosition < 0)
        what &= ~CHANGE_SAMPLES;

    if (what & CHANGE_SENSORS)
        for (int i = 0; i < sensors.size() && i < sensBoxes.size(); ++i)
            sensors.at(i)->active = sensBoxes.at(i)->isChecked();
    if (what & CHANGE_RATE)
        drumData->rate = short(drumData->fixedRate(ratePosition));
    if (what & CHANGE_SAMPLES)
        drumData->samples = short(samplesPosition);

    // Starts at 1 because slot 0's data was written above and is the source of the copy.
    for (int slot = 1; slot < mDrum->nDefDrums(); ++slot) {
        QuadrixData* other = mDrum->drumDataAt(slot);
        if (what & CHANGE_RATE)
            other->rate = drumData->rate;
        if (what & CHANGE_SAMPLES)
            other->samples = drumData->samples;
        if (what & CHANGE_SENSORS) {
            for (Sensor* s : other->getSensors()) {
                // Sensors are matched by ID, since their order can differ between loggers: one at
                // index 4 here follows the same ID at index 2 of logger 0. A sensor that logger 0
                // lacks is switched off.
                const int at = drumData->getIndexByID(s->ID);
                s->active = at >= 0 && sensors.at(at)->active;
            }
        }
    }
    addLogLine(QStringLiteral("setup changed: rate %1 samples %2 mask %3")
                   .arg(drumData->rate)
                   .arg(drumData->samples)
                   .arg(drumData->activeSensorMask(), 4, 16, QLatin1Char('0')));
    mDrum->sendCommandToFirstLogger(CMD_QUADRIX_LOGGING_SETUP);
    // Makes on_Exit_clicked send the setup to all loggers and report the dialog as accepted.
    needToUpdateAll = true;
}

// Takes over all controls at once, then corrects the choice of sensors to what the rate allows.
// The closing modifyAll shows any correction in the boxes.
void loggerBasicSetup::applyForceLogger()
{
    if (refuseWhenBusy())
        return;
    if (ui->comboRate->currentIndex() >= 0)
        drumData->Ivr_rate = short(ui->comboRate->currentIndex() + 1);
    bool ok = false;
    // An entry whose text is not a whole number leaves the stored count as it was.
    const int samples = ui->comboSamples->currentText().toInt(&ok);
    if (ok)
        drumData->Ivr_samples = short(samples);
    drumData->Ivr_invertForce = ui->invertForceBox->isChecked();
    Sensor::setInvertForce(drumData->Ivr_invertForce);

    const bool fast = drumData->Ivr_rate == IVR_RATE_500HZ;
    int lastActive = -1;
    int nActive = 0;
    for (int i = 0; i < sensors.size() && i < sensBoxes.size(); ++i) {
        Sensor* s = sensors.at(i);
        // The old state must be read before the next statement overwrites it; it tells which
        // sensor to keep if the user has unchecked the last one.
        if (s->active)
            lastActive = i;
        // At the fastest rate sensors 1 and 3 cannot be active, whatever their boxes say.
        s->active = sensBoxes.at(i)->isChecked() && !(fast && (i == 1 || i == 3));
        nActive += s->active ? 1 : 0;
    }
    // The force logger needs one active sensor; with none before either, it keeps sensor 0.
    if (nActive == 0 && !sensors.isEmpty())
        sensors.at(lastActive >= 0 ? lastActive : 0)->active = true;
    // The fallback above can bring back sensor 1 or 3. If only sensor 3 was active and the user
    // picks the fastest rate, the loop turns it off, the fallback turns it on again, and this step
    // moves the choice to sensor 0.
    if (fast && sensors.size() > 3 && (sensors.at(1)->active || sensors.at(3)->active)) {
        sensors.at(0)->active = true;
        sensors.at(1)->active = false;
        sensors.at(3)->active = false;
    }
    modifyAll();
}

// Puts the chosen Vernier sensor into the first or second external socket and sends the setup to
// logger 0 alone. A negative index means that the menu has no selection, and changes nothing.
void loggerBasicSetup::changeSocket(bool first, int vernierIndex)
{
    if (!isReady || vernierIndex < 0 || refuseWhenBusy())
        return;
    // Menu positions follow the sensor IDs from VERNIER_FIRST on, so position 0 gives
    // VERNIER_FIRST itself. The cached list is fetched again afterwards, as it may still hold the
    // replaced sensor.
    drumData->replaceSensor(first, VERNIER_FIRST + vernierIndex);
    sensors = drumData->getSensors();
    drum->sendCommand(CMD_QUADRIX_LOGGING_SETUP);
}

void loggerBasicSetup::vernierChanged(int index)
{
    changeSocket(true, index);
}

void loggerBasicSetup::vernierChanged2(int index)
{
    changeSocket(false, index);
}

void loggerBasicSetup::photoGateChanged()
{
    if (!isReady || refuseWhenBusy())
        return;
    drumData->replaceSensor(true, ORVANTA_PHOTOGATE_HEART);
    sensors = drumData->getSensors();
    // Has to come before applyChange, which reads the boxes: without it the old check marks would
    // be written over the active states of the new sensor list.
    modifyAll();
    applyChange(CHANGE_SENSORS);
}

void loggerBasicSetup::updateStatus()
{
    qDebug() << "SETUPLOGGER: update received";
    modifyAll();
}

void loggerBasicSetup::rightClickOnSens(QPoint)
{
    qDebug() << "right click on sens";
}

// The exit button, reject and closing the window all end here. The first call wins, so the loggers
// get the final setup once; as exited is never reset, a dialog object serves for one showing.
void loggerBasicSetup::on_Exit_clicked()
{
    if (exited)
        return;
    exited = true;
    if (needToUpdateAll)
        mDrum->sendCmdToAll(CMD_QUADRIX_LOGGING_SETUP);
    // The result tells the caller whether any setup was sent through applyChange.
    done(needToUpdateAll ? QDialog::Accepted : QDialog::Rejected);
}

void loggerBasicSetup::reject()
{
    on_Exit_clicked();
}

void loggerBasicSetup::closeEvent(QCloseEvent* event)
{
    on_Exit_clicked();
    event->accept();
}
