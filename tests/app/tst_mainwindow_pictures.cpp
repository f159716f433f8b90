// Balloon pictures in the window, offscreen: pictures made here with QImage are opened
// with experiment files through the Open command and chosen with "Add image" in the
// annotation editor. A panorama wider than any screen is scaled like a photo; a picture
// that cannot be read is said in the window and saved back as it was; the decoding
// cost of a file's pictures is counted in the pixels they hold, so a file of many large
// pictures is cut while a lesson's camera photos open whole. Saved files are read by
// Python's XML parser, and the JPEG sizes from the pictures' own headers.

#include "bubbleedit.h"
#include "expdata.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "myplotmarker.h"
#include "plot.h"
#include "settingskeys.h"
#include "testsupport.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// A picture of `size` as a JPEG or PNG file's bytes: a colour ramp, so that it is no
// trivial picture to decode.
QByteArray pictureBytes(const QSize& size, const char* format = "JPG")
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), 128);
    }
    return WindowTest::imageBytes(picture, format);
}

struct Picture
{
    QString label;
    QByteArray bytes;
    bool jpeg = true;
};

// An experiment file of one column with an annotation balloon for each picture.
QString writeFileWith(const QTemporaryDir& dir, const QString& name, const QVector<Picture>& pictures)
{
    QString markers;
    for (const Picture& p : pictures)
        markers += QString("<LineMarker typeName=\"annotation\" iSens=\"0\" X=\"1\" Y=\"20\" xOffset=\"10\" "
                           "yOffset=\"-75\" Text=\"%1\" bubble=\"1\" image=\"1\" isCompressed=\"%2\" locked=\"0\">"
                           "<markerTitle>%1</markerTitle>%3</LineMarker>\n")
                       .arg(p.label)
                       .arg(p.jpeg ? 1 : 0)
                       .arg(QString::fromLatin1(p.bytes.toBase64()));
    return WindowTest::writeLessonFile(dir.filePath(name), "Photos", "18.5 20.0 21.5", markers);
}

// The balloons of a saved file, read by Python: "label:isCompressed:WxH:sha1" each, the
// size from the JPEG's frame header ("-" for no JPEG).
QStringList savedPictures(const QString& path)
{
    const QString script =
        "import base64, hashlib, sys, xml.etree.ElementTree as ET\n"
        "def jpeg_size(b):\n"
        "    if b[:2] != b'\\xff\\xd8':\n"
        "        return '-'\n"
        "    i = 2\n"
        "    while i + 9 < len(b):\n"
        "        if b[i] != 0xFF:\n"
        "            i += 1\n"
        "            continue\n"
        "        m = b[i + 1]\n"
        "        if m in (0xC0, 0xC1, 0xC2):\n"
        "            return '%dx%d' % (int.from_bytes(b[i + 7:i + 9], 'big'), int.from_bytes(b[i + 5:i + 7], 'big'))\n"
        "        if m == 0xD8 or m == 0x01 or 0xD0 <= m <= 0xD7:\n"
        "            i += 2\n"
        "        else:\n"
        "            i += 2 + int.from_bytes(b[i + 2:i + 4], 'big')\n"
        "    return '-'\n"
        "root = ET.fromstring(open(sys.argv[1], 'rb').read().decode('utf-16-le'))\n"
        "for m in root.iter('LineMarker'):\n"
        "    if m.get('image') != '1':\n"
        "        continue\n"
        "    b = base64.b64decode(m.find('markerTitle').tail or '')\n"
        "    print(':'.join([m.get('Text'), m.get('isCompressed'), jpeg_size(b), hashlib.sha1(b).hexdigest()]))\n";
    QByteArray out, err;
    if (TestSupport::runPython(script, {path}, &out, &err) != 0)
        return {QString::fromUtf8(err)};
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

QString sha1(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

struct Window : WindowTest::TestWindow
{
    // The picture file the file dialog of "Add image" chooses.
    QString imageFile;
    // What the annotation editor said of the chosen picture, if it said anything.
    QString editorSaid;
    QTimer editorAnswerer;
    QTimer fileDialogAnswerer;

    Window()
    {
        auto s = ZantiSettings::openStore();
        s->clear();
        ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, 1);
        s->sync();
        open();
        // The editor: "Add image" (its file dialog runs its own event loop, which the
        // second timer answers), then OK.
        QObject::connect(&editorAnswerer, &QTimer::timeout, [this] {
            auto* editor = qobject_cast<BubbleEdit*>(QApplication::activeModalWidget());
            if (!editor)
                return;
            editor->findChild<QPushButton*>("imageButton")->click();
            auto* box = editor->findChild<QMessageBox*>("pictureFailedBox");
            if (box && box->isVisible()) {
                editorSaid = box->text();
                box->accept();
            }
            editor->accept();
        });
        QObject::connect(&fileDialogAnswerer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // As the user types the name and presses Enter.
            dialog->selectFile(imageFile);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        editorAnswerer.start(10);
        fileDialogAnswerer.start(10);
        w->resize(1400, 900);
        w->show();
    }

    void openFile(const QString& path)
    {
        openName = path;
        w->openAct->trigger();
        QVERIFY(w->isOnlyStaticClassMode);
    }
    // The annotations of the combined graph, in order.
    QList<myPlotMarker*> balloons() const
    {
        QList<myPlotMarker*> out;
        for (myPlotMarker* m : w->graph->markers) {
            if (m->type == MARKER_ANNOTATE)
                out << m;
        }
        return out;
    }
    // The window's word on pictures that were not shown, while it is on the screen.
    QMessageBox* leftOutBox() const
    {
        auto* box = w->findChild<QMessageBox*>("openNoticesBox");
        return box && box->isVisible() ? box : nullptr;
    }
    // A new annotation on the combined graph, with `file` chosen as its picture.
    myPlotMarker* annotateWith(const QString& file)
    {
        imageFile = file;
        Plot* g = w->graph;
        if (!QTest::qWaitFor([g] { return g->canvas()->width() > 200 && g->canvas()->height() > 100; }))
            return nullptr;
        const int before = g->markers.size();
        w->annotateAct->trigger();
        QTest::mouseClick(g->canvas(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(g->canvas()->width() - 80, g->canvas()->height() - 40));
        w->annotateAct->trigger();
        return g->markers.size() == before + 1 ? g->markers.last() : nullptr;
    }
    QString save(const QTemporaryDir& dir)
    {
        saveName = dir.filePath("saved.xml");
        w->saveAct->trigger();
        return saveName;
    }
};

} // namespace

class TestMainWindowPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowTest::quietEnglish(); }
    void panoramaIsScaled_data();
    void panoramaIsScaled();
    void unreadablePictureIsSaid();
    void decodingCostIsCounted_data();
    void decodingCostIsCounted();
};

// A phone panorama of 9000 x 2000 pixels is kept like any photo: 512 pixels on its
// longer side, 2000 × 512 / 9000 = 113.8 on the other.
void TestMainWindowPictures::panoramaIsScaled_data()
{
    QTest::addColumn<bool>("fromFile"); // else chosen with "Add image"
    QTest::newRow("opened with a file") << true;
    QTest::newRow("chosen with Add image") << false;
}

void TestMainWindowPictures::panoramaIsScaled()
{
    QFETCH(bool, fromFile);
    QTemporaryDir dir;
    const QByteArray panorama = pictureBytes(QSize(9000, 2000));
    Window w;
    STOP_IF_FAILED(w.openFile(writeFileWith(dir, "lesson.xml", fromFile ? QVector<Picture>{{"Panorama", panorama}}
                                                                          : QVector<Picture>{})));
    myPlotMarker* balloon = nullptr;
    if (fromFile) {
        QCOMPARE(w.balloons().size(), 1);
        balloon = w.balloons().first();
    } else {
        const QString file = dir.filePath("panorama.jpg");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(panorama) == panorama.size());
        f.close();
        balloon = w.annotateWith(file);
        QVERIFY(balloon);
        QCOMPARE(w.editorSaid, QString());
    }
    QVERIFY(balloon->isPic());
    QCOMPARE(balloon->getPic().width(), 512);
    QVERIFY2(qAbs(balloon->getPic().height() - 113.8) < 1, qPrintable(QString::number(balloon->getPic().height())));
    QVERIFY(!w.leftOutBox());

    // The saved balloon holds the picture at that size.
    const QStringList saved = savedPictures(w.save(dir));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().section(':', 1, 2), QString("1:512x%1").arg(balloon->getPic().height()));
}

// A picture that cannot be read is said in the window. Chosen with "Add image", the
// balloon keeps no picture; opened with a file, it is saved back byte for byte.
void TestMainWindowPictures::unreadablePictureIsSaid()
{
    QTemporaryDir dir;
    const QByteArray broken = QByteArray("\xff\xd8\xff\xe0 no picture follows", 22) + QByteArray(300, '\x5a');
    const QByteArray photo = pictureBytes(QSize(640, 480), "PNG");
    Window w;
    STOP_IF_FAILED(w.openFile(writeFileWith(dir, "lesson.xml", {{"Pond", photo, false}, {"Broken", broken}})));
    QTRY_VERIFY(w.leftOutBox());
    const QString said = w.leftOutBox()->text();
    QVERIFY2(said.contains("lesson.xml") && said.contains("\"Broken\"") && !said.contains("\"Pond\""),
             qPrintable(said));
    w.leftOutBox()->accept();
    const QList<myPlotMarker*> balloons = w.balloons();
    QCOMPARE(balloons.size(), 2);
    QCOMPARE(balloons.at(0)->getPic().size(), QSize(512, 384));
    QVERIFY(balloons.at(1)->isPic() && balloons.at(1)->getPic().isNull());

    // "Add image" with a file that is no picture: the editor says so, and the balloon
    // gets no picture.
    const QString file = dir.filePath("notes.jpg");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(broken) == broken.size());
    f.close();
    myPlotMarker* added = w.annotateWith(file);
    QVERIFY(added);
    QVERIFY2(w.editorSaid.contains("notes.jpg"), qPrintable(w.editorSaid));
    QVERIFY(!added->isPic());

    const QStringList saved = savedPictures(w.save(dir));
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved.at(0).section(':', 0, 2), QString("Pond:1:512x384"));
    QCOMPARE(saved.at(1), "Broken:1:-:" + sha1(broken));
}

// The pictures of one file may have 256 Mi (268,435,456) pixels to decode, counted as
// stored, not as kept: ten camera photos open whole; of twenty pictures of 4000 x 4000
// (16 M pixels each) the first sixteen are shown and the other four are not decoded,
// said in the window, and saved back as they were.
void TestMainWindowPictures::decodingCostIsCounted_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QSize>("kept");
    QTest::newRow("ten camera photos of 4000 x 3000") << QSize(4000, 3000) << 10 << 10 << QSize(512, 384);
    QTest::newRow("twenty pictures of 4000 x 4000") << QSize(4000, 4000) << 20 << 16 << QSize(512, 512);
}

void TestMainWindowPictures::decodingCostIsCounted()
{
    QFETCH(QSize, size);
    QFETCH(int, count);
    QFETCH(int, shown);
    QFETCH(QSize, kept);
    QTemporaryDir dir;
    const QByteArray picture = pictureBytes(size);
    QVector<Picture> pictures;
    for (int k = 1; k <= count; ++k)
        pictures.append({QString("Photo %1").arg(k), picture});
    Window w;
    STOP_IF_FAILED(w.openFile(writeFileWith(dir, "photos.xml", pictures)));
    const QList<myPlotMarker*> balloons = w.balloons();
    QCOMPARE(balloons.size(), count);
    for (int k = 0; k < count; ++k) {
        QVERIFY(balloons.at(k)->isPic());
        if (k < shown)
            QCOMPARE(balloons.at(k)->getPic().size(), kept);
        else
            QVERIFY(balloons.at(k)->getPic().isNull());
    }
    if (shown == count) {
        QVERIFY(!w.leftOutBox());
    } else {
        QTRY_VERIFY(w.leftOutBox());
        const QString said = w.leftOutBox()->text();
        QVERIFY2(said.contains(QString("The pictures of %1 annotations (").arg(count - shown))
                     && said.contains(QString("\"Photo %1\"").arg(shown + 1))
                     && said.contains(QString("\"Photo %1\"").arg(count)),
                 qPrintable(said));
        w.leftOutBox()->accept();
    }

    const QStringList saved = savedPictures(w.save(dir));
    QCOMPARE(saved.size(), count);
    for (int k = 0; k < count; ++k) {
        const QStringList fields = saved.at(k).split(':');
        QCOMPARE(fields.value(0), QString("Photo %1").arg(k + 1));
        if (k < shown)
            QCOMPARE(fields.value(2), QString("%1x%2").arg(kept.width()).arg(kept.height()));
        else
            QCOMPARE(fields.value(3), sha1(picture));
    }
}

QTEST_MAIN(TestMainWindowPictures)
#include "tst_mainwindow_pictures.moc"
