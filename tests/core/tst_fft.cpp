// The spectrum of an experiment's column against numpy's real FFT of the same
// single-precision samples, and the stretches it refuses.

#include "expdata.h"
#include "fftdata.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// numpy picks the stretch by the rule (samples with x1 <= t <= x2, or all when x1 == x2;
// the largest power of two of them from the middle) and gives the magnitudes, the bin
// frequencies and the bounds.
const char* NUMPY_SCRIPT = R"PY(
import json, sys
import numpy as np
out = []
for c in json.load(open(sys.argv[1])):
    t = np.array(c["t"]); v = np.array(c["v"])
    idx = np.arange(len(t)) if c["x1"] == c["x2"] else np.nonzero((t >= c["x1"]) & (t <= c["x2"]))[0]
    m = len(idx)
    n = 1 << (m.bit_length() - 1)
    x32 = v[idx[0] + (m - n) // 2 : idx[0] + (m - n) // 2 + n].astype(np.float32)
    mags = np.abs(np.fft.rfft(x32))[1:n // 2] / n
    T = np.float32(n * c["dt"])
    out.append({"n": n, "mags": mags.tolist(),
                "freqs": [float((i + 1) / T) for i in range(len(mags))],
                "maxF": float(min(2000.0, (len(mags) - 1) / T)),
                "maxVal": float(1.05 * mags.max())})
print(json.dumps(out))
)PY";

// Recipe for one input: sample i lies at t0 + i * dt and is the offset plus two sines, f being the
// frequency and a the amplitude. The inputs are brace-initialised by position, so the order of the
// fields must stay. x1 and x2 bound the stretch to transform; equal values mean the whole run.
struct Signal {
    QString name;
    int count;
    double dt;
    double t0;
    double f1, a1, f2, a2, offset;
    double x1, x2;
};

// Computes a time from its index instead of adding dt repeatedly, so rounding does not build up.
// values() uses the same expression, which keeps sample i of both vectors at the same instant.
QVector<double> times(const Signal& s)
{
    QVector<double> t(s.count);
    for (int i = 0; i < s.count; ++i)
        t[i] = s.t0 + i * s.dt;
    return t;
}

// The second sine starts 0.3 rad ahead, so the two do not cross zero together at t = 0. The offset
// goes into the zero-frequency bin, which the reference drops.
QVector<double> values(const Signal& s)
{
    QVector<double> v(s.count);
    for (int i = 0; i < s.count; ++i) {
        const double t = s.t0 + i * s.dt;
        v[i] = s.offset + s.a1 * std::sin(2 * M_PI * s.f1 * t) + s.a2 * std::sin(2 * M_PI * s.f2 * t + 0.3);
    }
    return v;
}

// setDataNew comes first because it sets up the one column that the values then go into.
// refusals() calls this twice on one object, the second call replacing the first data.
void fill(ExpData& d, const QVector<double>& t, const QVector<double>& v, double dt)
{
    d.setDataNew(1, t, dt);
    d.addSpecialSensorData("v", "u", 0, v);
}

QJsonArray toJson(const QVector<double>& v)
{
    QJsonArray a;
    for (double x : v)
        a.append(x);
    return a;
}

} // namespace

class TestFFT : public QObject
{
    Q_OBJECT

private slots:
    // One Python run computes the references for the whole list; entry k of its output then
    // belongs to input k.
    void spectraEqualNumpy()
    {
        // Stretch sizes by the script's rule: 1000 samples give 512 starting at sample 244, and
        // 130 give 128 starting at 1. Between 103.01 and 113.5 lie samples 76 to 337, 262 of them,
        // so 256 are taken from sample 79. For the last row T is 0.8192 s and the top bin would
        // lie near 5000 Hz, hence the cap.
        const QVector<Signal> inputs = {
            {"two sines, 256 samples at 10 ms", 256, 0.01, 0, 5, 1.0, 20, 0.5, 1.0, 0, 0},
            {"two sines, 1000 samples at 1 ms: 512 from the middle", 1000, 0.001, 0, 50, 2.0, 120, 0.7, -3, 0, 0},
            {"two sines, 300 samples at 0.5 s", 300, 0.5, 0, 0.05, 10, 0.31, 4, 20, 0, 0},
            {"stretch between two times, 40 ms", 400, 0.04, 100, 1.5, 1, 4, 2, 0, 103.01, 113.5},
            {"whole run when both times are equal", 130, 0.1, 0, 1, 1, 3, 1, 0, 5, 5},
            {"8192 samples at 0.1 ms: top frequency held at 2000 Hz", 8192, 0.0001, 0, 440, 1, 1250, 0.25, 0, 0, 0},
        };

        QTemporaryDir dir;
        QJsonArray cases;
        for (const Signal& s : inputs) {
            cases.append(QJsonObject{{"t", toJson(times(s))}, {"v", toJson(values(s))}, {"dt", s.dt},
                                     {"x1", s.x1}, {"x2", s.x2}});
        }
        QFile f(dir.filePath("cases.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
        // Closing flushes the buffered JSON, so Python sees the complete file.
        f.close();
        QByteArray out, err;
        QCOMPARE(TestSupport::runPython(NUMPY_SCRIPT, {f.fileName()}, &out, &err), 0);
        const QJsonArray ref = QJsonDocument::fromJson(out).array();
        // Guards the lookups by k below.
        QCOMPARE(ref.size(), inputs.size());

        for (int k = 0; k < inputs.size(); ++k) {
            const Signal& s = inputs[k];
            const QJsonObject r = ref[k].toObject();
            const QJsonArray mags = r["mags"].toArray();
            const QJsonArray freqs = r["freqs"].toArray();
            ExpData d(nullptr);
            fill(d, times(s), values(s), s.dt);
            d.fft(0, s.x1, s.x2);
            const FFTData& spec = *d.fftData;

            QVERIFY2(spec.size() == size_t(mags.size()), qPrintable(s.name));
            // The zero bin and the one at half the sampling rate are both left out: 256 samples
            // give 127 bins.
            QCOMPARE(mags.size(), r["n"].toInt() / 2 - 1);
            // The largest magnitude sets the scale of the tolerances. Single-precision error
            // follows the strongest bins, so a relative check on a bin close to zero would fail
            // for noise alone.
            double peak = 0;
            for (const QJsonValue& m : mags)
                peak = qMax(peak, m.toDouble());
            for (int i = 0; i < mags.size(); ++i) {
                const QPointF p = spec.sample(size_t(i));
                if (std::fabs(p.y() - mags[i].toDouble()) > 1e-5 * peak)
                    QFAIL(qPrintable(QString("%1: bin %2 is %3, numpy %4").arg(s.name).arg(i).arg(p.y()).arg(mags[i].toDouble())));
                // The script rounds T to single precision, a relative shift of about 2e-8 for 2.56
                // s. That is more than the 1e-9 allowed here, so the rounding of T is part of what
                // must agree.
                QVERIFY2(std::fabs(p.x() - freqs[i].toDouble()) <= 1e-9 * freqs[i].toDouble(), qPrintable(s.name));
            }
            // Starting at -1 makes a bound that getBounds leaves unset fail the comparisons.
            double minF = -1, maxF = -1, maxVal = -1;
            spec.getBounds(&minF, &maxF, &maxVal);
            QCOMPARE(minF, 0.0);
            QVERIFY2(std::fabs(maxF - r["maxF"].toDouble()) <= 1e-9 * r["maxF"].toDouble(), qPrintable(s.name));
            QVERIFY2(std::fabs(maxVal - r["maxVal"].toDouble()) <= 1e-5 * peak, qPrintable(s.name));
            QCOMPARE(spec.boundingRect(), QRectF(0, 0, maxF, maxVal));

            // Between two bins the magnitude is interpolated; below the first bin it is the first.
            const double mid = (spec.sample(2).x() + spec.sample(3).x()) / 2;
            // Halfway between two bins, linear interpolation gives the mean of their magnitudes.
            // The smallest input still has 63 bins, so bins 2 and 3 exist.
            QVERIFY(std::fabs(spec.interpolate(mid) - (spec.sample(2).y() + spec.sample(3).y()) / 2) <= 1e-9 * peak);
            QCOMPARE(spec.interpolate(0), spec.sample(0).y());
        }
    }

    // The rows leave too little to transform: three samples would make a stretch of 2 and thus no
    // bin, and 10.0 to 12.5 holds just samples 10, 11 and 12. The row with interval 0 has 64
    // samples but no time base to derive frequencies from.
    void refusals_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("dt");
        QTest::addColumn<double>("x1");
        QTest::addColumn<double>("x2");
        QTest::newRow("3 samples") << 3 << 0.1 << 0.0 << 0.0;
        QTest::newRow("manual sampling (interval 0)") << 64 << 0.0 << 0.0 << 0.0;
        QTest::newRow("3 samples between the two times of a long run") << 100 << 1.0 << 10.0 << 12.5;
        QTest::newRow("no sample between the two times") << 100 << 1.0 << 10.2 << 10.8;
        QTest::newRow("empty experiment") << 0 << 1.0 << 0.0 << 0.0;
    }

    void refusals()
    {
        QFETCH(int, count);
        QFETCH(double, dt);
        QFETCH(double, x1);
        QFETCH(double, x2);
        ExpData d(nullptr);
        // A good spectrum first: a refusal must not leave it on show.
        QVector<double> t(64), v(64);
        for (int i = 0; i < 64; ++i) {
            t[i] = i * 0.1;
            v[i] = std::sin(i);
        }
        fill(d, t, v, 0.1);
        d.fft(0, 0, 0);
        // 64 / 2 - 1 = 31 bins, which proves there is a spectrum for the refusal to clear.
        QCOMPARE(d.fftData->size(), size_t(31));

        t.resize(count);
        v.resize(count);
        for (int i = 0; i < count; ++i) {
            // With interval 0 the times still rise by one, so the interval handed to fill() is
            // what marks the run as manually sampled.
            t[i] = dt > 0 ? i * dt : i;
            v[i] = std::cos(i);
        }
        fill(d, t, v, dt);
        d.fft(0, x1, x2);
        QCOMPARE(d.fftData->size(), size_t(0));
        double minF = -1, maxF = -1, maxVal = -1;
        d.fftData->getBounds(&minF, &maxF, &maxVal);
        QCOMPARE(maxF, 0.0);
        QCOMPARE(maxVal, 0.0);
        QCOMPARE(d.fftData->boundingRect(), QRectF(0, 0, 0, 0));
        QCOMPARE(d.fftData->interpolate(1.0), 0.0);
        // The reason is the same for the rows with interval 0 or without samples.
        QCOMPARE(d.fftData->refusal, FFTData::TooFewSamples);
    }

    // A sample without a value would make every bin NaN: the stretch is refused, with
    // the reason and the number of such samples; one left outside the stretch is no
    // matter.
    void samplesWithoutValue()
    {
        QVector<double> t(100), v(100);
        for (int i = 0; i < 100; ++i) {
            t[i] = i * 0.1;
            v[i] = std::sin(i);
        }
        // Of 100 samples the middle 64 are numbers 18 to 81, so both bad ones fall inside the
        // stretch.
        v[40] = qQNaN();
        v[41] = qInf();
        ExpData d(nullptr);
        fill(d, t, v, 0.1);
        d.fft(0, 0, 0);
        QCOMPARE(d.fftData->size(), size_t(0));
        QCOMPARE(d.fftData->refusal, FFTData::SamplesWithoutValue);
        // Infinity counts as a missing value just as NaN does.
        QCOMPARE(d.fftData->samplesWithoutValue, 2);
        QCOMPARE(d.fftData->boundingRect(), QRectF(0, 0, 0, 0));

        d.fft(0, 4.5, 9.9); // 55 samples: the 32 from their middle give 15 bins
        // The stretch begins at sample 45 and skips (55 - 32) / 2 = 11, so samples 56 to 87 are
        // used, clear of 40 and 41.
        QCOMPARE(d.fftData->size(), size_t(15));
        QCOMPARE(d.fftData->refusal, FFTData::NotRefused);
        for (size_t i = 0; i < d.fftData->size(); ++i)
            QVERIFY(std::isfinite(d.fftData->sample(i).y()));
    }

    void classDataHasItsOwnSpectrum()
    {
        // Built without the null argument the other tests pass; this form too must own a spectrum
        // from the start.
        ExpData c;
        QVERIFY(c.fftData);
        c.fft(0, 0, 0); // no samples: refused, nothing dereferenced
        QCOMPARE(c.fftData->size(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestFFT)
#include "tst_fft.moc"
