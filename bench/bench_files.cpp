// Saving and opening a long experiment (30,000 samples × 16 columns) next to libxml2's
// parse of the same file. Target: opening takes at most 1.5 times xmllint's parse.
//
//     build/bench/bench_files [samples] [columns] [copy of the saved file]

#include "expdata.h"
#include "quadrixtypes.h"
#include "readwrite.h"
#include "sensor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

// Milliseconds the command took; -1 when it failed (its time then compares nothing).
double runMs(const QString& command, const QString& file)
{
    // The second "sh" fills $0, so the file path arrives as $1 and needs no escaping here,
    // whatever characters it holds. The time includes starting the shell and the programs it runs.
    QElapsedTimer timer;
    timer.start();
    const int rc = QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command, QStringLiteral("sh"), file});
    const double ms = timer.nsecsElapsed() / 1e6;
    // Negative codes, which QProcess::execute returns when the shell cannot start or crashes, also
    // count as failure. For a pipeline the shell reports the last command's status.
    if (rc != 0) {
        std::printf("FAILED: %s exited with %d\n", qPrintable(command), rc);
        return -1;
    }
    return ms;
}

} // namespace

// Returns 0 when the target is met, 1 when it is missed and 2 when a step fails, so a broken run
// is not taken for a slow one.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int samples = argc > 1 ? QString(argv[1]).toInt() : 30000;
    const int columns = argc > 2 ? QString(argv[2]).toInt() : 16;
    const int rounds = 3;

    // Logger columns of several kinds and a few computed ones.
    const int ids[] = {SENSOR_AMB_TEMP, SENSOR_LIGHT, SENSOR_VOLTAGE, SENSOR_CURRENT, SENSOR_PH,
                       SENSOR_HUMIDITY, SENSOR_BAROMETER, SENSOR_SOUND, SENSOR_DISTANCE, SENSOR_AIRPRESSURE,
                       SENSOR_EXT_TEMP, SENSOR_MICROPHONE, SENSOR_SPECIAL, SENSOR_SPECIAL, SENSOR_SPECIAL,
                       SENSOR_SPECIAL};
    const double dt = 0.01024;
    QVector<double> t(samples);
    for (int i = 0; i < samples; ++i)
        t[i] = i * dt;
    ExpData data;
    data.setDataNew(columns, t, dt);
    // The ids repeat after 16 columns: column 17 gets ids[1], SENSOR_LIGHT. With the default 16,
    // columns 12 to 15 are the computed ones. Each column has its own sine frequency and offset;
    // column 3 swings between 13 and 33.
    for (int c = 0; c < columns; ++c) {
        QVector<double> v(samples);
        for (int i = 0; i < samples; ++i)
            v[i] = 20 + 10 * std::sin(i * 0.001 * (c + 1)) + c;
        const int id = ids[c % 16];
        if (id == SENSOR_SPECIAL)
            data.addSpecialSensorData(QStringLiteral("Computed %1").arg(c), QStringLiteral("u"), c, v);
        else
            data.addSensorData(c, id, v, -1);
    }

    // The directory and its files are deleted when main returns.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.xml"));
    double writeBest = 1e99, readBest = 1e99;
    // Each round writes the same path again, and the last one leaves the file that all later steps
    // use.
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        if (!ReadWrite::write(file, QStringLiteral("Benchmark"), &data, {}, {}, {}, QStringLiteral("Line"))) {
            std::printf("FAILED: saving failed\n");
            return 2;
        }
        writeBest = qMin(writeBest, timer.nsecsElapsed() / 1e6);
    }
    for (int r = 0; r < rounds; ++r) {
        // Every round opens into new objects, so nothing is left over from the round before. They
        // are built before the timer starts and destroyed after the time is taken.
        ExpData opened;
        ExperimentFileExtras extras;
        QElapsedTimer timer;
        timer.start();
        if (ReadWrite::read(file, &opened, &extras).isEmpty() || opened.getYSize(columns - 1) != samples) {
            std::printf("FAILED: opening failed\n");
            return 2;
        }
        readBest = qMin(readBest, timer.nsecsElapsed() / 1e6);
    }

    // libxml2 reads UTF-16 by its byte-order mark; the saved file has none, so a copy
    // with one is parsed (and, for reference, the iconv pipeline on the file itself).
    const QString withBom = dir.filePath(QStringLiteral("bench-bom.xml"));
    {
        // Both files are closed, and the output flushed, at the end of this block, before xmllint
        // opens the copy.
        QFile in(file), out(withBom);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        out.write("\xff\xfe", 2);
        out.write(in.readAll());
    }
    double xmllintBest = 1e99, pipeBest = 1e99;
    for (int r = 0; r < rounds; ++r) {
        const double lint = runMs(QStringLiteral("xmllint --noout \"$1\""), withBom);
        const double pipe = runMs(QStringLiteral("iconv -f UTF-16LE -t UTF-8 \"$1\" | xmllint --noout -"), file);
        if (lint < 0 || pipe < 0)
            return 2;
        xmllintBest = qMin(xmllintBest, lint);
        pipeBest = qMin(pipeBest, pipe);
    }

    // QFile::copy does not overwrite: an existing file at that path stays as it is.
    if (argc > 3)
        QFile::copy(file, QString::fromLocal8Bit(argv[3]));

    const double mb = QFileInfo(file).size() / 1e6;
    std::printf("experiment file: %d samples x %d columns, %.1f MB (UTF-16LE), best of %d\n", samples, columns, mb,
                rounds);
    std::printf("  save (ReadWrite::write)           %8.1f ms\n", writeBest);
    std::printf("  open (ReadWrite::read)            %8.1f ms\n", readBest);
    std::printf("  xmllint --noout (same file + BOM) %8.1f ms\n", xmllintBest);
    std::printf("  iconv | xmllint --noout -         %8.1f ms\n", pipeBest);
    // Only the parse of the copy counts here, not the pipeline. For example, 120 ms against 100 ms
    // gives 1.20 and exit code 0; 160 ms gives 1.60 and exit code 1.
    const double ratio = readBest / xmllintBest;
    std::printf("  open / xmllint = %.2f (target <= 1.5): %s\n", ratio, ratio <= 1.5 ? "met" : "MISSED");
    return ratio <= 1.5 ? 0 : 1;
}
