#pragma once
// Everything known about the logger of one slot: its kind and firmware, setup,
// configuration, clock, sensor list and stored experiments; and the decoders of
// every frame it sends (identification, status, live data, download, bootloader).
//
// Frame handlers take a pointer to one whole frame and its length; the bytes are
// valid only during the call. All of it runs on the GUI thread.
//
// Sensors are made through SensorPool and live until the program ends: the slot's
// experiment data keeps pointers to them after they leave this list.

#include "commandtype.h"
#include "expinfo.h"
#include "loggersource.h"
#include "quadrixconst.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class QTimer;
class Sensor;
class SensorPool;

class QuadrixData : public QObject, public LoggerSource
{
    Q_OBJECT

public:
    // Sensors come from `pool`, the process-wide pool when none is given.
    QuadrixData(bool junior, int index, QObject* parent = nullptr, SensorPool* pool = nullptr);
    ~QuadrixData() override;

    // ---- Tables ----
    QStringList RateNames;      // by rate index 0..9
    QVector<double> Rates;      // seconds between samples, by rate index
    QStringList IvrRateNames;   // by force-logger rate index 1..5 (entry 0 unused)
    QVector<double> IvrRates;
    QStringList SamplesNames;   // by samples index 0..4; entry 3 follows the logger type
    QStringList TrigTypeNames;  // by trigger type 0..2

    // ---- Logger state ----
    int index;
    short drumType = 0;
    short firmwareVersion = 0;
    short firmwareSmallVersion = 0;
    short Ivr_HardwareVersion = 0;
    short Ivr_SoftwareVersion = 0;
    int mode = -1;
    short rate = 2;             // always a valid index of Rates
    short samples = 1;          // always a valid index of SamplesNames
    short nExp = 0;
    short trigType = 0;         // always a valid index of TrigTypeNames
    short trigSens = 7;
    short trigLevel = 25;
    short rangeSens = 0;
    short rangeMin = 0;
    bool confSound = false;
    bool confFarenheit = false;
    bool confBTEnabled = false;
    bool confGPSEnabled = false;
    bool confHPA = false;
    int confLanguage = 0;
    QDateTime clock;            // the logger's clock, UTC
    short Ivr_rate = 2;         // always 1..5
    short Ivr_samples = 0;
    bool Ivr_drawOnline = true;
    bool Ivr_invertForce = false;
    short Ivr_gain = 285;
    short Ivr_offset1 = 0;
    short Ivr_offset2 = 0;
    bool hasPhotogate = false;
    bool hasPhotogateCompatibleSensor = false;
    bool photogateEnabled = false;
    double photoObjW = 0.05;    // metres
    QVector<int> activePositions;
    int extTempIndex = -1;
    int extIndex1 = -1;
    int extIndex2 = -1;
    int extID1 = -1;
    int extID2 = -1;
    bool recognized = false;
    bool sensIDsReceived = false;
    short lastRunRate = -1;
    short lastRunSamples = -1;
    short lastRunMask = -1;
    int dataLen = MAX_FRAME_LENGTH;

    // ---- Stored experiments ----
    QVector<expInfo*> expList;

    // ---- Live data ----
    // Whole live frames of the same kind buffered behind the one being handled.
    int samplesWaiting = 0;

    // ---- Download ----
    short actRate = 0;
    short actSamp = 0;

    // ---- Queries ----
    bool isIdle() const { return mode == 0; }
    bool isFastRate() const { return rate >= 6; }
    bool isIvr() const { return ivr; }
    void setIvr(bool tf) { ivr = tf; }
    bool isLoggerRecognized() const { return recognized; }
    void setLoggerRecognized(bool tf);
    bool isExtSens1(int i) const { return i == extIndex1; }
    bool isExtSens2(int i) const { return i == extIndex2; }
    int getExtSensID1() const { return extID1; }
    int getExtSensID2() const { return extID2; }
    QVector<Sensor*> getSensors() const override { return sensors; }
    Sensor* sensorAt(int position) const override
    {
        return position >= 0 && position < sensors.size() ? sensors.at(position) : nullptr;
    }
    int getIndexByID(int id) const override;
    Sensor* getSensByID(int id) const;
    Sensor* getSensByID(int id, int* virtNum) const;
    Sensor* getSensByName(const QString& name, int* virtNum) const;
    QString getRateNameFromDT(double dt) const;

    unsigned short activeSensorMask() const;
    int bytesPerSample(unsigned short mask) const;
    void setActiveByMask(unsigned short mask);
    void setActiveSensors(const QVector<Sensor*>& list) override;
    void keepLastRunParameters();

    // Rate mapping between the firmware's rate code and the rate index.
    int fixedRate(int code) const;
    int fixedRateDecrease(int index) const;
    bool isIncludedInRateMenu(int index) const;

    // Counts the sensor lists made from sensor-ID frames: it moves on whenever a
    // sensor-ID frame brings a list other than the one in use, whose objects an open
    // experiment may still hold (the same list again keeps its objects).
    int sensorListGeneration() const { return sensorGeneration; }

    void setSensorAt(int position, int id);
    void replaceSensor(bool first, int id);
    void setDrumType(int type);

    // ---- Frame identification (used by PortListener) ----
    // A packetKind: PACKET_WAIT (len 0), PACKET_JUNK (len = bytes to drop), a frame
    // kind (len = its length), or PACKET_DAMAGED (len = bytes to drop, *damagedKind =
    // the frame's kind) for a logger's or force logger's frame whose check byte is
    // wrong. Bootloader frames are handed on whatever their check byte. The frames whose
    // check byte is only logged (sensor list, external-sensor event, snapshots, self-test)
    // are handed on with a wrong one when their bytes fit their kind and the next frame
    // starts right after them; until the bytes after such a frame arrive the answer is
    // PACKET_WAIT, unless `lineQuiet` says that nothing more came for a while. May set
    // samplesWaiting and the live-mask cache.
    int identifyPacket(QByteArray buf, int* len);
    int identifyPacket(const unsigned char* b, int n, int* len, int* damagedKind = nullptr, bool lineQuiet = false);

    // ---- Download readers ----
    // Samples to take: the announced number, no more than the whole samples buffered.
    int getBufferNSamp() const override;
    int countChannels() const;
    QVector<QVector<double>> getSamplesVector() override;
    double downloadInterval() const override { return actRate >= 0 && actRate < Rates.size() ? Rates.at(actRate) : 0.0; }
    double photoObjectWidth() const override { return photoObjW; }
    void setDownloadActive(unsigned short mask);
    const QByteArray& downloadBuffer() const { return dlBuffer; }
    int getExpectedPackets() const { return expectedPackets; }
    bool isDownloading() const { return downloading; }
    // A request that brings nothing is made again after this long (at once after a
    // damaged packet), the resend and the request for the next packet taking turns. A
    // download is given up when no packet came for LINK_STALL_MS; with every packet in,
    // it is complete when the status that ends it is still missing after END_REQUESTS
    // request periods.
    static constexpr int PACKET_REQUEST_MS = 400;
    static constexpr int END_REQUESTS = 2;
    // Ends a download that the slot manager found failed (it did not start, stalled or
    // lost its link) without a report of its own: a late end of it is then ignored.
    void abandonDownload();
    // The download command went out (the slot link calls it as it sends the command).
    // The logger answers with the status that starts the download; when that status is
    // lost or damaged, packet 0 is asked for after PACKET_REQUEST_MS all the same, and
    // a good packet 0 starts the download.
    void downloadRequested();

public slots:
    void handleSensID(unsigned char* frame, int len);
    void handleStatus(unsigned char* frame, int len);
    void handleIvrStatus(unsigned char* frame, int len);
    void handleExtEvent(unsigned char* frame, int len);
    void handleOrvantaSensors(int ext1, int ext2);

    void handleOnline(unsigned char* frame, int len);
    void handleTelemetry(unsigned char* frame, int len);
    void handleTestData(unsigned char* frame, int len);
    void handleIvrFetch(unsigned char* frame, int len);
    void handleIvrOnlineSlow(unsigned char* frame, int len);
    void handleIvrOnlineFast(unsigned char* frame, int len);

    void handleInfoPacket(unsigned char* frame, int len);
    void handleDataPacket(unsigned char* frame, int len);
    void timeoutWaitingPacket();
    void downloadStalled();

    // A logger's or force logger's frame of this kind (a packetKind) was dropped for
    // its wrong check byte.
    void handleDamagedFrame(int kind);

    void handleProgMem(unsigned char* frame, int len);
    void handleEEPROM(unsigned char* frame, int len);
    void HandleBLCS(unsigned char* frame, int len);

signals:
    void needLoggerType();
    void communicationEstablished(int index);
    void recognizedIvr();
    void statusReceived();
    void loggerTypeChanged();
    void loggerMode();
    void commandAccepted(int index, commandType cmd);
    void runTerminated(int index, int reason);
    void runTerminated(int index, bool user);
    // The logger reports that a run has started (its own button or the host's start).
    void runStarted(int index);
    void calibrationResult(int reason);
    void gotJostelString();
    void temperatureChangeWarning(int index);

    void onlineReceived(int index, short currentSample, QVector<QVector<double>> samplesBlock, int samplesWaiting);
    void newSnapReceived();
    void testDataReceived(QVector<unsigned char> data);

    void needNextPacket();
    // Ask the logger to send the packet it sent last once more.
    void needPacketAgain();
    void donePacket(int packNum, int expPack);
    void downloadComplete(int index, bool success);
    void stopTransmission();

    void gotBootloaderMem(int address, QByteArray data);
    void gotBootloaderCS(int eepromCS, int flashCS);

private:
    Sensor* makeSensor(int id);
    void sensorListChanged() { cachedMask = -1; }
    // A rate index from the wire, kept inside Rates: a code beyond the table
    // becomes the fastest rate of the logger's firmware.
    short validRate(int index) const;
    double firmware() const { return firmwareVersion + firmwareSmallVersion / 100.0; }
    int firmwareBand() const; // 0 old, 1 middle, 2 new
    void clearExpList();
    // A bad entry of the experiment table: the list is emptied and the logger told to stop.
    void refuseExpTable();
    static bool checkByteNotActedOn(int kind);
    // Whether a frame's bytes are what its kind carries (used for a wrong check byte).
    bool fitsItsKind(int kind, const unsigned char* b, int L) const;
    void statusEvent(int event);
    void downloadBegins();
    void downloadEnds();
    // The download state of a download about to take packet 0.
    void resetDownload();
    // No status started the requested download in time: packet 0 is asked for.
    void startWithoutStatus();
    // The awaited packet (or the end of the download) did not come intact: ask again.
    // `damaged`: a packet came with a wrong check byte, so the logger did send one.
    void askForPacketAgain(bool damaged);
    bool allPacketsIn() const { return lastPacket >= 0 && lastPacket + 1 >= expectedPackets; }
    // Reports the end of the download; `why` (logged) when it ends without its end status.
    void finishDownload(bool success, const char* why);
    int downloadStride() const;
    void logSensorList(const char* when) const;

    bool junior;
    SensorPool* pool;
    bool ivr = false;
    QVector<Sensor*> sensors;

    // The sensor-ID frame's channel bytes the list was made from (and the language rule
    // applied to them); empty when the list came from elsewhere.
    QByteArray sensorListKey;
    int sensorGeneration = 0;

    int cachedMask = -1;
    int cachedBytesPerSample = 0;
    int ivrFrameCounter = 0;

    QByteArray dlBuffer;
    bool downloading = false;
    bool startAwaited = false;  // a download was requested and nothing has started it yet
    bool startedUnseen = false; // started without its status, and no packet taken yet
    int lastPacket = -1;
    int expectedPackets = 1;
    bool resendNext = true;     // the next request made again is a resend
    bool resendAsked = false;   // a resend was asked for since the last packet taken
    int endRequests = 0;        // request periods without the end status, every packet in
    int downloadBytesPerSample = 0;
    QTimer* packetTimer = nullptr;
    QTimer* stallTimer = nullptr; // no packet for LINK_STALL_MS: the download is given up
    bool expTableComing = false;  // the logger is sending its experiment table

    bool isFahrenheit = false;
    // Records taken out of expList stay valid for whoever still holds them.
    std::vector<std::unique_ptr<expInfo>> expStore;

    static bool temperatureWarningShown;
};
