// Opening experiment files full of balloon pictures: a hostile file of 130 pictures of
// 8000 x 8000 pixels, and a lesson with ten camera photos of 4000 x 3000. Targets: the
// hostile file opens within 5 s with its pictures cut, and costs about what reading its
// bytes costs: at most a quarter more than reading them into memory, and than libxml2
// (xmllint --noout) takes to parse the same file; the lesson opens whole. Beside them:
// the peak memory of the open.
//
//     build/bench/bench_pictures [pictures] [side]

#include "expdata.h"
#include "readwrite.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray jpegOf(const QImage& picture, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", quality);
    return bytes;
}

// A JPEG of `size`: a colour ramp, so that every block has something to decode.
QByteArray photo(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), 128);
    }
    return jpegOf(picture);
}

// A JPEG of `size` in one shade of grey at the lowest quality: the smallest file that
// still makes the decoder go through every block.
QByteArray plain(const QSize& size)
{
    QImage picture(size, QImage::Format_Grayscale8);
    picture.fill(Qt::gray);
    return jpegOf(picture, 0);
}

// An experiment file (UTF-16LE, as the program writes them) of one column and `count`
// balloons that each hold `jpeg`.
bool writeFile(const QString& path, const QByteArray& jpeg, int count)
{
    const QString base64 = QString::fromLatin1(jpeg.toBase64());
    QString text = QStringLiteral("<!DOCTYPE ExpData>\n<ExpDataRoot numSensors=\"1\" numSamples=\"2\" Rate=\"1\">"
                                  "<Times><T t=\"0\"/><T t=\"1\"/></Times>"
                                  "<Sensor DataIndex=\"0\" SensorID=\"12\"><Samples><V v=\"20\"/><V v=\"21\"/>"
                                  "</Samples></Sensor><LineMarkers>\n");
    for (int k = 0; k < count; ++k)
        text += QStringLiteral("<LineMarker typeName=\"annotation\" iSens=\"0\" X=\"1\" Y=\"20\" bubble=\"1\" "
                               "image=\"1\" isCompressed=\"1\"><markerTitle>Picture %1</markerTitle>%2</LineMarker>\n")
                    .arg(k + 1)
                    .arg(base64);
    text += QStringLiteral("</LineMarkers><BarMarkers/></ExpDataRoot>\n");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return f.write(bytes) == bytes.size() && f.flush();
}

// The same file with a byte-order mark in front: libxml2 recognises UTF-16 by it (or by
// a declaration), not by the document type's first character as this program does.
bool writeWithMark(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    return out.write("\xFF\xFE", 2) == 2 && out.write(in.readAll()) == in.size() && out.flush();
}

// Peak resident memory since the last reset, in MB (-1 where the system does not tell).
void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double peakMemoryMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Reads the whole file as the reader does, and drops it.
double readBytes(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    return bytes.size() == f.size() ? msSince(timer) : -1;
}

// xmllint --noout on `path`: the time of a parse by libxml2, the process start included;
// -1 when xmllint is missing or the parse failed.
double xmllint(const QString& path)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (program.isEmpty())
        return -1;
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(program, {QStringLiteral("--noout"), QStringLiteral("--huge"), path});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return msSince(timer);
}

struct Result
{
    double ms = -1;
    int decoded = 0;
    int pictures = 0;
    double mb = 0;
    double peakMB = -1;
};

Result open(const QString& path)
{
    Result r;
    r.mb = QFileInfo(path).size() / 1e6;
    ExpData data;
    ExperimentFileExtras extras;
    resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    if (ReadWrite::read(path, &data, &extras).isEmpty())
        return r;
    r.ms = msSince(timer);
    r.peakMB = peakMemoryMB();
    for (const MarkerRecord& m : extras.lineMarkers) {
        r.pictures += m.hasPicture;
        r.decoded += !m.picture.isNull();
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 130;
    const int side = argc > 2 ? QString(argv[2]).toInt() : 8000;
    QTemporaryDir dir;

    const QString hostile = dir.filePath(QStringLiteral("hostile.xml"));
    const QString lesson = dir.filePath(QStringLiteral("lesson.xml"));
    const QByteArray big = plain(QSize(side, side));
    std::printf("one picture of %d x %d: %d bytes of JPEG\n", side, side, int(big.size()));
    if (!writeFile(hostile, big, count) || !writeFile(lesson, photo(QSize(4000, 3000)), 10)) {
        std::printf("FAILED: the files could not be written\n");
        return 2;
    }
    const QString marked = dir.filePath(QStringLiteral("hostile-bom.xml"));
    if (!writeWithMark(hostile, marked)) {
        std::printf("FAILED: the file with a byte-order mark could not be written\n");
        return 2;
    }
    // Each figure after one read of the file, so that all of them find it in the cache.
    readBytes(marked);
    const double bytesMs = readBytes(marked);
    const double lintMs = xmllint(marked);
    const Result m = open(marked);
    const Result h = open(hostile);
    const Result l = open(lesson);
    if (h.ms < 0 || l.ms < 0 || m.ms < 0) {
        std::printf("FAILED: a file was refused\n");
        return 2;
    }
    std::printf("%d pictures of %d x %d, %.1f MB: opened in %.0f ms (peak %.0f MB), %d pictures decoded\n",
                h.pictures, side, side, h.mb, h.ms, h.peakMB, h.decoded);
    std::printf("the same with a byte-order mark: read as bytes in %.0f ms, xmllint --noout %.0f ms, "
                "opened in %.0f ms (peak %.0f MB)\n",
                bytesMs, lintMs, m.ms, m.peakMB);
    std::printf("10 photos of 4000 x 3000, %.1f MB: opened in %.0f ms, %d pictures decoded\n", l.mb, l.ms, l.decoded);
    if (lintMs < 0)
        std::printf("xmllint (libxml2-utils) is missing or failed: no comparison\n");
    const bool met = h.ms <= 5000 && l.decoded == 10 && m.ms <= 1.25 * bytesMs && (lintMs < 0 || m.ms <= 1.25 * lintMs);
    std::printf("hostile file within 5 s and within 1.25 times the bytes' read and xmllint's parse, the lesson "
                "whole: %s\n",
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
