#pragma once
// The logger's side of the wire protocol, played for tests: a Quadrix logger, a force-and-acceleration
// logger or a bootloader. It turns host frames into replies and runs live and stored experiments.
// All I/O goes through callbacks so that the pty and the event loop stay in emulatormain.cpp.
// Plain C++17: this is a test peer written independently of the program's own link code.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

std::string hexOf(const uint8_t* p, size_t n);
inline std::string hexOf(const Bytes& b) { return hexOf(b.data(), b.size()); }

// Deterministic sample values. Word k of the sensor at list position p in sample n:
//   ramp: (a + b*p + c*k + d*n) mod 65536 (force logger: mod 4096, k = 0)
//   sine: 32768 + round(12000 * sin(2*pi*(n/50 + p/8))) + 100*k (force logger: /16)
struct ValueFormula {
    bool sine = false;
    long a = 1000, b = 1000, c = 100, d = 1;
    // The sine's middle and swing for a list position, where the demo gives them.
    std::map<int, std::pair<long, long>> waves;
    uint16_t word(int p, int k, long n) const;
    uint16_t reading12(int p, long n) const;
};

struct StoredExperiment {
    int number = 0;
    uint16_t mask = 0;
    uint8_t rateCode = 0;
    int samples = 0;
    uint8_t start[6] = {0};        // BCD day, month, year-2000, hour, minute, second (UTC)
    double startEpoch = 0;
    uint8_t ext1 = 0, ext2 = 0;    // logger codes of the external sensors
    std::vector<int> widths;       // byte width of each sensor of the mask, in list order
    std::vector<int> positions;    // list position of each sensor of the mask
    bool manual = false;           // recorded at the manual rate: 6 extra bytes before each sample
    ValueFormula values;
};

class QuadrixEmulator {
public:
    QuadrixEmulator();

    // Output: the emulator asks for a frame to be sent after delayMs (0 = now).
    std::function<void(const Bytes&, double delayMs)> sendFrame;
    // A line for the test's log (stdout).
    std::function<void(const std::string&)> logLine;
    // Monotonic milliseconds.
    std::function<double()> nowMs;
    // Commands of the transport (drop, stall, pacing ...): returns true when it took the line.
    std::function<bool(const std::string& line, std::string* error)> transport;

    // Host bytes as they arrive; frames are split, logged ("RX ...") and handled.
    void receive(const uint8_t* data, size_t n);
    // Timers: live samples, run ends, deferred work. Returns ms until the next due work (-1: none).
    double tick();
    // One control command line; returns "" when fine, else an error text.
    std::string command(const std::string& line);

    // Whether the logger has frames for a run going on (for the main loop's idea of "busy").
    bool running() const { return run.active; }
    // Hooks: commands run once when an event happens ("clock", "run-end", "download-end").
    std::multimap<std::string, std::string> hooks;

private:
    // ---- configuration and state of a logger
    int loggerType = 36;
    int fwMajor = 4, fwMinor = 5;
    uint8_t channels[16] = {1, 2, 4, 5, 21, 32, 39, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t extNibbles = 0;
    std::map<int, int> widthOverride;
    uint16_t mask = 0x007F;
    uint8_t rateCode = 2;
    uint8_t samplesIndex = 1;
    uint8_t trigType = 0, trigSens = 7;
    int16_t trigLevel = 25;
    uint8_t extCode1 = 0, extCode2 = 0;
    uint8_t rangeSens = 0;
    int16_t rangeMin = 0;
    uint8_t configFlags = 0x04, language = 0;
    uint8_t testBytes[8] = {0x1F, 1, 2, 3, 4, 5, 6, 7};
    int calibrationResult = 1;
    bool infoWithExt = false;      // experiment-table entries of type 0x55 instead of 0x45
    bool dataWithExt = false;      // download packets of type 0x54 instead of 0x44
    std::vector<StoredExperiment> experiments;
    double clockBaseUtc = 0;       // seconds since the epoch at clockSetAtMs
    double clockSetAtMs = 0;
    ValueFormula values;
    double intervalOverrideMs = 0; // 0: from the rate
    int runSamplesOverride = 0;    // 0: from the samples index
    int streamMode = 0;            // 0 auto (by rate index), 1 always stream, 2 never stream
    uint8_t runStatusEvent = 16;   // the event of a status answer while a run goes on (`runstatus`)

    // ---- force-and-acceleration logger
    bool force = false;
    uint8_t forcePrefix2 = 0x79;
    int forceStatusLen = 18;
    uint8_t ivrHw = 0x12, ivrSw = 0x21;
    uint8_t ivrRate = 2;
    uint16_t ivrSamples = 100;
    int16_t ivrGain = 285, ivrOff1 = 10, ivrOff2 = -20;
    int ivrFrameType = 0;          // 0: by rate, else 0xF0..0xF3

    // ---- bootloader
    bool bootloader = false;
    int blVersion = 2;
    std::vector<uint8_t> flash, eeprom;
    // The end of the flash a page write may reach: the junior logger's is larger.
    size_t flashEnd() const { return loggerType == 240 ? JUNIOR_FLASH_END : STANDARD_FLASH_END; }
    static constexpr size_t STANDARD_FLASH_END = 0x20000;
    static constexpr size_t JUNIOR_FLASH_END = 0x2A800;
    // Writes one memory to a file, byte for byte.
    std::string dumpMemory(const std::string& which, const std::string& path);

    // ---- a run
    struct Run {
        bool active = false;
        bool streamed = true;
        bool hostStarted = false;
        long sample = 0;           // next sample number
        long total = 0;
        double intervalMs = 0;
        double nextDue = 0;
        bool suspended = false;    // sends nothing until resumed (`suspend`, `resume`)
        StoredExperiment record;
    } run;
    uint8_t mode = 0;              // 0 idle, 1 running

    // ---- download and table
    struct Download {
        bool active = false;
        bool ended = false;
        std::string stream;
        int packets = 0;
        int next = 0;
        int lastSent = -1;
        bool withExt = false;
        const StoredExperiment* exp = nullptr;
    } dl;

    // ---- faults
    std::map<std::string, int> badCheck;   // frame kind -> frames left to corrupt
    std::map<std::string, long> cutEvery;  // frame kind -> every Nth frame goes out cut in half
    std::map<std::string, long> cutCount;  // frame kind -> frames of it sent since `cut` was set
    struct Flip { long sample; int byte; int bit; };
    std::vector<Flip> flips;               // bits to flip in the live frame of a sample
    std::map<int, int> badPackets;         // download packet -> sendings left with a wrong check byte
    size_t noiseBytes = 0;                 // random bytes sent before every live frame
    uint64_t noiseState = 1;
    std::set<int> losePackets;
    std::map<int, double> slowPackets;
    std::map<std::string, int> withhold;   // command kind -> commands left to ignore (-1 forever)
    int refuseWrites = 0;                  // bootloader page writes answered "bad"
    int losePages = 0;                     // bootloader page writes answered OK but not kept
    bool txLog = false;
    double busyUntil = 0;                  // host frames wait while the logger is busy
    std::deque<Bytes> pendingHost;
    struct Deferred { double at; std::string cmd; };
    std::vector<Deferred> deferred;

    std::string rx;
    double lastRxMs = 0;

    // helpers
    void out(const std::string& kind, Bytes frame, double delayMs = 0);
    // A live frame of sample n (logger or force logger) with the live faults applied.
    void sendLive(const std::string& kind, Bytes frame, long n);
    void sendPacket(int number, double delayMs);
    void fireSampleHook(long n);
    void log(const std::string& s) { if (logLine) logLine(s); }
    void fireHook(const std::string& event);
    int splitHost(const std::string& b, bool* bad) const;
    void handleHost(const Bytes& f);
    void handleLogger(const Bytes& f);
    void handleForce(const Bytes& f);
    void handleBootloader(const Bytes& f);
    bool withheld(const std::string& kind);

    // ---- the end of a download: `endstatus`, `on packet K`
    enum class EndStatus { Normal, Lost, Damaged };
    EndStatus endStatus = EndStatus::Normal; // what becomes of the status that ends a download
    void sendDownloadEnd();
    void firePacketHook(int k);
    bool downloadEndCommand(const std::vector<std::string>& t, std::string* error);

    // ---- the start of a download: `startstatus`
    EndStatus startStatus = EndStatus::Normal; // the same fates for the status that starts a download
    void sendDownloadStart();
    bool downloadStartCommand(const std::vector<std::string>& t, std::string* error);

    struct Pos { int id; int width; };
    std::vector<Pos> sensorList() const;
    int widthOf(int id) const;
    int rateIndex(int code) const;
    double rateIntervalMs(int index) const;
    int samplesFor(int index) const;
    void clockBcd(uint8_t* six, double offsetS = 0) const;

    Bytes statusFrame(uint8_t event) const;
    Bytes sensorIdFrame() const;
    Bytes liveFrame(long n) const;
    Bytes snapshotFrame() const;
    Bytes forceStatusFrame(uint8_t event) const;
    Bytes forceLiveFrame(long firstSample, int type) const;
    Bytes forceSnapshotFrame() const;
    Bytes infoFrame(const StoredExperiment& e) const;
    Bytes dataPacket(int number) const;
    StoredExperiment makeExperiment(int samples, uint16_t m, uint8_t code) const;
    std::string sampleBytes(const StoredExperiment& e) const;

    void startRun(bool hostStarted, long samples);
    void endRun(uint8_t event);
    void sendNextPacket();
    void processPending();
    void runDeferred();
    int forceFrameType() const;
    int forceSamplesPerFrame(int type) const;

    // ---- damaged first frames and number errors: `cutsample`, `shift`, `restart`
    std::set<long> cutSamples;             // live frames of these samples go out cut in half, once each
    struct Shift { long sample; int up; int down; int delta; };
    std::vector<Shift> shifts;             // two-byte errors that keep the byte sum
    // Applies `cutsample` and `shift` to the live frame of sample n.
    void damageLive(Bytes& frame, long n);
    bool liveDamageCommand(const std::vector<std::string>& t, std::string* error);
};
