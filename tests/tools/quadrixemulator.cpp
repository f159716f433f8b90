/*
 * Plays the device end of a byte protocol, so that host software can be exercised without
 * hardware: a data logger, a force variant of it, and a bootloader for either. Host bytes enter
 * through receive, which cuts them into checked frames and queues them; processPending passes them
 * to the handler for the current state, and answers leave through out. Time is driven by tick,
 * which works off the queue, the deferred commands and the samples of a run, and returns when it
 * wants to be called again. Text lines given to command set the state and arm faults, and hooks
 * and deferred lines come back through it. Readings are computed from position and sample number,
 * so a live stream and the later download of the same run agree.
 */
#include "quadrixemulator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

namespace {

// Returns the two's complement of the byte sum, so that all bytes of a sealed frame add up to 0
// modulo 256. For 2E 69 83 the sum is 0x11A, its low byte 0x1A, and the check byte 0xE6.
uint8_t checkByte(const Bytes& b)
{
    unsigned s = 0;
    for (uint8_t c : b)
        s += c;
    return uint8_t(0u - s);
}

// Appends the check byte to the caller's own buffer and returns that buffer. It has to be the last
// step of building a frame, and done once: bytes added later are not covered by the sum.
Bytes& seal(Bytes& b)
{
    b.push_back(checkByte(b));
    return b;
}

// Packs two decimal digits into one byte, so 37 becomes 0x37. Hundreds are dropped, which leaves
// the two-digit year of a clock field.
uint8_t toBcd(int v) { return uint8_t(((v / 10) % 10) * 16 + v % 10); }
int fromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// High byte first, the order of the 16-bit fields in the frames built here.
void put16(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

std::vector<std::string> tokens(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> t;
    std::string w;
    while (in >> w)
        t.push_back(w);
    return t;
}

// Succeeds only if the whole string is a number, and leaves *v alone otherwise, so callers can
// preset a default. Base 0 follows the C prefixes: "0x10" is 16 and "010" is 8. Callers that need
// plain decimal or hex pass the base.
bool toLong(const std::string& s, long* v, int base = 0)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    long r = std::strtol(s.c_str(), &end, base);
    if (*end)
        return false;
    *v = r;
    return true;
}

bool toDouble(const std::string& s, double* v)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    double r = std::strtod(s.c_str(), &end);
    if (*end)
        return false;
    *v = r;
    return true;
}

// Joins the tokens before cutting them into pairs, so "2E 69 83" and "2E6983" give the same three
// bytes. An odd number of digits fails. No tokens at all succeeds with an empty result, which
// callers must test for, and a failure midway leaves the bytes read so far in out.
bool parseHex(const std::vector<std::string>& t, size_t from, Bytes* out)
{
    std::string all;
    for (size_t i = from; i < t.size(); ++i)
        all += t[i];
    if (all.size() % 2)
        return false;
    for (size_t i = 0; i < all.size(); i += 2) {
        long v;
        if (!toLong(all.substr(i, 2), &v, 16))
            return false;
        out->push_back(uint8_t(v));
    }
    return true;
}

// Rebuilds the tail of a command line with single spaces; hooks and deferred commands store it and
// later pass it back to command as a line of its own.
std::string restOf(const std::vector<std::string>& t, size_t from)
{
    std::string s;
    for (size_t i = from; i < t.size(); ++i)
        s += (i > from ? " " : "") + t[i];
    return s;
}

} // namespace

std::string hexOf(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    // Two digits and one separator per byte.
    s.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Gives the 16-bit reading for position p, word k of that sensor and sample n. It depends on
// nothing but these and the formula's settings, so the same sample can be computed again at any
// time with the same result.
uint16_t ValueFormula::word(int p, int k, long n) const
{
    if (sine) {
        // The wave repeats every 50 samples, and each position runs an eighth of a turn ahead of
        // the one before. With the defaults, position 2 at sample 0 is at its peak: 32768 + 12000
        // = 44768. Further words of the same sensor sit 100 higher each, so they can be told
        // apart.
        const auto wave = waves.find(p);
        const long mid = wave == waves.end() ? 32768 : wave->second.first;
        const long swing = wave == waves.end() ? 12000 : wave->second.second;
        return uint16_t(mid + std::lround(swing * std::sin(2 * M_PI * (n / 50.0 + p / 8.0))) + 100 * k);
    }
    // The remainder of a negative number is negative in C++, so 65536 is added and the remainder
    // taken again: -1 becomes 65535.
    return uint16_t(((a + b * p + c * k + d * n) % 65536 + 65536) % 65536);
}

// The 12-bit counterpart of word for the force frames. It has no word index, so c plays no part,
// and the per-position waves are not consulted. The sine stays between 1298 and 2798 and so fits
// 12 bits; the ramp is wrapped into 0..4095.
uint16_t ValueFormula::reading12(int p, long n) const
{
    if (sine)
        return uint16_t(2048 + std::lround(750 * std::sin(2 * M_PI * (n / 50.0 + p / 8.0))));
    return uint16_t(((a + b * p + d * n) % 4096 + 4096) % 4096);
}

// Both memories start out as 0xFF throughout, the same state the bootloader's erase gives the
// flash. The logger's clock starts at the time of the machine running the emulator.
QuadrixEmulator::QuadrixEmulator()
    : flash(JUNIOR_FLASH_END, 0xFF), eeprom(0x400, 0xFF)
{
    clockBaseUtc = double(std::time(nullptr));
}

// ---------------------------------------------------------------- sensors, rates, clock

int QuadrixEmulator::widthOf(int id) const
{
    // An override set by the width command wins over the table, so a test can give an ID a width
    // the table does not know. IDs not listed take two bytes, one word.
    auto o = widthOverride.find(id);
    if (o != widthOverride.end())
        return o->second;
    switch (id) {
    case 7: return 12;   // GPS: latitude, longitude, speed, course
    case 14: return 6;   // colorimeter: red, green, blue
    case 35: return 6;   // three-axis acceleration
    case 22: return 4;   // pulse: rate and wave
    case 8: case 9: return 4;
    default: return 2;
    }
}

// Lists the connected sensors in channel order with empty channels left out. A position is
// therefore an index into this list and not a channel number: channels 7, 0, 14 give positions 0
// and 1. Mask bits, live frames and stored experiments all count in these positions.
std::vector<QuadrixEmulator::Pos> QuadrixEmulator::sensorList() const
{
    std::vector<Pos> list;
    for (uint8_t ch : channels) {
        if (!ch)
            continue;
        // Channel values 32 and 39 stand for an extended sensor when their half of extNibbles is
        // not zero, the high half for 32 and the low half for 39. With extNibbles 0x30, a channel
        // holding 32 gets ID 103.
        int id = ch;
        if (ch == 32 && (extNibbles >> 4))
            id = 100 + (extNibbles >> 4);
        else if (ch == 39 && (extNibbles & 15))
            id = 100 + (extNibbles & 15);
        list.push_back({id, widthOf(id)});
    }
    return list;
}

// The shifts run one after another, so the firmware tests see the index already moved by the type.
// For type 17 with firmware 4.05, code 5 becomes 6 and then 8. The final clamp keeps the result a
// valid index into the interval table whatever code the host sent.
int QuadrixEmulator::rateIndex(int code) const
{
    // The firmware's rate codes shift against the host's rate table by model and firmware band.
    int index = code;
    const int v = fwMajor * 100 + fwMinor;
    if (loggerType == 17 && index >= 4)
        index += 1;
    if (v >= 400 && v <= 402 && index == 7)
        index = 9;
    if (v >= 403 && index >= 6)
        index += 2;
    return std::min(std::max(index, 0), 9);
}

// Index 0 has no interval: tick takes no timed samples when it is 0, makeExperiment marks such
// experiments as manual, and samples come from the sample command instead.
double QuadrixEmulator::rateIntervalMs(int index) const
{
    static const double ms[10] = {0, 60000, 1000, 102.4, 40.96, 10.24, 1.024, 0.042, 0.03944, 0.0101745};
    return ms[std::min(std::max(index, 0), 9)];
}

int QuadrixEmulator::samplesFor(int index) const
{
    // Type 240 takes 3000 samples where the others take 10000. An index outside the table gives
    // 100.
    static const int n[5] = {10, 100, 1000, 10000, 30000};
    if (index == 3 && loggerType == 240)
        return 3000;
    return (index >= 0 && index < 5) ? n[index] : 100;
}

// Writes day, month, year, hour, minute and second as BCD. The time is the last one set plus what
// has passed on the emulator's own clock since, in UTC, so no local time zone shifts the bytes the
// host reads back.
void QuadrixEmulator::clockBcd(uint8_t* six, double offsetS) const
{
    time_t t = time_t(clockBaseUtc + (nowMs() - clockSetAtMs) / 1000.0 + offsetS);
    std::tm tm{};
    gmtime_r(&t, &tm);
    six[0] = toBcd(tm.tm_mday);
    six[1] = toBcd(tm.tm_mon + 1);
    six[2] = toBcd(tm.tm_year + 1900 - 2000);
    six[3] = toBcd(tm.tm_hour);
    six[4] = toBcd(tm.tm_min);
    six[5] = toBcd(tm.tm_sec);
}

// ---------------------------------------------------------------- frames the logger sends

Bytes QuadrixEmulator::statusFrame(uint8_t event) const
{
    // The event code comes straight after the frame type and often equals the opcode being
    // answered: 68 is 0x44, the download request. The experiment count has one byte and stops at
    // 255. The whole frame is 33 bytes with its check byte, and its fields mirror what setup,
    // config and the control commands last stored.
    Bytes b{0x2E, 0x69, 0x83, event, uint8_t(loggerType), toBcd(fwMajor), toBcd(fwMinor), mode,
            uint8_t(std::min<size_t>(experiments.size(), 255))};
    put16(b, mask);
    b.push_back(rateCode);
    b.push_back(samplesIndex);
    uint8_t clock[6];
    clockBcd(clock);
    b.insert(b.end(), clock, clock + 6);
    b.push_back(0);
    b.push_back(0);
    b.push_back(trigType);
    b.push_back(trigSens);
    put16(b, uint16_t(trigLevel));
    b.push_back(extCode1);
    b.push_back(extCode2);
    b.push_back(rangeSens);
    put16(b, uint16_t(rangeMin));
    b.push_back(configFlags);
    b.push_back(language);
    return seal(b);
}

Bytes QuadrixEmulator::sensorIdFrame() const
{
    // Sends all 16 channels as they are, empty ones included, so the host has to drop the zeros
    // itself to arrive at the positions used by sensorList.
    Bytes b{0x2E, 0x69, 0x82};
    b.insert(b.end(), channels, channels + 16);
    b.push_back(extNibbles);
    return seal(b);
}

// One frame with the readings of sample n for the positions selected in mask. Readings come from
// the run's own record, so a values command given during a run changes nothing until the next run
// starts.
Bytes QuadrixEmulator::liveFrame(long n) const
{
    const auto list = sensorList();
    Bytes body;
    for (size_t p = 0; p < list.size() && p < 16; ++p) {
        if (!(mask & (1u << p)))
            continue;
        // Whole words are written until the width is covered, and an odd width then loses its last
        // byte: width 3 writes two words and keeps 3 of the 4 bytes. The value depends on p and
        // not on how many positions are selected, so changing the mask does not change a sensor's
        // readings.
        for (int k = 0; k * 2 < list[p].width; ++k)
            put16(body, run.record.values.word(int(p), k, n));
        body.resize(body.size() - (list[p].width % 2));
    }
    // The length byte counts the complete frame: 4 leading bytes, 2 of mask, 2 of sample number
    // and the check byte make the 9. The sample number is sent as its low 16 bits, so sample 65536
    // goes out as 0.
    Bytes b{0x2E, 0x69, 0x84, uint8_t(body.size() + 9)};
    put16(b, mask);
    put16(b, uint16_t(n));
    b.insert(b.end(), body.begin(), body.end());
    return seal(b);
}

// Covers every connected sensor regardless of the mask, and takes the current values setting
// instead of the run's copy. Without a run it shows sample 0. The 5 added to the length are the 4
// leading bytes and the check byte.
Bytes QuadrixEmulator::snapshotFrame() const
{
    const auto list = sensorList();
    const long n = run.active ? run.sample : 0;
    Bytes body;
    for (size_t p = 0; p < list.size(); ++p) {
        for (int k = 0; k * 2 < list[p].width; ++k)
            put16(body, values.word(int(p), k, n));
        body.resize(body.size() - (list[p].width % 2));
    }
    Bytes b{0x2E, 0x69, 0x81, uint8_t(body.size() + 5)};
    b.insert(b.end(), body.begin(), body.end());
    return seal(b);
}

// Comes in two lengths, 16 and 18 bytes; the long form has its own type byte and the gain as an
// extra field. The other fields keep their order, so offsets lie two bytes later in the long form.
Bytes QuadrixEmulator::forceStatusFrame(uint8_t event) const
{
    Bytes b{0x3E, forcePrefix2, uint8_t(forceStatusLen == 16 ? 0x83 : 0x84), event, ivrHw, ivrSw, mode, ivrRate};
    put16(b, ivrSamples);
    if (forceStatusLen != 16)
        put16(b, uint16_t(ivrGain));
    put16(b, uint16_t(ivrOff1));
    put16(b, uint16_t(ivrOff2));
    b.push_back(0);
    return seal(b);
}

// A frame type forced with the ivrframe command wins; 0 means it follows from the rate, with
// faster rates packing more samples into each frame.
int QuadrixEmulator::forceFrameType() const
{
    if (ivrFrameType)
        return ivrFrameType;
    switch (ivrRate) {
    case 3: return 0xF1;
    case 4: return 0xF2;
    case 5: return 0xF3;
    default: return 0xF0;
    }
}

// This number ties three places together: how many samples forceLiveFrame packs, how far tick
// advances the run, and how long startRun makes the interval between frames. They must keep using
// the same type.
int QuadrixEmulator::forceSamplesPerFrame(int type) const
{
    switch (type) {
    case 0xF1: return 4;
    case 0xF2: return 10;
    case 0xF3: return 50;
    default: return 1;
    }
}

// Packs consecutive samples starting at first into one frame. Five readings take 8 bytes per
// sample, so a type 0xF2 frame with 10 samples has 84 bytes with its start and check byte.
Bytes QuadrixEmulator::forceLiveFrame(long first, int type) const
{
    // Readings are 12 bits, packed two and a half bytes per pair of readings.
    Bytes b{0x3E, forcePrefix2, uint8_t(type)};
    const ValueFormula& f = run.record.values;
    for (int i = 0; i < forceSamplesPerFrame(type); ++i) {
        const long n = first + i;
        uint16_t r[5];
        for (int p = 0; p < 5; ++p)
            r[p] = f.reading12(p, n);
        // The first reading gets two bytes of its own, and the rest share three bytes per pair:
        // 0xABC and 0xDEF become AB CD EF. Type 0xF3 leaves out readings 1 and 3, which brings a
        // sample down to 5 bytes and the 50 samples to a frame of 254 bytes.
        if (type == 0xF3) {
            b.push_back(uint8_t(r[0] >> 8));
            b.push_back(uint8_t(r[0]));
            b.push_back(uint8_t(r[2] >> 4));
            b.push_back(uint8_t(((r[2] & 15) << 4) | (r[4] >> 8)));
            b.push_back(uint8_t(r[4]));
        } else {
            b.push_back(uint8_t(r[0] >> 8));
            b.push_back(uint8_t(r[0]));
            b.push_back(uint8_t(r[1] >> 4));
            b.push_back(uint8_t(((r[1] & 15) << 4) | (r[2] >> 8)));
            b.push_back(uint8_t(r[2]));
            b.push_back(uint8_t(r[3] >> 4));
            b.push_back(uint8_t(((r[3] & 15) << 4) | (r[4] >> 8)));
            b.push_back(uint8_t(r[4]));
        }
    }
    return seal(b);
}

// Unlike the live frames, each reading takes a full 16-bit field here. Values come from the
// current setting, and from sample 0 when no run is going on.
Bytes QuadrixEmulator::forceSnapshotFrame() const
{
    Bytes b{0x3E, forcePrefix2, 0x81};
    const long n = run.active ? run.sample : 0;
    for (int p = 0; p < 5; ++p)
        put16(b, values.reading12(p, n));
    return seal(b);
}

// Describes one stored experiment for the host's table. The variant with the two extra codes has
// its own type byte, by which the host can tell the two lengths apart.
Bytes QuadrixEmulator::infoFrame(const StoredExperiment& e) const
{
    Bytes b{0x2E, 0x69, uint8_t(infoWithExt ? 0x55 : 0x45), uint8_t(e.number)};
    put16(b, e.mask);
    b.push_back(e.rateCode);
    put16(b, uint16_t(e.samples));
    b.insert(b.end(), e.start, e.start + 6);
    if (infoWithExt) {
        b.push_back(e.ext1);
        b.push_back(e.ext2);
    }
    return seal(b);
}

// Freezes all that a stored experiment depends on: start time, selected positions, their widths
// and the value formula. Changing the sensors or values afterwards leaves it as it was. The number
// is not set here; the callers that store the experiment assign it.
StoredExperiment QuadrixEmulator::makeExperiment(int samples, uint16_t m, uint8_t code) const
{
    StoredExperiment e;
    e.mask = m;
    e.rateCode = code;
    e.samples = samples;
    clockBcd(e.start);
    e.startEpoch = clockBaseUtc + (nowMs() - clockSetAtMs) / 1000.0;
    e.ext1 = extCode1;
    e.ext2 = extCode2;
    const auto list = sensorList();
    // Mask bits beyond the connected sensors are dropped here, while e.mask keeps them as given.
    for (size_t p = 0; p < list.size() && p < 16; ++p) {
        if (m & (1u << p)) {
            e.positions.push_back(int(p));
            e.widths.push_back(list[p].width);
        }
    }
    e.manual = rateIndex(code) == 0;
    e.values = values;
    return e;
}

// Produces the complete data of an experiment as the download carries it: sample after sample,
// each with its positions in order. Two sensors of 2 and 4 bytes over 100 samples make 600 bytes,
// or 1200 if manual.
std::string QuadrixEmulator::sampleBytes(const StoredExperiment& e) const
{
    std::string s;
    size_t stride = 0;
    for (int w : e.widths)
        stride += size_t(w);
    // A manual sample has six BCD clock bytes ahead of its readings.
    s.reserve(size_t(e.samples) * (stride + (e.manual ? 6 : 0)));
    for (long n = 0; n < e.samples; ++n) {
        if (e.manual) {
            // A manual sample carries the time it was taken.
            time_t t = time_t(e.startEpoch) + n;
            std::tm tm{};
            gmtime_r(&t, &tm);
            const int f[6] = {tm.tm_mday, tm.tm_mon + 1, tm.tm_year - 100, tm.tm_hour, tm.tm_min, tm.tm_sec};
            for (int v : f)
                s += char(toBcd(v));
        }
        for (size_t i = 0; i < e.widths.size(); ++i) {
            std::string one;
            for (int k = 0; k * 2 < e.widths[i]; ++k) {
                const uint16_t w = e.values.word(e.positions[i], k, n);
                one += char(w >> 8);
                one += char(w & 0xFF);
            }
            // Cuts an odd width down to size just as liveFrame does, so that both show the same
            // bytes for a sample.
            one.resize(size_t(e.widths[i]));
            s += one;
        }
    }
    return s;
}

// Cuts one packet out of the download stream. Each is 766 bytes plus the check byte, whatever it
// holds; the unused tail stays 0xFF, so the host must work out from the sample count where the
// data ends. Packet 0 needs dl.exp to be set.
Bytes QuadrixEmulator::dataPacket(int number) const
{
    // Packet 0 also describes the experiment, so its data starts at byte 17, or 19 with the two
    // extra codes, leaving room for 749 or 747 data bytes.
    const int start0 = dl.withExt ? 19 : 17;
    const size_t cap0 = size_t(766 - start0);
    Bytes b(767, 0xFF);
    b[0] = 0x2E;
    b[1] = 0x69;
    b[2] = dl.withExt ? 0x54 : 0x44;
    b[3] = 0;
    b[4] = uint8_t(number >> 8);
    b[5] = uint8_t(number);
    size_t from, dst;
    if (number == 0) {
        const StoredExperiment& e = *dl.exp;
        b[6] = uint8_t(e.mask >> 8);
        b[7] = uint8_t(e.mask);
        b[8] = e.rateCode;
        b[9] = uint8_t(e.samples >> 8);
        b[10] = uint8_t(e.samples);
        std::memcpy(&b[11], e.start, 6);
        if (dl.withExt) {
            b[17] = e.ext1;
            b[18] = e.ext2;
        }
        from = 0;
        dst = size_t(start0);
    } else {
        // Later packets have 6 leading bytes and 760 of data. Without the extra codes, packet 2
        // starts at stream offset 749 + 760 = 1509. The packet count in the download command is
        // worked out from the same figures, so both must change together.
        from = cap0 + size_t(number - 1) * 760;
        dst = 6;
    }
    for (size_t i = 0; dst + i < 766 && from + i < dl.stream.size(); ++i)
        b[dst + i] = uint8_t(dl.stream[from + i]);
    // Drops the spare last byte so that seal can put the check byte in its place.
    b.resize(766);
    return seal(b);
}

// ---------------------------------------------------------------- output, hooks

void QuadrixEmulator::out(const std::string& kind, Bytes frame, double delayMs)
{
    // The kind's own counter is tried before "any", and the break lets one frame use up just one
    // of them. Inverting the last byte makes the check fail without touching the contents. The
    // frame is a copy, so the caller's bytes stay intact.
    for (const std::string& k : {kind, std::string("any")}) {
        auto it = badCheck.find(k);
        if (it != badCheck.end() && it->second > 0) {
            --it->second;
            frame.back() ^= 0xFF;
            log("EV badcheck " + kind);
            break;
        }
    }
    // Counts the frames of this kind since the cut was set: with N = 3, frames 3, 6 and 9 are
    // halved.
    auto cut = cutEvery.find(kind);
    if (cut != cutEvery.end() && ++cutCount[kind] % cut->second == 0) {
        // The link broke off in the middle of the frame: only its first half goes out.
        frame.resize(frame.size() / 2);
        log("EV cut " + kind);
    }
    // The log shows the frame after the damage above, as it goes out, limited to 12 bytes.
    if (txLog)
        log("TX " + kind + " " + hexOf(frame.data(), std::min<size_t>(frame.size(), 12)) +
            (frame.size() > 12 ? " ..." : ""));
    if (sendFrame)
        sendFrame(frame, delayMs);
}

void QuadrixEmulator::sendLive(const std::string& kind, Bytes frame, long n)
{
    // Flips are matched against the sample number the frame starts with, so for force frames of 4
    // samples only 0, 4, 8 and so on can match. A used flip is removed; one whose byte lies beyond
    // the frame stays armed.
    for (auto it = flips.begin(); it != flips.end();) {
        if (it->sample == n && size_t(it->byte) < frame.size()) {
            // A bit error on the wire: the check byte stays as the logger computed it.
            frame[size_t(it->byte)] ^= uint8_t(1u << it->bit);
            log("EV flip sample=" + std::to_string(n) + " byte=" + std::to_string(it->byte) +
                " bit=" + std::to_string(it->bit));
            it = flips.erase(it);
        } else {
            ++it;
        }
    }
    // Comes after the flips and before out, so the damage works on a frame already sealed, and the
    // counters in out still apply to it.
    damageLive(frame, n);
    if (noiseBytes > 0 && sendFrame) {
        // Line noise ahead of the frame (xorshift: the same bytes in every run).
        Bytes noise(noiseBytes);
        for (uint8_t& b : noise) {
            noiseState ^= noiseState << 13;
            noiseState ^= noiseState >> 7;
            noiseState ^= noiseState << 17;
            b = uint8_t(noiseState >> 24);
        }
        // Goes directly to the link and not through out, so noise is neither logged as a frame nor
        // counted by badcheck or cut.
        sendFrame(noise, 0);
    }
    out(kind, frame);
}

// Resends come through here as well. With a badpacket count of 2, the first sending and the first
// resend of that packet are damaged, and the next one arrives whole.
void QuadrixEmulator::sendPacket(int number, double delayMs)
{
    Bytes p = dataPacket(number);
    auto bad = badPackets.find(number);
    if (bad != badPackets.end()) {
        p.back() ^= 0xFF;
        log("EV badpacket " + std::to_string(number));
        if (--bad->second <= 0)
            badPackets.erase(bad);
    }
    out("data", p, delayMs);
}

void QuadrixEmulator::fireSampleHook(long n)
{
    // Runs for each timed sample, so the common case without hooks leaves before any key is built.
    if (hooks.empty())
        return;
    const std::string key = "sample " + std::to_string(n);
    if (hooks.count(key))
        fireHook(key);
}

// Runs the commands waiting for an event, each of them once. They are copied and removed before
// the first one runs, because a command may itself add hooks or cause the same event; a hook added
// that way waits for the next occurrence.
void QuadrixEmulator::fireHook(const std::string& event)
{
    auto range = hooks.equal_range(event);
    std::vector<std::string> cmds;
    for (auto it = range.first; it != range.second; ++it)
        cmds.push_back(it->second);
    hooks.erase(range.first, range.second);
    for (const std::string& c : cmds) {
        const std::string err = command(c);
        log(err.empty() ? "OK " + c : "ERR " + err + ": " + c);
    }
}

// Tells whether the answer to a command is to be held back, and uses up one count if so; it must
// therefore be asked once per command received. A negative count does not run out, and 0 counts as
// not set.
bool QuadrixEmulator::withheld(const std::string& kind)
{
    for (const std::string& k : {kind, std::string("any")}) {
        auto it = withhold.find(k);
        if (it != withhold.end() && it->second != 0) {
            if (it->second > 0)
                --it->second;
            log("EV withheld " + kind);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- host frames

static unsigned sum8(const std::string& s, size_t n)
{
    // The check byte is part of the n bytes, so an intact frame gives 0.
    unsigned v = 0;
    for (size_t i = 0; i < n; ++i)
        v += uint8_t(s[i]);
    return v & 0xFF;
}

// Checks frames that end in a 16-bit word, high byte first, which brings the sum of the bytes
// before it to 0 modulo 65536. Bytes adding up to 0x0123 need the word FE DD. The length must be
// at least 2.
static bool word16Ok(const std::string& s, size_t len)
{
    unsigned v = 0;
    for (size_t i = 0; i + 2 < len; ++i)
        v += uint8_t(s[i]);
    const unsigned w = (unsigned(uint8_t(s[len - 2])) << 8) | uint8_t(s[len - 1]);
    return ((v + w) & 0xFFFF) == 0;
}

// Looks at the start of the receive buffer and answers with a number: positive is the length of a
// frame, 0 means more bytes are needed, negative is the count of junk bytes to drop. A frame of
// known length with a wrong check is still returned whole, with bad set, so that its contents are
// not searched for new frames.
int QuadrixEmulator::splitHost(const std::string& s, bool* bad) const
{
    const size_t n = s.size();
    auto b = [&](size_t i) { return uint8_t(s[i]); };
    auto junk = [&]() -> int {
        // Starts at 1 so that at least one byte goes each time, even when the first looks like a
        // frame start; otherwise receive would loop on the same bytes. 00 00 47 gives -2 and keeps
        // the 47.
        for (size_t i = 1; i < n; ++i)
            if (b(i) == 0x47 || b(i) == 0x67 || b(i) == 0x57)
                return -int(i);
        return -int(n);
    };
    auto fixed = [&](size_t len) -> int {
        if (n < len)
            return 0;
        *bad = sum8(s, len) != 0;
        return int(len);
    };
    *bad = false;
    if (n == 0)
        return 0;
    const uint8_t b0 = b(0);
    if (b0 != 0x47 && b0 != 0x67 && b0 != 0x57)
        return junk();
    // Start, family and opcode bytes may arrive in separate pieces, so each is waited for before
    // it is read.
    if (n < 2)
        return 0;
    const uint8_t b1 = b(1);
    const bool family = (b0 == 0x47 && (b1 == 0x14 || b1 == 0x16)) || (b0 == 0x67 && (b1 == 0x24 || b1 == 0x26)) ||
                        (b0 == 0x57 && b1 == 0x16);
    if (!family)
        return junk();
    if (n < 3)
        return 0;
    const uint8_t op = b(2);
    if (b0 == 0x47 && b1 == 0x14) {
        switch (op) {
        case 0x11: return fixed(17);
        case 0x44: return fixed(5);
        case 0xCC: return fixed(10);
        case 0xDD: return fixed(6);
        case 0xE0: return fixed(6);
        case 0x91:
            // The data frame says nothing of its length: its end is where the check word fits.
            for (size_t len = 5; len <= n; ++len)
                if (word16Ok(s, len))
                    return int(len);
            return n > 8192 ? junk() : 0;
        default: return fixed(4);
        }
    }
    if (b0 == 0x67 && b1 == 0x24)
        return fixed(op == 0x22 ? 7 : 4);
    if (b0 == 0x57) {
        switch (op) {
        case 0x12: {
            // A flash page: 128 bytes with a check byte, or a junior page of 256 bytes with a check word.
            const bool preferLong = loggerType == 240;
            if (!preferLong && n >= 136 && sum8(s, 136) == 0)
                return 136;
            // A short page with a wrong sum also waits here, since it could be the beginning of a
            // long one. If nothing follows, tick discards it after the silence limit and the host
            // gets no answer.
            if (n < 265)
                return 0;
            if (word16Ok(s, 265))
                return 265;
            if (sum8(s, 136) == 0)
                return 136;
            *bad = true;
            return 136;
        }
        case 0x13: return fixed(8);
        case 0x17: return fixed(22);
        case 0x18: return fixed(6);
        default: return fixed(4);
        }
    }
    return fixed(4);
}

// Takes bytes in pieces of any size and keeps an unfinished frame for the next call. Damaged
// frames are logged and dropped without an answer, so the host has to notice by timeout. Intact
// ones are queued first and handled after the buffer has been cut up.
void QuadrixEmulator::receive(const uint8_t* data, size_t n)
{
    rx.append(reinterpret_cast<const char*>(data), n);
    lastRxMs = nowMs();
    for (;;) {
        bool bad = false;
        const int r = splitHost(rx, &bad);
        if (r == 0)
            break;
        if (r < 0) {
            log("RXJUNK " + hexOf(reinterpret_cast<const uint8_t*>(rx.data()), size_t(-r)));
            rx.erase(0, size_t(-r));
            continue;
        }
        Bytes f(rx.begin(), rx.begin() + r);
        rx.erase(0, size_t(r));
        log((bad ? "RXBAD " : "RX ") + hexOf(f));
        if (!bad)
            pendingHost.push_back(f);
    }
    processPending();
}

// Handles queued frames in order of arrival until the queue is empty or the logger is busy. The
// busy time is checked again for each frame, as handling one, such as a request for a slow packet,
// can set it.
void QuadrixEmulator::processPending()
{
    while (!pendingHost.empty() && nowMs() >= busyUntil) {
        // Taken off the queue before it is handled, so a frame is not handled twice.
        Bytes f = pendingHost.front();
        pendingHost.pop_front();
        handleHost(f);
    }
}

// In the bootloader, every frame goes to its handler. Otherwise the device answers only its own
// family: 0x47 as a logger, 0x67 as a force device, and frames of the other family get no answer.
// The second byte 0x16 or 0x26 is the probe that switches the bootloader on.
void QuadrixEmulator::handleHost(const Bytes& f)
{
    if (bootloader) {
        handleBootloader(f);
        return;
    }
    if (f[0] == 0x47 && f[1] == 0x16) {
        if (force)
            return;
        bootloader = true;
        log("EV bootloader on");
        Bytes r{0x4C, 0x79, 0x11, uint8_t(blVersion)};
        out("bl", seal(r));
        return;
    }
    if (f[0] == 0x67 && f[1] == 0x26) {
        if (!force)
            return;
        bootloader = true;
        log("EV bootloader on");
        Bytes r{0x4C, 0x79, 0x12, 0x00};
        out("bl", seal(r));
        return;
    }
    if (f[0] == 0x47 && !force)
        handleLogger(f);
    else if (f[0] == 0x67 && force)
        handleForce(f);
}

// Carries out one command from the host. The opcode is first translated to the name used by the
// withhold command; opcodes without a name are logged and not answered.
void QuadrixEmulator::handleLogger(const Bytes& f)
{
    const uint8_t op = f[2];
    static const std::map<int, const char*> kinds = {
        {0x10, "status"}, {0x11, "setup"}, {0x22, "start"}, {0x33, "stop"}, {0x44, "download"},
        {0x45, "table"}, {0x46, "next"}, {0x47, "resend"}, {0x48, "stoptx"}, {0x55, "snapshot"},
        {0x88, "delete"}, {0x99, "clear"}, {0xAA, "sensid"}, {0xCC, "clock"}, {0xDD, "config"},
        {0xE0, "calibrate"}, {0xA8, "test"}, {0x91, "strings"}, {0xA9, "a9"}};
    auto k = kinds.find(op);
    if (k == kinds.end()) {
        log("EV unknown command " + hexOf(f));
        return;
    }
    // Checked ahead of the switch, so a withheld command leaves the logger's state as it was and
    // does not merely lose its answer.
    if (withheld(k->second))
        return;
    switch (op) {
    case 0x10:
        // Some loggers repeat their run-start event in every status answer while a run goes on.
        out("status", statusFrame(run.active && mode == 1 ? runStatusEvent : 16));
        break;
    case 0x11:
        // Stores the settings without starting anything. They are read when a run starts, so a
        // setup during a run does not change that run's rate or length.
        mask = uint16_t((f[3] << 8) | f[4]);
        rateCode = f[5];
        samplesIndex = f[6];
        trigType = f[7];
        trigSens = f[8];
        trigLevel = int16_t((f[9] << 8) | f[10]);
        extCode1 = f[11];
        extCode2 = f[12];
        rangeSens = f[13];
        rangeMin = int16_t((f[14] << 8) | f[15]);
        log("EV setup mask=" + std::to_string(mask) + " rate=" + std::to_string(rateCode) +
            " samples=" + std::to_string(samplesIndex));
        out("status", statusFrame(17));
        break;
    case 0x22:
        // A sample count of 0 lets startRun pick the number from the runsamples setting or the
        // samples index.
        startRun(true, 0);
        break;
    case 0x33:
        if (run.active)
            endRun(51);
        else
            out("status", statusFrame(51));
        break;
    case 0x44: {
        const int number = f[3];
        // Starting over discards the state of any earlier download. The data format is copied into
        // dl, so a datatype command midway does not change the packets still to come.
        dl = Download();
        dl.withExt = dataWithExt;
        for (const StoredExperiment& e : experiments)
            if (e.number == number)
                dl.exp = &e;
        if (dl.exp) {
            // The whole stream is built once, here. The added 759 rounds the division up: 2000
            // bytes without the extra codes need 1 + (1251 + 759) / 760 = 3 packets. An empty
            // experiment still has one packet, since packet 0 describes it.
            dl.stream = sampleBytes(*dl.exp);
            const size_t cap0 = size_t(766 - (dl.withExt ? 19 : 17));
            dl.packets = dl.stream.size() <= cap0 ? 1 : 1 + int((dl.stream.size() - cap0 + 759) / 760);
        }
        // Set even if no experiment has the requested number, and before the start status goes
        // out, so losing that status does not keep the host from asking for packets.
        dl.active = true;
        log("EV download-start exp=" + std::to_string(number) + " packets=" + std::to_string(dl.packets));
        sendDownloadStart();
        break;
    }
    case 0x45:
        out("status", statusFrame(69));
        // One frame per stored experiment follows the status, oldest first.
        for (const StoredExperiment& e : experiments)
            out("info", infoFrame(e));
        break;
    case 0x46:
        sendNextPacket();
        break;
    case 0x47:
        // Repeats the packet last sent without moving on. Hooks, loss and delay for that packet
        // belong to sendNextPacket and are not applied again.
        if (dl.active && dl.lastSent >= 0)
            sendPacket(dl.lastSent, 0);
        break;
    case 0x48:
        if (dl.active)
            log("EV download-stopped");
        // Leaves dl.ended alone, unlike a download that ran to its end, which still answers late
        // requests.
        dl.active = false;
        break;
    case 0x55:
        out("snap", snapshotFrame());
        break;
    case 0x88:
        // Experiments are appended and removed at the end or all at once, which keeps each number
        // equal to its place in the list plus one. There is no answer frame.
        if (!experiments.empty())
            experiments.pop_back();
        log("EV deleted-last experiments=" + std::to_string(experiments.size()));
        break;
    case 0x99:
        experiments.clear();
        log("EV cleared");
        break;
    case 0xAA:
        out("sensid", sensorIdFrame());
        break;
    case 0xCC: {
        std::tm tm{};
        tm.tm_mday = fromBcd(f[3]);
        tm.tm_mon = fromBcd(f[4]) - 1;
        // The struct counts years from 1900 and months from 0, so the BCD year 0x24 gives 124 and
        // month 0x01 gives 0.
        tm.tm_year = fromBcd(f[5]) + 100;
        tm.tm_hour = fromBcd(f[6]);
        tm.tm_min = fromBcd(f[7]);
        tm.tm_sec = fromBcd(f[8]);
        // The new base and the moment it was set belong together, because clockBcd adds the time
        // passed since then. Setting one without the other would make the clock jump. The hook
        // runs last and so sees the new time.
        clockBaseUtc = double(timegm(&tm));
        clockSetAtMs = nowMs();
        char text[64];
        std::snprintf(text, sizeof text, "EV clock %04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        log(text);
        fireHook("clock");
        break;
    }
    case 0xDD:
        configFlags = f[3];
        language = f[4];
        log("EV config flags=" + std::to_string(configFlags) + " language=" + std::to_string(language));
        out("status", statusFrame(221));
        break;
    case 0xE0:
        // Results 1 to 5 are reported as events 224 to 228, the first of them being the command's
        // own opcode 0xE0. The clamp keeps other results inside that range.
        out("status", statusFrame(uint8_t(223 + std::min(std::max(calibrationResult, 1), 5))));
        break;
    case 0xA8: {
        Bytes b{0x2E, 0x69, 0xA8};
        b.insert(b.end(), testBytes, testBytes + 8);
        out("test", seal(b));
        break;
    }
    case 0x91:
        // The 5 bytes taken off are the 3 leading ones and the check word.
        log("EV strings bytes=" + std::to_string(f.size() - 5));
        out("status", statusFrame(145));
        break;
    default:
        break;
    }
}

// Answers a request for the next packet. The order matters: the packet's hook runs first, then
// loss is decided, then delay, and only a packet really sent moves the position on.
void QuadrixEmulator::sendNextPacket()
{
    if (!dl.active) {
        // A late request after the end is answered like the end itself.
        if (dl.ended)
            sendDownloadEnd();
        return;
    }
    if (dl.next >= dl.packets) {
        // The state is closed before the status and the hook, so commands run by the hook find the
        // download finished.
        dl.active = false;
        dl.ended = true;
        log("EV download-end packets=" + std::to_string(dl.packets));
        sendDownloadEnd();
        fireHook("download-end");
        return;
    }
    const int k = dl.next;
    // Runs ahead of the checks below so that its commands can still act on this very packet, for
    // example by losing or slowing it.
    firePacketHook(k);
    // A lost packet is not counted as sent: the next request gets the same k, while a resend
    // request repeats the packet before it. The entry is used up by the first loss.
    if (losePackets.erase(k)) {
        log("EV lost packet " + std::to_string(k));
        return;
    }
    double delay = 0;
    auto slow = slowPackets.find(k);
    if (slow != slowPackets.end()) {
        delay = slow->second;
        slowPackets.erase(slow);
        log("EV slow packet " + std::to_string(k));
    }
    sendPacket(k, delay);
    // The logger takes no command before the slow packet is out (set after queueing, so never earlier).
    if (delay > 0)
        busyUntil = nowMs() + delay;
    dl.lastSent = k;
    ++dl.next;
}

// ---------------------------------------------------------------- the end of a download

void QuadrixEmulator::sendDownloadEnd()
{
    // The setting holds until it is changed, so the answers to late requests are lost or damaged
    // in the same way as the first.
    if (endStatus == EndStatus::Lost) {
        log("EV end-status lost");
        return;
    }
    Bytes f = statusFrame(70);
    if (endStatus == EndStatus::Damaged) {
        // Only the check byte is inverted; the contents stay readable but must not be accepted.
        f.back() ^= 0xFF;
        log("EV end-status damaged");
    }
    out("status", f);
}

void QuadrixEmulator::firePacketHook(int k)
{
    const std::string key = "packet " + std::to_string(k);
    if (hooks.count(key))
        fireHook(key);
}

// Returns true when the line is one of its own, even if its arguments are wrong, in which case
// error says so. False leaves the line to the next parser.
bool QuadrixEmulator::downloadEndCommand(const std::vector<std::string>& t, std::string* error)
{
    if (t[0] == "endstatus") {
        if (t.size() == 2 && t[1] == "lost") endStatus = EndStatus::Lost;
        else if (t.size() == 2 && t[1] == "damaged") endStatus = EndStatus::Damaged;
        else if (t.size() == 2 && t[1] == "normal") endStatus = EndStatus::Normal;
        else *error = "expected lost, damaged or normal";
        return true;
    }
    if (t[0] == "on" && t.size() > 1 && t[1] == "packet") {
        // Needs to be recognised before the general on command, which would take "packet" for the
        // name of the event and the number for part of the command. The number is written back in
        // decimal, so "0x3" ends up under the key "packet 3" that firePacketHook looks for.
        long k = 0;
        if (t.size() < 4 || !toLong(t[2], &k) || k < 0) {
            *error = "expected: on packet K COMMAND";
            return true;
        }
        hooks.emplace("packet " + std::to_string(k), restOf(t, 3));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- the start of a download

void QuadrixEmulator::sendDownloadStart()
{
    // Affects the status frame alone. The download is already active by now, so packets can be
    // requested even if the host saw no start.
    if (startStatus == EndStatus::Lost) {
        log("EV start-status lost");
        return;
    }
    Bytes f = statusFrame(68);
    if (startStatus == EndStatus::Damaged) {
        f.back() ^= 0xFF;
        log("EV start-status damaged");
    }
    out("status", f);
}

// Same contract as downloadEndCommand: true means the line was meant for it, with any complaint in
// error.
bool QuadrixEmulator::downloadStartCommand(const std::vector<std::string>& t, std::string* error)
{
    if (t[0] != "startstatus")
        return false;
    if (t.size() == 2 && t[1] == "lost") startStatus = EndStatus::Lost;
    else if (t.size() == 2 && t[1] == "damaged") startStatus = EndStatus::Damaged;
    else if (t.size() == 2 && t[1] == "normal") startStatus = EndStatus::Normal;
    else *error = "expected lost, damaged or normal";
    return true;
}

// Carries out one command for the force device. Withholding is asked for inside each case, so a
// withheld start or stop changes nothing either.
void QuadrixEmulator::handleForce(const Bytes& f)
{
    const uint8_t op = f[2];
    switch (op) {
    case 0x10:
        if (!withheld("status"))
            out("fstatus", forceStatusFrame(16));
        break;
    case 0x22:
        if (withheld("start"))
            break;
        // The clamp to 1..5 also protects the table lookup by rate in startRun. A sample count of
        // 0 makes a run that goes on until it is stopped.
        ivrRate = uint8_t(std::min(std::max<int>(f[3], 1), 5));
        ivrSamples = uint16_t((f[4] << 8) | f[5]);
        startRun(true, ivrSamples);
        break;
    case 0x33:
        if (withheld("stop"))
            break;
        if (run.active)
            endRun(51);
        else
            out("fstatus", forceStatusFrame(51));
        break;
    case 0x55:
        if (!withheld("snapshot"))
            out("fsnap", forceSnapshotFrame());
        break;
    case 0x66:
        log("EV force-calibrate");
        break;
    default:
        log("EV unknown command " + hexOf(f));
        break;
    }
}

// Handles all host frames while the bootloader is on. Writes are answered with 0x14 when accepted
// and 0x15 when refused, reads return the address along with the data, and the mode stays on until
// opcode 0x21 or the bootloader command ends it.
void QuadrixEmulator::handleBootloader(const Bytes& f)
{
    auto ready = [&]() {
        Bytes r = force ? Bytes{0x4C, 0x79, 0x12, 0x00} : Bytes{0x4C, 0x79, 0x11, uint8_t(blVersion)};
        out("bl", seal(r));
    };
    auto answer = [&](uint8_t type) {
        // Only acceptances are turned into refusals, so writes refused for their address do not
        // use up the count. By this point the page has already been stored or lost.
        if (type == 0x14 && refuseWrites > 0) {
            --refuseWrites;
            type = 0x15;
        }
        Bytes r{0x4C, 0x79, type};
        out("bl", seal(r));
    };
    // A bootloader answers its own family's probes with its ready frame.
    if (f[0] == 0x47 || f[0] == 0x67) {
        // True for a 0x67 probe to a force device and a 0x47 probe to a logger; the other two
        // combinations get no answer.
        if ((f[0] == 0x67) == force)
            ready();
        return;
    }
    const uint8_t op = f[2];
    if (withheld("bl"))
        return;
    switch (op) {
    case 0x10:
        ready();
        break;
    case 0x12: {
        // The length alone tells the two page forms apart; splitHost lets no others through.
        const bool isLong = f.size() == 265;
        uint32_t addr = (uint32_t(f[3]) << 24) | (uint32_t(f[4]) << 16) | (uint32_t(f[5]) << 8) | f[6];
        if (isLong)
            addr *= 2;   // the junior page frame carries a word address
        // What remains after 7 leading bytes and the check is 128 or 256 bytes. For the long form,
        // word address 0x0800 means byte address 0x1000.
        const size_t len = f.size() - 7 - (isLong ? 2 : 1);
        if (addr + len > flashEnd()) {
            answer(0x15);
            break;
        }
        // A lost page is acknowledged like a good one but not stored, so the host can notice only
        // by reading back or comparing sums. The counter is shared with the EEPROM writes below.
        if (losePages > 0) {
            --losePages;
            log("EV lost page addr=" + std::to_string(addr));
        } else {
            std::memcpy(&flash[addr], &f[7], len);
            log("EV flash-write addr=" + std::to_string(addr) + " bytes=" + std::to_string(len));
        }
        answer(0x14);
        break;
    }
    case 0x13: {
        // Reads use a byte address for both models, with no doubling. Bytes past the end read as
        // 0xFF, so the answer keeps its length at any address.
        const uint32_t addr = (uint32_t(f[3]) << 24) | (uint32_t(f[4]) << 16) | (uint32_t(f[5]) << 8) | f[6];
        Bytes r{0x4C, 0x79, 0x23, f[3], f[4], f[5], f[6]};
        for (uint32_t i = 0; i < 128; ++i)
            r.push_back(addr + i < flash.size() ? flash[addr + i] : 0xFF);
        out("bl", seal(r));
        break;
    }
    case 0x17: {
        const uint32_t addr = (uint32_t(f[3]) << 8) | f[4];
        // The 16 bytes must fit completely; a write that would run over the end is refused and
        // stores nothing.
        if (addr + 16 > eeprom.size()) {
            answer(0x15);
            break;
        }
        if (losePages > 0) {
            --losePages;
            log("EV lost page eeprom addr=" + std::to_string(addr));
        } else {
            std::memcpy(&eeprom[addr], &f[5], 16);
            log("EV eeprom-write addr=" + std::to_string(addr));
        }
        answer(0x14);
        break;
    }
    case 0x18: {
        const uint32_t addr = (uint32_t(f[3]) << 8) | f[4];
        Bytes r{0x4C, 0x79, 0x24, f[3], f[4]};
        for (uint32_t i = 0; i < 16; ++i)
            r.push_back(addr + i < eeprom.size() ? eeprom[addr + i] : 0xFF);
        out("bl", seal(r));
        break;
    }
    case 0x19:
        std::fill(flash.begin(), flash.end(), 0xFF);
        log("EV erased");
        answer(0x20);
        break;
    case 0x27: {
        // Sums over the application area and the EEPROM, unwritten bytes counting as 0xFF.
        uint32_t fs = 0;
        for (size_t i = 0x1000; i < 0x20000; ++i)
            fs += flash[i];
        unsigned es = 0;
        for (uint8_t c : eeprom)
            es += c;
        Bytes r{0x4C, 0x79, 0x27, uint8_t(es), uint8_t(fs >> 24), uint8_t(fs >> 16), uint8_t(fs >> 8), uint8_t(fs)};
        out("bl", seal(r));
        break;
    }
    case 0x21:
        // There is no answer frame; the next command is simply handled by the logger or force
        // device again.
        bootloader = false;
        log("EV bootloader off");
        break;
    default:
        log("EV unknown command " + hexOf(f));
        break;
    }
}

// Returns an empty string on success and the error text otherwise, as command does. The flash is
// written up to the end for the current model, not the full buffer.
std::string QuadrixEmulator::dumpMemory(const std::string& which, const std::string& path)
{
    const std::vector<uint8_t>* m = which == "flash" ? &flash : which == "eeprom" ? &eeprom : nullptr;
    if (!m)
        return "expected flash or eeprom";
    const size_t size = m == &flash ? flashEnd() : m->size();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return std::string("cannot write ") + path + ": " + std::strerror(errno);
    const bool ok = std::fwrite(m->data(), 1, size, out) == size;
    // The close comes first in the condition so that the file is closed even after a failed write.
    // Its result counts too, because buffered data may fail to reach the disk only then.
    return std::fclose(out) == 0 && ok ? "" : "cannot write " + path;
}

// ---------------------------------------------------------------- runs

void QuadrixEmulator::startRun(bool hostStarted, long samples)
{
    // Replaces any run still going on without storing it; endRun is what stores. Whatever the run
    // needs is copied into it now, so later commands change only the next one.
    run = Run();
    run.hostStarted = hostStarted;
    if (force) {
        const double perSample[6] = {1000, 1000, 102.4, 40.96, 10.24, 2.048};
        run.streamed = true;
        run.total = samples;
        // One tick sends a whole frame, so the time per sample is multiplied by the samples in it:
        // rate 3 gives 40.96 * 4 = 163.84 ms. The interval command is also taken as time per
        // sample here.
        run.intervalMs = (intervalOverrideMs > 0 ? intervalOverrideMs : perSample[ivrRate]) *
                         forceSamplesPerFrame(forceFrameType());
        run.record.values = values;
    } else {
        const int index = rateIndex(rateCode);
        // On automatic, runs are streamed down to 10.24 ms per sample, index 5. Faster ones only
        // count their samples and can be fetched by download afterwards.
        run.streamed = streamMode == 1 || (streamMode == 0 && index <= 5);
        // The count is taken from the caller, then the runsamples setting, then the samples index,
        // whichever is first above 0.
        run.total = samples > 0 ? samples : (runSamplesOverride > 0 ? runSamplesOverride : samplesFor(samplesIndex));
        run.intervalMs = intervalOverrideMs > 0 ? intervalOverrideMs : rateIntervalMs(index);
        // Built with 0 samples; endRun fills in the real count and the number.
        run.record = makeExperiment(0, mask, rateCode);
    }
    run.active = true;
    // The first sample is due at once, but it is sent by a later step of tick, so the start status
    // below goes out ahead of it.
    run.nextDue = nowMs();
    mode = 1;
    log(std::string("EV run-start ") + (hostStarted ? "host" : "logger") + " samples=" + std::to_string(run.total) +
        " streamed=" + (run.streamed ? "yes" : "no"));
    if (force)
        out("fstatus", forceStatusFrame(34));
    else
        out("status", statusFrame(34));
}

void QuadrixEmulator::endRun(uint8_t event)
{
    // Cleared before the hook at the end runs, since a run command is refused while a run is
    // active.
    run.active = false;
    mode = 0;
    std::string stored;
    // Force runs and runs without a sample are not stored. Storing comes before the status frame,
    // whose experiment count then already includes the new one.
    if (!force && run.sample > 0) {
        StoredExperiment e = run.record;
        e.samples = int(run.sample);
        e.number = int(experiments.size()) + 1;
        experiments.push_back(e);
        stored = " exp=" + std::to_string(e.number);
    }
    log("EV run-end samples=" + std::to_string(run.sample) + stored);
    if (force)
        out("fstatus", forceStatusFrame(event));
    else
        out("status", statusFrame(event));
    fireHook("run-end");
}

// Does all work that is due and returns the milliseconds until it should be called again, or -1 if
// nothing is waiting. Calling it late is fine, as missed samples are caught up.
double QuadrixEmulator::tick()
{
    const double now = nowMs();
    processPending();
    runDeferred();
    // A frame left unfinished for more than 300 ms is given up. Otherwise its rest would be glued
    // to the next command and spoil that one too.
    if (!rx.empty() && now - lastRxMs > 300) {
        log("RXJUNK " + hexOf(reinterpret_cast<const uint8_t*>(rx.data()), rx.size()));
        rx.clear();
    }
    double next = -1;
    auto sooner = [&next](double ms) { next = next < 0 ? ms : std::min(next, ms); };
    if (run.active && run.intervalMs > 0) {
        int guard = 0;
        // Late samples are sent in a row: with 100 ms spacing and a call 250 ms after the first
        // was due, three go out. The guard bounds the work of a single call at very short
        // intervals.
        while (run.active && !run.suspended && now >= run.nextDue && guard++ < 100000) {
            fireSampleHook(run.sample);
            // The hook may have ended or suspended the run. It may also have moved the sample
            // number, which is why run.sample is read again below.
            if (!run.active || run.suspended)
                break;
            if (force) {
                const int type = forceFrameType();
                sendLive("flive", forceLiveFrame(run.sample, type), run.sample);
                run.sample += forceSamplesPerFrame(type);
            } else {
                if (run.streamed)
                    sendLive("live", liveFrame(run.sample), run.sample);
                ++run.sample;
            }
            // Advances from the due time and not from now, so delays between calls do not add up
            // over a run.
            run.nextDue += run.intervalMs;
            // Force runs advance by whole frames and can pass the total: 10 samples at 4 per frame
            // end at 12. A total of 0 has no end.
            if (run.total > 0 && run.sample >= run.total)
                endRun(51);
        }
        // A suspended run asks for no wake-up; resume makes it due again.
        if (run.active && !run.suspended)
            sooner(std::max(0.0, run.nextDue - now));
    }
    if (!pendingHost.empty())
        sooner(std::max(0.0, busyUntil - now));
    for (const Deferred& d : deferred)
        sooner(std::max(0.0, d.at - now));
    if (!rx.empty())
        sooner(300);
    return next;
}

void QuadrixEmulator::runDeferred()
{
    // Due commands are collected and removed before the first one runs, because a command can add
    // deferred ones and change the list. One added with no delay waits for the next call.
    const double now = nowMs();
    std::vector<std::string> due;
    for (auto it = deferred.begin(); it != deferred.end();) {
        if (it->at <= now) {
            due.push_back(it->cmd);
            it = deferred.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string& c : due) {
        const std::string err = command(c);
        log(err.empty() ? "OK " + c : "ERR " + err + ": " + c);
    }
}

// ---------------------------------------------------------------- control commands

std::string QuadrixEmulator::command(const std::string& line)
{
    // Runs one control line and returns an empty string on success or an error text. Lines with
    // missing or malformed arguments mostly fail their condition and fall through to the general
    // error at the end, so the order of the tests matters where commands share a first word.
    const auto t = tokens(line);
    if (t.empty())
        return "";
    std::string transportError;
    // The transport hook sees each line first and can claim it, even one that would also match a
    // command below.
    if (transport && transport(line, &transportError))
        return transportError;
    const std::string& c = t[0];
    long v = 0, w = 0;
    double d = 0;
    // Leaves the target unchanged when the argument is missing or not a number.
    auto arg = [&](size_t i, long* out, int base = 0) { return i < t.size() && toLong(t[i], out, base); };
    auto onOff = [&](bool* flag) {
        if (t.size() < 2 || (t[1] != "on" && t[1] != "off"))
            return std::string("expected on or off");
        *flag = t[1] == "on";
        return std::string();
    };

    std::string downloadError;
    if (downloadEndCommand(t, &downloadError))
        return downloadError;
    if (downloadStartCommand(t, &downloadError))
        return downloadError;
    if (c == "type" && arg(1, &v)) { loggerType = int(v); return ""; }
    if (c == "firmware" && t.size() == 2) {
        const size_t dot = t[1].find('.');
        long ma, mi = 0;
        // Base 10 is given explicitly because base 0 would read "08" as octal and reject it.
        if (!toLong(t[1].substr(0, dot), &ma, 10) ||
            (dot != std::string::npos && !toLong(t[1].substr(dot + 1), &mi, 10)))
            return "expected MAJOR.MINOR";
        // A single digit after the dot means tens: 4.5 is stored as minor 50 and 4.05 as 5. The
        // firmware bands in rateIndex rely on this.
        if (dot != std::string::npos && t[1].size() - dot - 1 == 1)
            mi *= 10;
        fwMajor = int(ma);
        fwMinor = int(mi);
        return "";
    }
    if (c == "sensors" && t.size() == 2) {
        std::fill(channels, channels + 16, 0);
        std::istringstream in(t[1]);
        std::string item;
        int i = 0;
        while (std::getline(in, item, ',')) {
            if (i >= 16 || !toLong(item, &v) || v < 0 || v > 255)
                return "expected up to 16 sensor IDs 0..255, comma separated";
            channels[i++] = uint8_t(v);
        }
        // Selects all sensors just listed: three of them give mask 7. This overwrites an earlier
        // mask, so a mask command has to come after sensors.
        mask = uint16_t(i >= 16 ? 0xFFFF : (1u << sensorList().size()) - 1);
        return "";
    }
    if (c == "extnibbles" && arg(1, &v, 16)) { extNibbles = uint8_t(v); return ""; }
    if (c == "width" && arg(1, &v) && arg(2, &w)) { widthOverride[int(v)] = int(w); return ""; }
    if (c == "mask" && arg(1, &v, 16)) { mask = uint16_t(v); return ""; }
    if (c == "rate" && arg(1, &v)) { rateCode = uint8_t(v); return ""; }
    if (c == "samples" && arg(1, &v)) { samplesIndex = uint8_t(v); return ""; }
    if (c == "trigger" && t.size() == 4) {
        long a, b, l;
        if (!arg(1, &a) || !arg(2, &b) || !arg(3, &l))
            return "expected TYPE SENSOR LEVEL";
        trigType = uint8_t(a); trigSens = uint8_t(b); trigLevel = int16_t(l);
        return "";
    }
    if (c == "extcodes" && arg(1, &v) && arg(2, &w)) { extCode1 = uint8_t(v); extCode2 = uint8_t(w); return ""; }
    if (c == "range" && arg(1, &v) && arg(2, &w)) { rangeSens = uint8_t(v); rangeMin = int16_t(w); return ""; }
    if (c == "config" && arg(1, &v, 16) && arg(2, &w)) { configFlags = uint8_t(v); language = uint8_t(w); return ""; }
    if (c == "testbytes") {
        Bytes b;
        if (!parseHex(t, 1, &b) || b.size() != 8)
            return "expected 8 hex bytes";
        std::copy(b.begin(), b.end(), testBytes);
        return "";
    }
    if (c == "calresult" && arg(1, &v) && v >= 1 && v <= 5) { calibrationResult = int(v); return ""; }
    if (c == "infotype" && arg(1, &v, 16) && (v == 0x45 || v == 0x55)) { infoWithExt = v == 0x55; return ""; }
    if (c == "datatype" && arg(1, &v, 16) && (v == 0x44 || v == 0x54)) { dataWithExt = v == 0x54; return ""; }
    if (c == "values") {
        if (t.size() == 2 && t[1] == "sine") { values.sine = true; return ""; }
        long p, mid, swing;
        // The check keeps the wave within 16 bits, with 100 to spare for the offset of a sensor's
        // second word. A wave only shows once values sine is on.
        if (t.size() == 5 && t[1] == "wave" && arg(2, &p) && arg(3, &mid) && arg(4, &swing) && p >= 0
            && mid - swing >= 0 && mid + swing + 100 <= 65535) {
            values.waves[int(p)] = {mid, swing};
            return "";
        }
        long a, b, cc, dd;
        if (t.size() == 6 && t[1] == "ramp" && arg(2, &a) && arg(3, &b) && arg(4, &cc) && arg(5, &dd)) {
            // Starts from a fresh formula, which also discards any waves set before.
            values = ValueFormula();
            values.a = a; values.b = b; values.c = cc; values.d = dd;
            return "";
        }
        return "expected: values ramp A B C D | values sine | values wave P MID SWING";
    }
    if (c == "interval" && t.size() == 2) {
        // 0 is the mark for automatic in startRun. A run already going on keeps its interval.
        if (t[1] == "auto") { intervalOverrideMs = 0; return ""; }
        if (toDouble(t[1], &d) && d > 0) { intervalOverrideMs = d; return ""; }
        return "expected milliseconds > 0 or auto";
    }
    if (c == "runsamples" && arg(1, &v) && v >= 0) { runSamplesOverride = int(v); return ""; }
    if (c == "stream" && t.size() == 2) {
        if (t[1] == "auto") streamMode = 0;
        else if (t[1] == "always") streamMode = 1;
        else if (t[1] == "never") streamMode = 2;
        else return "expected auto, always or never";
        return "";
    }
    if (c == "runstatus" && t.size() == 2) {
        if (t[1] == "16") runStatusEvent = 16;
        else if (t[1] == "34") runStatusEvent = 34;
        else return "expected 16 or 34";
        return "";
    }
    if (c == "run") {
        if (t.size() > 1 && !arg(1, &v))
            return "expected a sample count";
        if (run.active)
            return "a run is going on";
        startRun(false, t.size() > 1 ? v : (force ? ivrSamples : 0));
        return "";
    }
    if (c == "stop") {
        if (run.active)
            endRun(51);
        else
            force ? out("fstatus", forceStatusFrame(51)) : out("status", statusFrame(51));
        return "";
    }
    if (c == "endrun" && arg(1, &v)) {
        if (!run.active)
            return "no run is going on";
        endRun(uint8_t(v));
        return "";
    }
    // Takes one sample by hand, the way to advance a run without an interval. Sample hooks do not
    // fire for it, but reaching the total ends the run as usual.
    if (c == "sample") {
        if (!run.active || force)
            return "no logger run is going on";
        if (run.streamed)
            sendLive("live", liveFrame(run.sample), run.sample);
        ++run.sample;
        if (run.total > 0 && run.sample >= run.total)
            endRun(51);
        return "";
    }
    if (c == "suspend") {
        if (!run.active)
            return "no run is going on";
        run.suspended = true;
        log("EV suspended sample=" + std::to_string(run.sample));
        return "";
    }
    if (c == "resume") {
        if (!run.active)
            return "no run is going on";
        // Jumping ahead leaves a gap in the live stream only. The stored experiment has as many
        // samples as the final number says, so the download includes the skipped ones.
        if (t.size() > 1) {
            if (!arg(1, &v) || v < 0)
                return "expected a sample number";
            run.sample = v;
        }
        run.suspended = false;
        // Restarts the schedule from now; otherwise the samples missed during the pause would all
        // go out in one burst.
        run.nextDue = nowMs();
        log("EV resumed sample=" + std::to_string(run.sample));
        return "";
    }
    // Adds an experiment without running one. The upper limit is what the 16-bit sample count in
    // the info frame and packet 0 can hold.
    if (c == "store" && arg(1, &v) && v >= 0 && v <= 65535) {
        long m = mask, code = rateCode;
        if (t.size() > 2 && !arg(2, &m, 16))
            return "expected: store SAMPLES [MASK [RATECODE]]";
        if (t.size() > 3 && !arg(3, &code))
            return "expected: store SAMPLES [MASK [RATECODE]]";
        StoredExperiment e = makeExperiment(int(v), uint16_t(m), uint8_t(code));
        e.number = int(experiments.size()) + 1;
        experiments.push_back(e);
        log("EV stored exp=" + std::to_string(e.number) + " samples=" + std::to_string(v));
        return "";
    }
    if (c == "clear") { experiments.clear(); return ""; }
    if (c == "status") {
        if (t.size() > 1 && !arg(1, &v))
            return "expected an event code";
        const uint8_t ev = uint8_t(t.size() > 1 ? v : 0);
        force ? out("fstatus", forceStatusFrame(ev)) : out("status", statusFrame(ev));
        return "";
    }
    if (c == "extevent" && arg(1, &v) && arg(2, &w)) {
        Bytes b{0x2E, 0x69, 0x85, uint8_t(v), uint8_t(w)};
        out("ext", seal(b));
        return "";
    }
    if (c == "send" || c == "sendframe") {
        Bytes b;
        if (!parseHex(t, 1, &b) || b.empty())
            return "expected hex bytes";
        // send puts out the bytes exactly as given, while sendframe adds a fitting check byte.
        if (c == "sendframe")
            seal(b);
        out("raw", b);
        return "";
    }
    if (c == "force") {
        // The mode is reset only if the argument was valid, as onOff leaves the flag alone
        // otherwise.
        const std::string e = onOff(&force);
        if (e.empty())
            mode = 0;
        return e;
    }
    if (c == "forceprefix" && arg(1, &v, 16) && (v == 0x79 || v == 0x7A)) { forcePrefix2 = uint8_t(v); return ""; }
    if (c == "forcestatus" && arg(1, &v) && (v == 16 || v == 18)) { forceStatusLen = int(v); return ""; }
    if (c == "forceversion" && arg(1, &v, 16) && arg(2, &w, 16)) { ivrHw = uint8_t(v); ivrSw = uint8_t(w); return ""; }
    if (c == "ivrrate" && arg(1, &v) && v >= 1 && v <= 5) { ivrRate = uint8_t(v); return ""; }
    if (c == "ivrsamples" && arg(1, &v) && v >= 0 && v <= 65535) { ivrSamples = uint16_t(v); return ""; }
    if (c == "ivrframe" && t.size() == 2) {
        if (t[1] == "auto") { ivrFrameType = 0; return ""; }
        if (toLong(t[1], &v, 16) && v >= 0xF0 && v <= 0xF3) { ivrFrameType = int(v); return ""; }
        return "expected auto or F0..F3";
    }
    if (c == "gain" && arg(1, &v)) { ivrGain = int16_t(v); return ""; }
    if (c == "offsets" && arg(1, &v) && arg(2, &w)) { ivrOff1 = int16_t(v); ivrOff2 = int16_t(w); return ""; }
    if (c == "bootloader") return onOff(&bootloader);
    if (c == "blversion" && arg(1, &v)) { blVersion = int(v); return ""; }
    if (c == "refuse" && arg(1, &v)) { refuseWrites = int(v); return ""; }
    if (c == "losepage" && arg(1, &v)) { losePages = int(v); return ""; }
    if (c == "dump" && t.size() == 3) return dumpMemory(t[1], t[2]);
    if (c == "txlog") return onOff(&txLog);
    if (c == "badcheck" && arg(1, &v)) { badCheck[t.size() > 2 ? t[2] : "any"] = int(v); return ""; }
    if (c == "lose" && arg(1, &v)) { losePackets.insert(int(v)); return ""; }
    if (c == "cut" && t.size() == 3) {
        if (t[2] == "off" || (arg(2, &v) && v == 0)) {
            cutEvery.erase(t[1]);
            return "";
        }
        if (!arg(2, &v) || v < 1)
            return "expected: cut KIND N|off";
        cutEvery[t[1]] = v;
        // Restarting the count makes the first cut fall on the Nth frame after this command.
        cutCount[t[1]] = 0;
        return "";
    }
    if (c == "flip" && t.size() == 4) {
        long byte, bit;
        if (!arg(1, &v) || !arg(2, &byte) || !arg(3, &bit) || v < 0 || byte < 0 || bit < 0 || bit > 7)
            return "expected: flip SAMPLE BYTE BIT";
        flips.push_back({v, int(byte), int(bit)});
        return "";
    }
    if (c == "badpacket" && arg(1, &v) && v >= 0) {
        if (t.size() > 2 && (!arg(2, &w) || w < 1))
            return "expected: badpacket PACKET [TIMES]";
        badPackets[int(v)] = t.size() > 2 ? int(w) : 1;
        return "";
    }
    if (c == "noise" && arg(1, &v) && v >= 0) {
        // The generator uses only shifts and XOR, so a state of 0 would yield nothing but zeros; a
        // seed of 0 is refused for that reason.
        if (t.size() > 2 && (!arg(2, &w) || w == 0))
            return "expected: noise BYTES [SEED]";
        noiseBytes = size_t(v);
        noiseState = t.size() > 2 ? uint64_t(w) : 1;
        return "";
    }
    if (c == "slow" && arg(1, &v) && t.size() == 3 && toDouble(t[2], &d)) { slowPackets[int(v)] = d; return ""; }
    if (c == "withhold" && t.size() == 3) {
        // -1 is the value that withheld does not count down.
        if (t[2] == "forever") withhold[t[1]] = -1;
        else if (t[2] == "off") withhold.erase(t[1]);
        else if (arg(2, &v) && v >= 0) withhold[t[1]] = int(v);
        else return "expected a count, forever or off";
        return "";
    }
    if (c == "busy" && t.size() == 2 && toDouble(t[1], &d)) { busyUntil = nowMs() + d; return ""; }
    if (c == "after" && t.size() > 2 && toDouble(t[1], &d)) {
        deferred.push_back({nowMs() + d, restOf(t, 2)});
        return "";
    }
    if (c == "on" && t.size() > 1 && t[1] == "sample") {
        if (t.size() < 4 || !arg(2, &v) || v < 0)
            return "expected: on sample N COMMAND";
        // The number is rewritten in decimal so that it matches the key built by fireSampleHook.
        // This test must stay ahead of the general form below, which takes the second word as the
        // event name.
        hooks.emplace("sample " + std::to_string(v), restOf(t, 3));
        return "";
    }
    if (c == "on" && t.size() > 2) {
        hooks.emplace(t[1], restOf(t, 2));
        return "";
    }
    if (c == "echo") { log("ECHO " + restOf(t, 1)); return ""; }
    std::string damageError;
    if (liveDamageCommand(t, &damageError))
        return damageError;
    return "unknown command or bad arguments";
}

// ---------------------------------------------------------------- damaged first frames, number errors

void QuadrixEmulator::damageLive(Bytes& frame, long n)
{
    // Entries match the first sample of the frame and are removed once used. Both bytes must lie
    // inside the frame, otherwise the entry waits. For example, 0x10 and 0x20 with delta 3 become
    // 0x13 and 0x1D, with the sum unchanged.
    for (auto it = shifts.begin(); it != shifts.end();) {
        if (it->sample == n && size_t(std::max(it->up, it->down)) < frame.size()) {
            // Two bytes wrong by the same amount in opposite directions: the byte sum, and so
            // the check byte, still fits.
            frame[size_t(it->up)] = uint8_t(frame[size_t(it->up)] + it->delta);
            frame[size_t(it->down)] = uint8_t(frame[size_t(it->down)] - it->delta);
            log("EV shift sample=" + std::to_string(n) + " up=" + std::to_string(it->up) +
                " down=" + std::to_string(it->down) + " delta=" + std::to_string(it->delta));
            it = shifts.erase(it);
        } else {
            ++it;
        }
    }
    // Halving comes last, so a shift aimed at the second half is still applied and logged before
    // that half is cut off.
    if (cutSamples.erase(n) > 0) {
        frame.resize(frame.size() / 2);
        log("EV cut sample=" + std::to_string(n));
    }
}

// Follows the contract of the download parsers but is tried last in command. Its numbers are read
// as decimal only.
bool QuadrixEmulator::liveDamageCommand(const std::vector<std::string>& t, std::string* error)
{
    const std::string& c = t[0];
    long v = 0, a = 0, b = 0, d = 0;
    auto num = [&t](size_t i, long* out) { return i < t.size() && toLong(t[i], out, 10); };
    if (c == "cutsample") {
        if (t.size() != 2 || !num(1, &v) || v < 0)
            *error = "expected: cutsample N";
        else
            cutSamples.insert(v);
        return true;
    }
    if (c == "shift") {
        // The two bytes must differ, since adding and subtracting on the same byte would cancel
        // out, and so must the delta be 1 to 255 to change a byte at all.
        if (t.size() != 5 || !num(1, &v) || !num(2, &a) || !num(3, &b) || !num(4, &d) || v < 0 || a < 0 || b < 0
            || a == b || d < 1 || d > 255)
            *error = "expected: shift N BYTE_UP BYTE_DOWN DELTA";
        else
            shifts.push_back({v, int(a), int(b), int(d)});
        return true;
    }
    if (c == "restart") {
        // The logger starts its run again from sample 0 without ending the one going on:
        // no stop event, nothing stored.
        if (t.size() > 2 || (t.size() == 2 && (!num(1, &v) || v < 0)))
            *error = "expected: restart [SAMPLES]";
        else if (!run.active || force)
            *error = "no logger run is going on";
        else
            startRun(false, t.size() == 2 ? v : run.total);
        return true;
    }
    return false;
}
