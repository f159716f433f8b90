// The experiment file: an XML document of type "ExpData" with the root "ExpDataRoot",
// written as UTF-16 little-endian without a byte-order mark. The reader takes any
// encoding the XML rules can detect (a byte-order mark, UTF-16 in either byte order
// without one, or a declaration) and refuses what it cannot trust before it touches
// the experiment.

#include "readwrite.h"

#include "diskfile.h"
#include "expdata.h"
#include "quadrixtypes.h"
#include "sensor.h"
#include "whiteboardshortcut.h"

#include <QBuffer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The graph's marker kinds that files store.
constexpr int KindAnnotation = 0;
constexpr int KindXMarker = 1;
constexpr int KindRegression = 4;
constexpr int KindFloatingText = 5;

// Decoding a picture costs about its pixels as stored, whatever size it is kept at
// (about 5 ns a pixel for a JPEG scaled as it is decoded, 20 ns for a PNG, which is
// decoded whole first). One picture of more pixels than this is no photo, and a PNG
// of that size alone takes half a gigabyte to decode.
constexpr qint64 MaxPictureStoredPixels = qint64(128) << 20;
// All pictures of one file, as stored: twenty camera photos of 12 M pixels, a few
// seconds of decoding. Pictures beyond are not decoded.
constexpr qint64 MaxPictureStoredPixelsPerFile = qint64(256) << 20;
// All pictures of one file together, in pixels as kept (4 bytes each): more than a
// hundred balloons' pictures. Pictures beyond are not decoded.
constexpr qint64 MaxPicturePixelsPerFile = qint64(32) << 20;
// A picture file chosen for an annotation: far more than any photo.
constexpr qint64 MaxPictureFileBytes = qint64(64) << 20;

// What the pictures of one file may still take: pixels to decode and pixels to keep.
struct PictureBudget
{
    qint64 stored = MaxPictureStoredPixelsPerFile;
    qint64 kept = MaxPicturePixelsPerFile;
};

// Decodes one picture from `reader`, scaled down as it is decoded to fit
// ReadWrite::MarkerPictureSide. A picture whose size the reader does not tell before
// decoding counts with the largest size kept, and with its own size once decoded.
// Empty when refused or undecodable, with the reason for the user in `error`.
QImage decodeMarkerPicture(QImageReader& reader, PictureBudget* budget, QString* error)
{
    const QSize size = reader.size();
    const qint64 stored = size.isValid() ? qint64(size.width()) * size.height() : 0;
    if (stored > MaxPictureStoredPixels) {
        *error = ReadWrite::tr("it has %1 x %2 pixels, more than any photo").arg(size.width()).arg(size.height());
        return QImage();
    }
    if (stored > budget->stored) {
        *error = ReadWrite::tr("the pictures of one file may have %1 million pixels to decode at most")
                     .arg(MaxPictureStoredPixelsPerFile / 1000000);
        return QImage();
    }
    QSize kept = size;
    const int side = ReadWrite::MarkerPictureSide;
    if (size.isValid() && (size.width() > side || size.height() > side)) {
        kept = size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(kept);
    }
    const qint64 pixels = kept.isValid() ? qint64(kept.width()) * kept.height() : qint64(side) * side;
    if (pixels > budget->kept) {
        *error = ReadWrite::tr("the pictures of one file may take %1 million pixels at most")
                     .arg(MaxPicturePixelsPerFile / 1000000);
        return QImage();
    }
    budget->stored -= stored;
    budget->kept -= pixels;
    QImage image;
    if (!reader.read(&image)) {
        *error = reader.errorString();
        return QImage();
    }
    if (!size.isValid())
        budget->stored -= qMin(budget->stored, qint64(image.width()) * image.height());
    // A picture whose size was not told before decoding is scaled now.
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// ---- Writing -----------------------------------------------------------------

void appendChars(QString& out, const char* first, const char* last)
{
    const int n = int(last - first);
    const int at = out.size();
    out.resize(at + n);
    QChar* dst = out.data() + at;
    for (int i = 0; i < n; ++i)
        dst[i] = QLatin1Char(first[i]);
}

// The printf g conversion, C locale: 16 significant digits, or 17 where 16 would not
// read back as exactly `v`.
void appendReal(QString& out, double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 16);
    double back = 0;
    std::from_chars(buf, r.ptr, back);
    if (back != v && std::isfinite(v))
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    appendChars(out, buf, r.ptr);
}

// Fixed notation, C locale, with the fewest decimals that read back as exactly `v` but
// never fewer than `minDecimals`. Shown values are cut, not rounded, to their decimals,
// so a value read back a little lower than it was would show one step lower.
void appendDecimal(QString& out, double v, int minDecimals)
{
    // The longest fixed form of a double (the smallest subnormal) has 326 characters.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    appendChars(out, buf, r.ptr);
    if (!std::isfinite(v))
        return;
    const char* point = std::find(buf, r.ptr, '.');
    const int decimals = point == r.ptr ? 0 : int(r.ptr - point - 1);
    if (decimals >= minDecimals)
        return;
    if (decimals == 0)
        out += QLatin1Char('.');
    out += QString(minDecimals - decimals, QLatin1Char('0'));
}

bool isXmlChar(uint c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// XML escaping. Characters that XML cannot carry at all (control characters, lone
// surrogates) are left out: one of them would make the whole file unreadable.
// Line breaks and tabs in attributes are written as references so that they survive
// the attribute normalisation of every reader.
void appendEscaped(QString& out, const QString& text, bool attribute)
{
    const QVector<uint> ucs4 = text.toUcs4();
    for (uint c : ucs4) {
        if (!isXmlChar(c))
            continue;
        switch (c) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += attribute ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        case '\n':
            out += attribute ? QLatin1String("&#10;") : QLatin1String("\n");
            break;
        case '\t':
            out += attribute ? QLatin1String("&#9;") : QLatin1String("\t");
            break;
        default:
            if (c < 0x10000) {
                out += QChar(ushort(c));
            } else {
                out += QChar(QChar::highSurrogate(c));
                out += QChar(QChar::lowSurrogate(c));
            }
        }
    }
}

class XmlWriter
{
public:
    QString out;

    void indent(int depth) { out += QString(depth, QLatin1Char(' ')); }
    void open(int depth, QLatin1String name)
    {
        indent(depth);
        out += QLatin1Char('<');
        out += name;
    }
    void attr(QLatin1String name)
    {
        out += QLatin1Char(' ');
        out += name;
        out += QLatin1String("=\"");
    }
    void attrText(QLatin1String name, const QString& v)
    {
        attr(name);
        appendEscaped(out, v, true);
        out += QLatin1Char('"');
    }
    void attrInt(QLatin1String name, int v)
    {
        attr(name);
        out += QString::number(v);
        out += QLatin1Char('"');
    }
    void attrReal(QLatin1String name, double v)
    {
        attr(name);
        appendReal(out, v);
        out += QLatin1Char('"');
    }
    // A view range; one with a bound that no file can hold is written as no range
    // (0 to 0), which reads back as the sensor's own range.
    void attrRange(QLatin1String minName, QLatin1String maxName, double lo, double hi)
    {
        const bool finite = std::isfinite(lo) && std::isfinite(hi);
        attrReal(minName, finite ? lo : 0.0);
        attrReal(maxName, finite ? hi : 0.0);
    }
    void endOpen() { out += QLatin1String(">"); }
    // Whether the file has grown beyond what may be written (two bytes a character).
    bool tooLarge() const { return qint64(out.size()) * 2 > ReadWrite::MaxFileBytes; }
    void endEmpty() { out += QLatin1String("/>\n"); }
    void close(int depth, QLatin1String name)
    {
        indent(depth);
        out += QLatin1String("</");
        out += name;
        out += QLatin1String(">\n");
    }
};

bool isWrittenKind(const MarkerRecord& m)
{
    return ReadWrite::keepsMarker(m.type, m.connectToType);
}

// False when the file grew beyond ReadWrite::MaxFileBytes; the rest is then not written.
bool writeMarkers(XmlWriter& w, const QList<MarkerRecord>& markers, const ExpData* data, const QString& name)
{
    const QString listName = name + QLatin1String("Markers");
    const QString itemName = name + QLatin1String("Marker");
    const QByteArray listLatin = listName.toLatin1();
    const QByteArray itemLatin = itemName.toLatin1();
    const QLatin1String list(listLatin.constData());
    const QLatin1String item(itemLatin.constData());

    QList<const MarkerRecord*> kept;
    for (const MarkerRecord& m : markers) {
        if (!isWrittenKind(m))
            continue;
        const Sensor* s = data->getSens(m.iSens);
        if (!s) {
            qWarning() << "ReadWrite::write: marker" << m.text << "belongs to no column (" << m.iSens
                       << "), not saved";
            continue;
        }
        kept << &m;
    }
    if (kept.isEmpty()) {
        w.open(1, list);
        w.endEmpty();
        return true;
    }
    w.open(1, list);
    w.endOpen();
    w.out += QLatin1Char('\n');
    for (const MarkerRecord* m : kept) {
        qDebug().noquote() << "marker label:" << m->text;
        const Sensor* s = data->getSens(m->iSens);
        w.open(2, item);
        w.attrText(QLatin1String("typeName"), m->typeName);
        w.attrInt(QLatin1String("iSens"), m->iSens);
        w.attrReal(QLatin1String("X"), m->x);
        w.attrReal(QLatin1String("Y"), s->convertFromAltUnit(m->y));
        w.attrInt(QLatin1String("xOffset"), m->xOffset);
        w.attrInt(QLatin1String("yOffset"), m->yOffset);
        w.attrReal(QLatin1String("x0"), m->linX0);
        w.attrReal(QLatin1String("x1"), m->linX1);
        // A regression's curve is kept in the base unit like Y. Every shown unit is the
        // base unit scaled and shifted, so the shift goes into c alone.
        double a = m->a, b = m->b, c = m->c;
        if (m->type == KindRegression && s->needAltUnit()) {
            const double zero = s->convertFromAltUnit(0);
            a = s->convertFromAltUnit(a) - zero;
            b = s->convertFromAltUnit(b) - zero;
            c = s->convertFromAltUnit(c);
        }
        w.attrReal(QLatin1String("a"), a);
        w.attrReal(QLatin1String("b"), b);
        w.attrReal(QLatin1String("c"), c);
        w.attrText(QLatin1String("Text"), m->text);
        w.attrInt(QLatin1String("bubble"), m->bubble ? 1 : 0);
        w.attrInt(QLatin1String("image"), m->hasPicture ? 1 : 0);
        // A picture that was not decoded goes back as the file it came from held it.
        const bool asStored = m->hasPicture && m->picture.isNull() && !m->storedPicture.isEmpty();
        w.attrInt(QLatin1String("isCompressed"), asStored && !m->storedIsJpeg ? 0 : 1);
        w.attrInt(QLatin1String("locked"), m->locked ? 1 : 0);
        w.endOpen();
        w.out += QLatin1Char('\n');
        w.open(3, QLatin1String("markerTitle"));
        if (m->text.isEmpty()) {
            w.out += QLatin1String("/>");
        } else {
            w.endOpen();
            appendEscaped(w.out, m->text, false);
            w.out += QLatin1String("</markerTitle>");
        }
        if (m->hasPicture) {
            QByteArray bytes = asStored ? m->storedPicture : QByteArray();
            if (!asStored && !m->picture.isNull()) {
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                if (!m->picture.save(&buffer, "JPG"))
                    qWarning() << "ReadWrite::write: the picture of marker" << m->text << "could not be encoded";
            }
            w.out += QString::fromLatin1(bytes.toBase64());
            w.out += QLatin1String("</");
            w.out += item;
            w.out += QLatin1String(">\n");
        } else {
            w.out += QLatin1Char('\n');
            w.close(2, item);
        }
        if (w.tooLarge())
            return false;
    }
    w.close(1, list);
    return true;
}

// ---- Reading -----------------------------------------------------------------

double toReal(const QStringRef& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Infinities and NaN are no numbers a saved experiment holds.
    return ok && std::isfinite(v) ? v : 0.0;
}

int toInt(const QStringRef& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// A title, name, unit or label, cut to ReadWrite::MaxTextChars; `cut` tells whether it was.
QString boundedText(const QStringRef& text, const char* what, bool* cut)
{
    *cut = text.size() > ReadWrite::MaxTextChars;
    if (!*cut)
        return text.toString();
    qWarning() << "ReadWrite::read:" << what << "of" << text.size() << "characters cut to" << ReadWrite::MaxTextChars;
    return text.left(ReadWrite::MaxTextChars).toString();
}

struct SensorElement
{
    int index = 0;
    int id = 0;
    QString name;
    QString unit;
    bool hasUnit = false;
    bool nameCut = false;
    bool unitCut = false;
    float minView = 0, maxView = 0;
    bool barUseScale = false;
    float barMinView = 0, barMaxView = 0;
    int curveMode = -1;
    int leftPad = 0;
    QVector<double> samples;
};

struct FileContent
{
    bool rootSeen = false;
    double rate = 0;
    int numSensors = 0;
    int activeSens = 0;
    int appendIndex = 0;
    int xyIndex = -1;
    bool hasTitleAttribute = false;
    QString titleAttribute;
    bool titleAttributeCut = false;
    QString titleText;
    bool titleTextCut = false;
    // Labels longer than ReadWrite::MaxTextChars, cut to it.
    int labelsCut = 0;
    QString view;
    bool timesSeen = false;
    QVector<double> times;
    QVector<SensorElement> sensors;
    QList<MarkerRecord> lineMarkers;
    QList<MarkerRecord> plainMarkers;
    QList<MarkerRecord> barMarkers;
    PictureBudget pictureBudget;
    // The pictures that were not decoded: the marker's label, and why.
    QVector<QPair<QString, QString>> picturesLeftOut;
};

// Characters of Base64 text: 1 the alphabet and its end fill, 2 white space.
struct Base64Chars
{
    unsigned char kind[128] = {};
    constexpr Base64Chars()
    {
        for (int c = 'A'; c <= 'Z'; ++c)
            kind[c] = 1;
        for (int c = 'a'; c <= 'z'; ++c)
            kind[c] = 1;
        for (int c = '0'; c <= '9'; ++c)
            kind[c] = 1;
        kind[int('+')] = kind[int('/')] = kind[int('=')] = 1;
        kind[int(' ')] = kind[int('\n')] = kind[int('\r')] = kind[int('\t')] = 2;
    }
    int of(ushort c) const { return c < 128 ? kind[c] : 0; }
};
constexpr Base64Chars base64Chars{};

// The parser's input, read from the file a piece at a time: neither the file nor a copy
// of it is ever whole in memory, and what is read is used while it is still in the
// processor's cache. A file in UTF-16 (the program's own form) is byte-swapped where it
// is big-endian and given to the parser a piece at a time. A long run of Base64 text
// right after a tag (a marker's picture) is not given to the parser at all: Base64 and
// white space are plain character data whatever they hold, so the parser would only
// copy them character by character. The run is handed to the reader as text tokens that
// point into the piece just read. A file in any other encoding goes to the parser whole,
// as bytes, which follows a byte-order mark or an encoding declaration.
class XmlInput
{
public:
    QXmlStreamReader xml;

    explicit XmlInput(DiskFile::Reader& source)
        : file(source)
    {
        raw.reserve(2 * ReadBytes);
        while (raw.size() < 4 && !eof)
            readChunk();
        const int n = raw.size();
        const uchar* p = reinterpret_cast<const uchar*>(raw.constData());
        int order = 0; // 1 little-endian, 2 big-endian
        int skip = 0;
        if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE && !(n >= 4 && p[2] == 0 && p[3] == 0)) {
            order = 1;
            skip = 2;
        } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
            order = 2;
            skip = 2;
        } else if (n >= 4 && p[0] == '<' && p[1] == 0 && p[2] != 0) {
            order = 1;
        } else if (n >= 4 && p[0] == 0 && p[1] == '<' && p[3] != 0) {
            order = 2;
        }
        if (!order) {
            while (!eof)
                readChunk();
            if (failed)
                ended = true;
            else
                xml.addData(raw);
            raw.clear();
            return;
        }
        utf16 = true;
        raw.remove(0, skip);
        swap = (order == 1) != (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
        swapNew();
        refreshView();
        // The text is decoded already: the encoding of a declaration is void, and the
        // declaration is not given to the parser.
        ensure(DeclarationChars);
        if (view.startsWith(QLatin1String("<?xml"))) {
            const int end = view.indexOf(QLatin1String("?>"));
            if (end > 0)
                pos = begin = end + 2;
        }
        // Pieces are given as UTF-8 with the encoding locked (what addData(QString) does).
        xml.addData(QString());
        feed();
    }

    bool atEnd() const { return ended; }
    // Why the file could not be read to its end; empty when it could.
    const QString& readError() const { return error; }

    // The next token. A picture's run comes as Characters tokens whose text is textOf().
    QXmlStreamReader::TokenType next()
    {
        run = QStringRef();
        for (;;) {
            if (inRun && takeRunPiece())
                return QXmlStreamReader::Characters;
            const auto t = xml.readNext();
            if (t != QXmlStreamReader::Invalid) {
                if (t == QXmlStreamReader::StartElement) {
                    ++depth;
                } else if (t == QXmlStreamReader::EndElement && --depth == 0) {
                    // The root is closed: the parser takes the rest at once, or it
                    // would end the document at the end of its piece and never see
                    // what follows the root.
                    runStart = -1;
                    if (utf16) {
                        // No file of this program has more than a line break there, and
                        // the parser holds what it is given in one array of at most 2 GB.
                        ensure(pos + MaxAfterRoot + 1);
                        if (available() - pos > MaxAfterRoot) {
                            xml.raiseError(QStringLiteral("more than %1 characters after the root element")
                                               .arg(MaxAfterRoot));
                            ended = true;
                            return t;
                        }
                        give(available());
                    }
                    while (feed()) {
                    }
                } else if (t == QXmlStreamReader::EndDocument)
                    ended = true;
                tokenEnd = xml.characterOffset();
                return t;
            }
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || !feed()) {
                ended = true;
                return t;
            }
        }
    }

    // The text of the current Characters token, valid until the next token.
    QStringRef textOf() const { return run.isNull() ? xml.text() : run; }
    bool isWhitespace() const { return run.isNull() && xml.isWhitespace(); }

    // Where the parser stopped, as a line and column of the file's text.
    QString errorText() const
    {
        qint64 line = xml.lineNumber();
        qint64 column = xml.columnNumber();
        if (utf16 && (skipped > 0 || begin > 0)) {
            const qint64 at = qBound(winStart, parsedTo(), available());
            qint64 lines = linesBefore;
            qint64 lastBreak = lastBreakBefore;
            for (qint64 i = winStart; i < at; ++i) {
                if (charAt(i) == '\n') {
                    ++lines;
                    lastBreak = i;
                }
            }
            line = 1 + lines;
            column = at - (lastBreak + 1);
        }
        return QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(xml.errorString());
    }

private:
    // Shorter runs are not worth the look; no picture's Base64 is that short.
    static constexpr int MinRun = 1024;
    // About half a megabyte of text a piece.
    static constexpr qint64 PieceChars = 1 << 18;
    // What one read of the file asks for.
    static constexpr qint64 ReadBytes = 1 << 20;
    // Where a declaration's end is looked for.
    static constexpr qint64 DeclarationChars = 1 << 16;
    // What may follow the root element.
    static constexpr qint64 MaxAfterRoot = qint64(16) << 20;

    // Positions are of characters in the file's whole text (after a byte-order mark);
    // the window `raw` holds those from `winStart` on, as bytes in the host's order
    // (and an odd byte at the end that is no character yet).
    const ushort* chars() const { return reinterpret_cast<const ushort*>(raw.constData()); }
    ushort charAt(qint64 i) const { return chars()[i - winStart]; }
    qint64 available() const { return winStart + raw.size() / 2; }
    QStringRef ref(qint64 from, qint64 to) const { return QStringRef(&view, int(from - winStart), int(to - from)); }
    // Where the parser stands in the whole text: every run skipped lies before it.
    qint64 parsedTo() const { return begin + xml.characterOffset() + skipped; }

    void refreshView()
    {
        view = QString::fromRawData(reinterpret_cast<const QChar*>(raw.constData()), raw.size() / 2);
    }

    void swapNew()
    {
        const int whole = raw.size() & ~1;
        if (swap) {
            ushort* c = reinterpret_cast<ushort*>(raw.data());
            for (int i = swapped / 2; i < whole / 2; ++i)
                c[i] = ushort((c[i] >> 8) | (c[i] << 8));
        }
        swapped = whole;
    }

    void readChunk()
    {
        const qint64 n = file.readMore(&raw, ReadBytes, &error);
        if (n <= 0) {
            eof = true;
            failed = n < 0;
        }
        if (utf16) {
            swapNew();
            refreshView();
        }
    }

    // Drops what neither the parser nor an error's line count needs any more, once that
    // is at least half the window.
    void compact()
    {
        const qint64 keep = qMin(pos, parsedTo());
        const qint64 drop = keep - winStart;
        if (drop <= 0 || drop < (available() - winStart) / 2)
            return;
        const ushort* c = chars();
        for (qint64 i = 0; i < drop; ++i) {
            if (c[i] == '\n') {
                ++linesBefore;
                lastBreakBefore = winStart + i;
            }
        }
        raw.remove(0, int(drop * 2));
        swapped -= int(drop * 2);
        winStart = keep;
        refreshView();
    }

    // Reads until the characters before `upTo` are in the window, or the file ended.
    void ensure(qint64 upTo)
    {
        while (available() < upTo && !eof) {
            compact();
            readChunk();
        }
    }

    // The first run of Base64 (and white space) of at least MinRun characters that
    // follows a '>' at or after `from` and before `to`.
    bool findRun(qint64 from, qint64 to, qint64* start) const
    {
        const qint64 n = available();
        for (qint64 i = from; i < to; ++i) {
            if (charAt(i) != '>')
                continue;
            qint64 j = i + 1;
            if (j >= n || base64Chars.of(charAt(j)) != 1)
                continue;
            const qint64 enough = qMin(n, j + MinRun);
            while (j < enough && base64Chars.of(charAt(j)) != 0)
                ++j;
            if (j - (i + 1) >= MinRun) {
                *start = i + 1;
                return true;
            }
            i = j - 1;
        }
        return false;
    }

    // The next piece of the run being handed out; false when it has ended.
    bool takeRunPiece()
    {
        ensure(pos + 1);
        const qint64 n = available();
        const ushort* c = chars();
        qint64 j = pos;
        while (j < n && base64Chars.of(c[j - winStart]) != 0)
            ++j;
        if (j == pos) {
            inRun = false;
            return false;
        }
        run = ref(pos, j);
        skipped += j - pos;
        pos = j;
        return true;
    }

    void give(qint64 to)
    {
        xml.addData(ref(pos, to).toUtf8());
        fed += to - pos;
        pos = to;
    }

    // Gives the parser its next piece, or starts handing out the run that it stands
    // before. False when all was given.
    bool feed()
    {
        if (!utf16)
            return false;
        ensure(pos + 1);
        if (pos >= available()) {
            if (failed || oddGiven || raw.size() % 2 == 0)
                return false;
            oddGiven = true;
            xml.addData(QString(QChar(0xFFFD)).toUtf8()); // an odd byte count: a truncated file
            return true;
        }
        if (pos == runStart) {
            runStart = -1;
            // Only as an element's text right after a whole tag is the run plain text;
            // elsewhere (a comment, a section, a tag left open) the parser reads it.
            if (depth > 0 && tokenEnd == fed) {
                inRun = true;
                return true;
            }
        }
        give(pieceEnd(pos));
        return true;
    }

    // Where the piece from `from` ends: before the next run, or about PieceChars on,
    // after a '>' and never between the halves of a surrogate pair.
    qint64 pieceEnd(qint64 from)
    {
        ensure(from + PieceChars + MinRun + 1);
        qint64 to = qMin(from + PieceChars, available());
        qint64 start = 0;
        if (findRun(from, to, &start)) {
            runStart = start;
            return start;
        }
        if (to < available()) {
            ensure(to + PieceChars);
            const int gt = view.indexOf(QLatin1Char('>'), int(to - winStart));
            if (gt >= 0 && winStart + gt - to < PieceChars)
                to = winStart + gt + 1;
            else if (QChar::isHighSurrogate(charAt(to - 1)))
                ++to;
        }
        return to;
    }

    DiskFile::Reader& file;
    QString error;
    bool eof = false;
    bool failed = false;
    bool utf16 = false;
    bool swap = false;
    int swapped = 0;
    QByteArray raw;
    QString view;
    qint64 winStart = 0;
    qint64 linesBefore = 0;
    qint64 lastBreakBefore = -1;
    qint64 begin = 0;
    qint64 pos = 0;
    bool oddGiven = false;
    qint64 runStart = -1;
    bool inRun = false;
    QStringRef run;
    qint64 fed = 0;
    qint64 skipped = 0;
    qint64 tokenEnd = -1;
    int depth = 0;
    bool ended = false;
};

// Consumes the rest of the current element (its start has just been read).
void skipElement(XmlInput& in)
{
    int depth = 1;
    while (depth > 0 && !in.atEnd()) {
        const auto t = in.next();
        if (t == QXmlStreamReader::StartElement)
            ++depth;
        else if (t == QXmlStreamReader::EndElement)
            --depth;
    }
}

// Each child element of "Times" is one sample time.
void readTimes(XmlInput& in, QVector<double>* times)
{
    while (!in.atEnd()) {
        const auto t = in.next();
        if (t == QXmlStreamReader::EndElement)
            return;
        if (t == QXmlStreamReader::StartElement) {
            times->append(toReal(in.xml.attributes().value(QLatin1String("t"))));
            skipElement(in);
        }
    }
}

// View ranges are kept in single precision. A bound beyond it is as unusable as a
// text that is no number, and a range with an unusable bound is no range (0 to 0):
// the sensor's own range is shown.
void readViewRange(const QXmlStreamAttributes& at, QLatin1String minName, QLatin1String maxName, float* lo,
                   float* hi)
{
    const double a = toReal(at.value(minName));
    const double b = toReal(at.value(maxName));
    const bool usable = std::fabs(a) <= std::numeric_limits<float>::max()
        && std::fabs(b) <= std::numeric_limits<float>::max();
    if (!usable)
        qWarning() << "ReadWrite::read: view range" << a << b << "out of range, the sensor's own range is used";
    *lo = usable ? float(a) : 0.0f;
    *hi = usable ? float(b) : 0.0f;
}

void readSensor(XmlInput& in, SensorElement* s)
{
    const QXmlStreamAttributes at = in.xml.attributes();
    s->index = toInt(at.value(QLatin1String("DataIndex")));
    s->id = toInt(at.value(QLatin1String("SensorID")));
    s->name = boundedText(at.value(QLatin1String("Name")), "sensor name", &s->nameCut);
    s->hasUnit = at.hasAttribute(QLatin1String("unit"));
    s->unit = boundedText(at.value(QLatin1String("unit")), "unit", &s->unitCut);
    readViewRange(at, QLatin1String("minView"), QLatin1String("maxView"), &s->minView, &s->maxView);
    s->barUseScale = toInt(at.value(QLatin1String("barUseScale"))) == 1;
    readViewRange(at, QLatin1String("barMinView"), QLatin1String("barMaxView"), &s->barMinView, &s->barMaxView);
    s->curveMode = at.hasAttribute(QLatin1String("curveMode")) ? toInt(at.value(QLatin1String("curveMode"))) : -1;
    s->leftPad = toInt(at.value(QLatin1String("leftPad")));

    // The samples are the child elements of the first child ("Samples").
    bool firstChildDone = false;
    while (!in.atEnd()) {
        const auto t = in.next();
        if (t == QXmlStreamReader::EndElement)
            return;
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (firstChildDone) {
            skipElement(in);
            continue;
        }
        firstChildDone = true;
        while (!in.atEnd()) {
            const auto u = in.next();
            if (u == QXmlStreamReader::EndElement)
                break;
            if (u == QXmlStreamReader::StartElement) {
                // An element without a value is a row in which the column has no sample.
                const QXmlStreamAttributes at = in.xml.attributes();
                s->samples.append(at.hasAttribute(QLatin1String("v")) ? toReal(at.value(QLatin1String("v")))
                                                                      : std::numeric_limits<double>::quiet_NaN());
                skipElement(in);
            }
        }
    }
}

// The picture of a marker, from its Base64 text: decoded when it can be and the budget
// allows, else its bytes are kept as they are, and the reason is noted.
void takePicture(const QByteArray& base64, bool jpeg, MarkerRecord* m, FileContent* f)
{
    QByteArray bytes = QByteArray::fromBase64(base64);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, jpeg ? "JPG" : "PNG");
    QString error;
    m->picture = decodeMarkerPicture(reader, &f->pictureBudget, &error);
    buffer.close();
    if (!m->picture.isNull())
        return;
    qWarning().noquote() << "ReadWrite::read: the picture of marker" << m->text << "is not decoded:" << error;
    m->storedPicture = bytes;
    m->storedIsJpeg = jpeg;
    f->picturesLeftOut.append({m->text, error});
}

// Appends `text` as Latin-1 (what Base64 decoding reads; any other character, which
// decoding passes over, as '?').
void appendLatin1(QByteArray* to, const QStringRef& text)
{
    const int old = to->size();
    to->resize(old + text.size());
    char* out = to->data() + old;
    const QChar* in = text.constData();
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = in[i].unicode();
        out[i] = c < 256 ? char(c) : '?';
    }
}

void readMarker(XmlInput& in, MarkerRecord* m, FileContent* f)
{
    const QXmlStreamAttributes at = in.xml.attributes();
    m->typeName = at.value(QLatin1String("typeName")).toString();
    m->iSens = toInt(at.value(QLatin1String("iSens")));
    m->x = toReal(at.value(QLatin1String("X")));
    m->y = toReal(at.value(QLatin1String("Y")));
    m->xOffset = toInt(at.value(QLatin1String("xOffset")));
    m->yOffset = toInt(at.value(QLatin1String("yOffset")));
    m->linX0 = toReal(at.value(QLatin1String("x0")));
    m->linX1 = toReal(at.value(QLatin1String("x1")));
    m->a = toReal(at.value(QLatin1String("a")));
    m->b = toReal(at.value(QLatin1String("b")));
    m->c = toReal(at.value(QLatin1String("c")));
    m->r = toReal(at.value(QLatin1String("r")));
    bool labelCut = false;
    m->text = boundedText(at.value(QLatin1String("Text")), "marker label", &labelCut);
    m->bubble = toInt(at.value(QLatin1String("bubble"))) == 1;
    m->locked = toInt(at.value(QLatin1String("locked"))) == 1;
    m->hasPicture = toInt(at.value(QLatin1String("image"))) == 1;
    const bool jpeg = toInt(at.value(QLatin1String("isCompressed"))) == 1;

    // Children: the first element holds the label ("markerTitle"); the picture is the
    // marker's last child, a text node.
    bool firstChildDone = false;
    bool lastIsText = false;
    // The last text, kept only where it may be a picture.
    QByteArray lastText;
    while (!in.atEnd()) {
        const auto t = in.next();
        if (t == QXmlStreamReader::EndElement)
            break;
        if (t == QXmlStreamReader::Characters) {
            if (in.isWhitespace())
                continue;
            if (!lastIsText)
                lastText.clear();
            if (m->hasPicture)
                appendLatin1(&lastText, in.textOf());
            lastIsText = true;
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        lastIsText = false;
        if (firstChildDone) {
            skipElement(in);
            continue;
        }
        firstChildDone = true;
        // The label: the text that directly starts this element, if any.
        QString label;
        bool atStart = true;
        int depth = 1;
        while (depth > 0 && !in.atEnd()) {
            const auto u = in.next();
            if (u == QXmlStreamReader::Characters && atStart) {
                label += in.textOf();
                continue;
            }
            atStart = false;
            if (u == QXmlStreamReader::StartElement)
                ++depth;
            else if (u == QXmlStreamReader::EndElement)
                --depth;
        }
        if (!label.trimmed().isEmpty())
            m->text = boundedText(QStringRef(&label), "marker label", &labelCut);
    }
    if (labelCut)
        ++f->labelsCut;
    if (m->hasPicture && lastIsText)
        takePicture(lastText, jpeg, m, f);
}

// The root's attributes; the title text node is read by the caller.
void readRoot(XmlInput& in, FileContent* f)
{
    const QXmlStreamAttributes at = in.xml.attributes();
    f->rootSeen = true;
    f->rate = toReal(at.value(QLatin1String("Rate")));
    f->numSensors = toInt(at.value(QLatin1String("numSensors")));
    f->activeSens = toInt(at.value(QLatin1String("activeSens")));
    f->appendIndex = toInt(at.value(QLatin1String("appendIndex")));
    f->xyIndex = at.hasAttribute(QLatin1String("XYIndex")) ? toInt(at.value(QLatin1String("XYIndex"))) : -1;
    f->hasTitleAttribute = at.hasAttribute(QLatin1String("title"));
    f->titleAttribute = boundedText(at.value(QLatin1String("title")), "title", &f->titleAttributeCut);
    f->view = at.value(QLatin1String("view")).toString();
}

// False with `readError` set when the file could not be read to its end, with
// `parseError` set when what was read is no well-formed document.
bool parseFile(DiskFile::Reader& file, FileContent* f, QString* parseError, QString* readError)
{
    XmlInput in(file);
    bool collectingTitle = false;
    bool titleFromText = false;
    while (!in.atEnd()) {
        const auto t = in.next();
        if (collectingTitle) {
            if (t == QXmlStreamReader::Characters) {
                if (f->titleText.size() <= ReadWrite::MaxTextChars)
                    f->titleText += in.textOf().left(ReadWrite::MaxTextChars + 1 - f->titleText.size());
                continue;
            }
            collectingTitle = false;
            if (f->titleText.size() > ReadWrite::MaxTextChars) {
                qWarning() << "ReadWrite::read: title cut to" << ReadWrite::MaxTextChars << "characters";
                f->titleText.truncate(ReadWrite::MaxTextChars);
                f->titleTextCut = true;
            }
            titleFromText = !f->titleText.trimmed().isEmpty();
            if (!titleFromText)
                f->titleText.clear();
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = in.xml.name();
        if (!f->rootSeen) {
            readRoot(in, f);
            collectingTitle = true;
        } else if (name == QLatin1String("Times") && !f->timesSeen) {
            f->timesSeen = true;
            readTimes(in, &f->times);
        } else if (name == QLatin1String("Sensor")) {
            SensorElement s;
            readSensor(in, &s);
            f->sensors.append(std::move(s));
        } else if (name == QLatin1String("LineMarker") || name == QLatin1String("Marker")
                   || name == QLatin1String("BarMarker")) {
            QList<MarkerRecord>* list = name == QLatin1String("LineMarker") ? &f->lineMarkers
                : name == QLatin1String("Marker")                          ? &f->plainMarkers
                                                                           : &f->barMarkers;
            MarkerRecord m;
            readMarker(in, &m, f);
            list->append(m);
        }
    }
    if (!in.readError().isEmpty()) {
        *readError = in.readError();
        return false;
    }
    if (in.xml.hasError()) {
        *parseError = in.errorText();
        return false;
    }
    if (!f->rootSeen) {
        *parseError = QStringLiteral("no root element");
        return false;
    }
    return true;
}

// For the user: which pictures were not decoded, by reason, with the labels of
// their markers (a few of them).
QStringList picturesLeftOutNotices(const QVector<QPair<QString, QString>>& leftOut)
{
    constexpr int NamedAtMost = 5;
    constexpr int LabelChars = 40;
    QStringList reasons;
    QVector<QStringList> labels;
    for (const auto& p : leftOut) {
        int k = reasons.indexOf(p.second);
        if (k < 0) {
            reasons << p.second;
            labels.append(QStringList());
            k = reasons.size() - 1;
        }
        QString label = p.first.simplified();
        if (label.size() > LabelChars)
            label = label.left(LabelChars - 1) + QChar(0x2026);
        labels[k] << (label.isEmpty() ? ReadWrite::tr("(no text)") : QLatin1Char('"') + label + QLatin1Char('"'));
    }
    QStringList out;
    for (int k = 0; k < reasons.size(); ++k) {
        const QStringList& l = labels.at(k);
        QString names = l.mid(0, NamedAtMost).join(QLatin1String(", "));
        if (l.size() > NamedAtMost)
            names = ReadWrite::tr("%1 and %2 more").arg(names).arg(l.size() - NamedAtMost);
        if (l.size() == 1)
            out << ReadWrite::tr("The picture of the annotation %1 is not shown: %2.").arg(names, reasons.at(k));
        else
            out << ReadWrite::tr("The pictures of %1 annotations (%2) are not shown: %3.")
                       .arg(l.size())
                       .arg(names, reasons.at(k));
    }
    if (!out.isEmpty())
        out << ReadWrite::tr("These pictures stay as they are in the file and are saved with the experiment.");
    return out;
}

// Markers of columns the experiment does not have are dropped; so is the floating
// text that follows a dropped x-marker or regression (the graph pairs them by order).
QList<MarkerRecord> keepMarkersInColumns(const QList<MarkerRecord>& in, int numSensors)
{
    QList<MarkerRecord> out;
    bool droppedPartner = false;
    for (const MarkerRecord& m : in) {
        const bool text = m.typeName == QLatin1String("floating text");
        if (text && droppedPartner) {
            droppedPartner = false;
            continue;
        }
        droppedPartner = false;
        if (m.iSens < 0 || m.iSens >= numSensors) {
            qWarning() << "ReadWrite::read: marker" << m.typeName << "of column" << m.iSens
                       << "dropped: the experiment has" << numSensors << "columns";
            droppedPartner = m.typeName == QLatin1String("marker") || m.typeName == QLatin1String("regression");
            continue;
        }
        out << m;
    }
    return out;
}

} // namespace

bool ReadWrite::keepsMarker(int type, int partnerType)
{
    switch (type) {
    case KindAnnotation:
    case KindXMarker:
    case KindRegression:
        return true;
    case KindFloatingText:
        return partnerType == KindXMarker || partnerType == KindRegression;
    default:
        return false;
    }
}

bool ReadWrite::write(const QString& filename, const QString& title, ExpData* data,
                      const QVector<ColumnViewRange>& scales, const QList<MarkerRecord>& markers,
                      const QList<MarkerRecord>& barMarkers, const QString& defView, QString* error)
{
    if (!data) {
        if (error)
            *error = tr("There is no experiment to save.");
        return false;
    }
    const int nSens = data->getNSens();
    const int nTimes = data->getXSize();

    // Nothing is written that could not be opened again.
    auto tooLarge = [&] {
        if (error)
            *error = tr("%1 was not saved: the experiment would take more than %2 MB as a file, more than the "
                        "program can open again. Export it to Excel (*.csv), or remove columns or markers with "
                        "pictures, and save again.")
                         .arg(filename)
                         .arg(MaxFileBytes >> 20);
        qWarning() << "ReadWrite::write:" << filename << "not written: larger than" << MaxFileBytes << "bytes";
        return false;
    };

    XmlWriter w;
    qint64 estimate = 512 + qint64(nTimes) * 24;
    for (int i = 0; i < nSens; ++i)
        estimate += 256 + qint64(data->getYSize(i)) * 32;
    w.out.reserve(int(qMin<qint64>(estimate, MaxFileBytes / 2)));

    w.out += QLatin1String("<!DOCTYPE ExpData>\n");
    w.open(0, QLatin1String("ExpDataRoot"));
    w.attrInt(QLatin1String("numSensors"), nSens);
    w.attrInt(QLatin1String("numSamples"), nTimes);
    w.attrReal(QLatin1String("Rate"), data->dt);
    w.attrText(QLatin1String("title"), title);
    w.attrText(QLatin1String("view"), defView);
    w.attrInt(QLatin1String("activeSens"), data->activeSensIndex());
    w.attrInt(QLatin1String("XYIndex"), data->getXYIndex());
    w.attrInt(QLatin1String("appendIndex"), data->getAppendIndex());
    w.endOpen();
    appendEscaped(w.out, title, false);

    // Times are written exactly: the logger rates (0.1024 s, 0.04096 s, ...) have more
    // decimals than any fixed count would keep. Six decimals at least below 0.1 s, one
    // otherwise.
    const int timeDecimals = data->dt < 0.1 ? 6 : 1;
    if (nTimes == 0) {
        w.out += QLatin1String("<Times/>\n");
    } else {
        w.out += QLatin1String("<Times>\n");
        for (int i = 0; i < nTimes; ++i) {
            w.out += QLatin1String("  <T t=\"");
            appendDecimal(w.out, data->getXAt(i), timeDecimals);
            w.out += QLatin1String("\"/>\n");
        }
        w.close(1, QLatin1String("Times"));
    }
    if (w.tooLarge())
        return tooLarge();

    for (int i = 0; i < nSens; ++i) {
        const Sensor* s = data->getSens(i);
        if (!s) {
            if (error)
                *error = tr("Column %1 of the experiment has no sensor; the experiment was not saved.").arg(i + 1);
            qWarning() << "ReadWrite::write:" << filename << "column" << i << "has no sensor";
            return false;
        }
        const bool special = s->ID == SENSOR_SPECIAL;
        double fullMin = s->minView, fullMax = s->maxView;
        if (i < scales.size()) {
            fullMin = scales.at(i).fullMin;
            fullMax = scales.at(i).fullMax;
        }
        w.open(1, QLatin1String("Sensor"));
        w.attrInt(QLatin1String("DataIndex"), i);
        w.attrInt(QLatin1String("SensorID"), s->ID);
        w.attrText(QLatin1String("Name"), s->nameForLegend(true));
        // Computed and imported columns have no catalogue row to take their unit from.
        if (special)
            w.attrText(QLatin1String("unit"), s->unitName);
        w.attrRange(QLatin1String("minView"), QLatin1String("maxView"), s->convertFromAltUnit(fullMin),
                    s->convertFromAltUnit(fullMax));
        w.attrInt(QLatin1String("barUseScale"), s->barUserScale ? 1 : 0);
        w.attrRange(QLatin1String("barMinView"), QLatin1String("barMaxView"),
                    s->convertFromAltUnit(s->barUserScale ? s->barUserMin : s->minView),
                    s->convertFromAltUnit(s->barUserScale ? s->barUserMax : s->maxView));
        w.attrInt(QLatin1String("curveMode"), i < data->curveModeHint.size() ? data->curveModeHint.at(i) : -1);
        w.attrInt(QLatin1String("leftPad"), data->getLeftPad(i));
        w.endOpen();
        w.out += QLatin1Char('\n');
        const int n = data->getYSize(i);
        if (n == 0) {
            w.open(2, QLatin1String("Samples"));
            w.endEmpty();
        } else {
            w.open(2, QLatin1String("Samples"));
            w.endOpen();
            w.out += QLatin1Char('\n');
            // Every value reads back exactly, so that it shows the same text after an
            // open in every unit: calibrated values and values typed in another unit
            // have more digits in the base unit than the precision shows.
            const int decimals = int(s->precision + 1);
            for (int j = 0; j < n; ++j) {
                if (j % 4096 == 4095 && w.tooLarge())
                    return tooLarge();
                const double v = data->getYNoTempConversionAt(i, j);
                // A row in which the column has no sample (the combined experiment's
                // logger had none at that time) is an element without a value.
                if (std::isnan(v)) {
                    w.out += QLatin1String("   <V/>\n");
                    continue;
                }
                w.out += QLatin1String("   <V v=\"");
                appendDecimal(w.out, v, decimals);
                w.out += QLatin1String("\"/>\n");
            }
            w.close(2, QLatin1String("Samples"));
        }
        w.close(1, QLatin1String("Sensor"));
        if (w.tooLarge())
            return tooLarge();
    }

    if (!writeMarkers(w, markers, data, QStringLiteral("Line"))
        || !writeMarkers(w, barMarkers, data, QStringLiteral("Bar")))
        return tooLarge();
    w.out += QLatin1String("</ExpDataRoot>\n");
    if (w.tooLarge())
        return tooLarge();

    // UTF-16 little-endian, no byte-order mark: the text as it lies in memory on a
    // little-endian machine, swapped in place otherwise.
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        ushort* c = reinterpret_cast<ushort*>(w.out.data());
        for (int i = 0; i < w.out.size(); ++i)
            c[i] = qToLittleEndian(c[i]);
    }
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(w.out.constData()), w.out.size() * 2);

    QString reason;
    if (!DiskFile::writeAll(filename, bytes, &reason)) {
        if (error)
            *error = tr("Could not save %1: %2").arg(filename, reason);
        qWarning() << "ReadWrite::write: writing" << filename << "failed:" << reason;
        return false;
    }
    return true;
}

QString ReadWrite::read(const QString& filename, ExpData* data, ExperimentFileExtras* extras, QString* error)
{
    qDebug() << "*** start timer";
    QElapsedTimer timer;
    timer.start();
    auto refuse = [&](const QString& why) {
        qWarning().noquote() << "ReadWrite::read:" << filename << "refused:" << why;
        if (error)
            *error = why;
        return QString();
    };
    if (!data)
        return refuse(tr("There is no experiment to load the file into."));

    DiskFile::Reader file;
    QString readError;
    if (!file.open(filename, MaxFileBytes, &readError))
        return refuse(readError);

    FileContent f;
    QString parseError;
    if (!parseFile(file, &f, &parseError, &readError)) {
        if (!readError.isEmpty())
            return refuse(readError);
        return refuse(tr("%1 is damaged or is not an experiment file (%2).").arg(filename, parseError));
    }

    qDebug() << "rate=" << f.rate;
    qDebug() << "#samples=" << f.times.size();
    qDebug() << "#sensors=" << f.numSensors;
    qDebug() << "appendIndex=" << f.appendIndex;
    qDebug() << "XYindex=" << f.xyIndex;

    if (f.numSensors < 0 || f.numSensors > MaxFileColumns)
        return refuse(tr("%1 is damaged: it declares %2 sensor columns (at most %3 are possible).")
                          .arg(filename)
                          .arg(f.numSensors)
                          .arg(MaxFileColumns));
    // A negative interval is no sampling interval at all.
    const double rate = f.rate > 0 ? f.rate : 0.0;

    // One element per column: the first one for a column counts; elements outside
    // the columns are left out.
    QVector<int> elementOf(f.numSensors, -1);
    for (int k = 0; k < f.sensors.size(); ++k) {
        const int index = f.sensors.at(k).index;
        if (index < 0 || index >= f.numSensors) {
            qWarning() << "ReadWrite::read: Sensor element for column" << index << "ignored: the file has"
                       << f.numSensors << "columns";
            continue;
        }
        if (elementOf.at(index) >= 0) {
            qWarning() << "ReadWrite::read: second Sensor element for column" << index << "ignored";
            continue;
        }
        elementOf[index] = k;
    }

    // Nothing in `data` changes before this point.
    data->setDataNew(f.numSensors, f.times, rate);
    data->setAppendIndex(f.appendIndex);
    for (int i = 0; i < f.numSensors; ++i) {
        const int k = elementOf.at(i);
        if (k < 0) {
            qWarning() << "ReadWrite::read: no Sensor element for column" << i << ", left empty";
            data->addSensorData(i, SENSOR_SPECIAL, QVector<double>(), -1);
            continue;
        }
        const SensorElement& s = f.sensors.at(k);
        qDebug() << "\nSensor name=" << s.name << "DataIndex=" << s.index << "masterID=" << s.id << "minmax"
                 << s.minView << s.maxView;
        // A mode beyond the known ones is taken as the nearest one, not as no mode.
        const int curveMode = qBound(-1, s.curveMode, 2);
        data->addSensorData(i, s.id, s.samples, curveMode);
        data->setSensorScale(i, s.minView, s.maxView);
        if (s.barUseScale)
            data->setSensorScaleBar(i, s.barMinView, s.barMaxView);
        data->setSensorSpecialName(i, s.name);
        if (Sensor* sensor = data->getSens(i)) {
            sensor->nameFromFile = true;
            if (s.id == SENSOR_SPECIAL && s.hasUnit)
                sensor->unitName = s.unit;
        }
        data->setLeftPad(i, qBound(0, s.leftPad, s.samples.size()));
    }
    data->setSelectedSensor(f.activeSens);
    if (f.xyIndex >= 0 && f.xyIndex < f.numSensors)
        data->setXYIndex(f.xyIndex);
    else if (f.xyIndex >= f.numSensors)
        qWarning() << "ReadWrite::read: XY column" << f.xyIndex << "ignored";
    // An XY column kept from the previous experiment must lie within this one.
    if (data->getXYIndex() >= f.numSensors)
        data->setXYIndex(-1);

    if (extras) {
        bool titleCut = false;
        if (!f.titleText.isEmpty()) {
            extras->title = f.titleText;
            titleCut = f.titleTextCut;
        } else if (f.hasTitleAttribute) {
            extras->title = f.titleAttribute;
            titleCut = f.titleAttributeCut;
        } else {
            extras->title = QFileInfo(filename).fileName().section(QLatin1Char('.'), 0, 0);
        }
        extras->lineMarkers =
            keepMarkersInColumns(f.lineMarkers.isEmpty() ? f.plainMarkers : f.lineMarkers, f.numSensors);
        extras->barMarkers = keepMarkersInColumns(f.barMarkers, f.numSensors);
        // Nothing this program writes is that long: the file was made elsewhere.
        int cut = f.labelsCut + (titleCut ? 1 : 0);
        for (int i = 0; i < f.numSensors; ++i) {
            const int k = elementOf.at(i);
            if (k < 0)
                continue;
            const SensorElement& s = f.sensors.at(k);
            cut += (s.nameCut ? 1 : 0) + (s.unitCut && s.id == SENSOR_SPECIAL ? 1 : 0);
        }
        const QString name = QFileInfo(filename).fileName();
        if (cut == 1)
            extras->notices << tr("%1 holds a text longer than %2 characters, which no title, name or label "
                                  "reaches; it was cut to its first %2 characters.")
                                   .arg(name)
                                   .arg(MaxTextChars);
        else if (cut > 1)
            extras->notices << tr("%1 holds %2 texts longer than %3 characters, which no title, name or label "
                                  "reaches; each was cut to its first %3 characters.")
                                   .arg(name)
                                   .arg(cut)
                                   .arg(MaxTextChars);
        extras->notices << picturesLeftOutNotices(f.picturesLeftOut);
    }
    qDebug() << "ReadWrite::read:" << filename << "read in" << timer.elapsed() << "ms";
    return f.view.isEmpty() ? QStringLiteral("Line") : f.view;
}

void ReadWrite::CheckAndInstallMimio()
{
    WhiteboardShortcut::installIfNeeded();
}

QImage ReadWrite::loadPicture(const QString& path, QString* error)
{
    QString why;
    QByteArray bytes;
    if (!DiskFile::readRegular(path, MaxPictureFileBytes, &bytes, &why)) {
        if (error)
            *error = why;
        return QImage();
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    PictureBudget budget;
    const QImage image = decodeMarkerPicture(reader, &budget, &why);
    if (image.isNull() && error)
        *error = tr("Could not open %1: %2").arg(path, why);
    return image;
}
