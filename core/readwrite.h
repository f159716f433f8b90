#pragma once
// Experiment files (XML), CSV export and import, the data and activity folders and the
// start-up unpacking of archived activity folders. Static operations only: nothing
// survives a call. GUI thread.
//
// Everything that needs a graph (turning graph markers into records, rendering,
// printing) lives in the views' GraphExport; this side works on ExpData and plain
// MarkerRecords.
//
// Every operation that can fail returns false (or an empty text) and, when `error` is
// given, a sentence a teacher can read; the failure is also logged.

#include "markerrecord.h"

#include <QCoreApplication>
#include <QList>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

class ExpData;

// The line graph's full view range of one column (without zoom), in the unit shown.
struct ColumnViewRange
{
    double fullMin = 0;
    double fullMax = 0;
};

// What an experiment file holds besides the experiment itself.
struct ExperimentFileExtras
{
    QString title;
    QList<MarkerRecord> lineMarkers;
    QList<MarkerRecord> barMarkers;
    // What the reader did not take as the file holds it (texts cut, pictures not
    // decoded), one sentence each for the window; empty when it took everything.
    QStringList notices;
};

class ReadWrite
{
    Q_DECLARE_TR_FUNCTIONS(ReadWrite)

public:
    ReadWrite() = delete;

    // ---- Experiment file ----
    // Writes `data` with the graph's title, view ranges (one per column; a column
    // without one takes its sensor's view range), markers of the line graph and the
    // bar graph, and the view text. The previous file stays intact unless the whole
    // new one was written.
    static bool write(const QString& filename, const QString& title, ExpData* data,
                      const QVector<ColumnViewRange>& scales, const QList<MarkerRecord>& markers,
                      const QList<MarkerRecord>& barMarkers, const QString& defView,
                      QString* error = nullptr);
    // Reads a file into `data` and gives its title and markers in `extras`. Returns the
    // view text ("Line" when the file names none); an empty text when the file was
    // refused, and then `data` and `extras` are unchanged.
    static QString read(const QString& filename, ExpData* data, ExperimentFileExtras* extras,
                        QString* error = nullptr);

    // Largest experiment file that is written or read, in bytes. An experiment has no
    // fixed largest size (runs are appended, columns computed, balloons given pictures),
    // so the writer refuses a file beyond this bound rather than write one that the
    // reader would refuse, and the reader refuses a larger one as no file of this
    // program. The largest class experiment reaches about 1 GB: eight loggers of 16
    // columns and 30,000 samples, their 16 means, all 240,000 times of loggers whose
    // times never line up (a row without a value takes 16 bytes, a value below 0.01 with
    // its 17 digits 68 bytes in UTF-16). Qt 5 holds at most 2 GB in one text or byte
    // array, and the writer holds the whole file in one (the reader reads it a piece at
    // a time).
    static constexpr qint64 MaxFileBytes = qint64(1536) << 20;
    // Largest number of columns a file may declare. Eight loggers with all their
    // sensors and computed columns stay far below it.
    static constexpr int MaxFileColumns = 1024;
    // Longest title, column name, unit or label: the editors take no more, and a file
    // that holds a longer one was not written by this program; it is cut and the reader
    // says so. About 30 pages of text, far beyond any real one; a text is laid out on
    // every redraw at about half a microsecond per character.
    static constexpr int MaxTextChars = 100000;

    // Whether a file keeps a graph marker of kind `type` (markerType) whose partner is of
    // kind `partnerType` (-1: none): annotations, x-markers, regressions, and the texts
    // of x-markers and regressions.
    static bool keepsMarker(int type, int partnerType);

    // ---- Marker pictures ----
    // A balloon shows its picture 100 pixels wide (200 on a very wide screen): a marker
    // keeps it at most this many pixels on its longer side, whether it comes from a file
    // of the teacher's or from an experiment file. A larger picture is scaled down as it
    // is decoded, so a file's photos never take more than their share of the memory and
    // none is left out for its size alone.
    static constexpr int MarkerPictureSide = 512;
    // A picture file chosen for an annotation, scaled down as above. Empty, with a
    // sentence for the user in `error`, when the file is no regular picture file, cannot
    // be decoded or is larger than any photo.
    static QImage loadPicture(const QString& path, QString* error = nullptr);

    // ---- CSV ----
    // Largest CSV table that is exported or imported, in bytes. The largest table of the
    // program's own runs is the combined experiment of eight loggers of 16 columns and
    // their 16 means over 240,000 times that never line up (30,000 samples each): a row
    // holds its time (16 bytes), one logger's 16 values and the 16 means (up to 18 bytes
    // each with ", ": a sign, eight digits, the point and six decimals) and 112 ", ---",
    // about 1,150 bytes, 277 MB in all. An experiment opened from a file has no fixed
    // largest table (runs appended, computed columns, values of 300 digits), so the
    // exporter refuses a table beyond this bound rather than write one that the import
    // would refuse, and the import refuses a larger one as no table of this program. The
    // import holds the whole text in one string of two bytes a character (Qt 5 holds at
    // most 2 GB in one) besides its values.
    static constexpr qint64 MaxCsvBytes = qint64(512) << 20;
    // One row per sample time, one column per sensor, numbers in the chosen language's
    // format; ";" and a leading "sep=;" line whenever that format writes a decimal
    // comma. Each value is the table's text of it (cut to the sensor's decimals), GPS
    // positions as decimal degrees, so that a spreadsheet reads numbers. `timesec` heads the time column. With `launch` the file is opened with
    // the desktop's handler afterwards. A table beyond MaxCsvBytes is refused, and the
    // previous file stays.
    static bool exportCSV(const QString& filename, ExpData* data, bool launch, const QString& timesec,
                          QString* error = nullptr);
    // Reads a comma-separated table into `data` as computed columns; "---" is a row
    // without a value, and those at a column's end end it. False with `data` unchanged
    // when the file is refused.
    static bool importCSV(const QString& filename, ExpData* data, QString* error = nullptr);

    // ---- Data and activity folders ----
    // The data folder (the folder of the last experiment file opened or saved), or
    // that folder and `file` joined by "/". With no data folder, `file` alone.
    static QString getDataPath(const QString& file = QString());
    static QString getActivityPath();
    static void setDefaultDataPath(const QString& fullpath);

    // Start-up: unpacks the archive of the program's configured activity folder when
    // that folder holds no data files yet. Does nothing without such a folder.
    static void unpackIfNeeded();
    // Unpacks the first archive (*.tar with tar, *.7z with 7za) of `path` into `path`
    // when the folder holds an archive and no data file (*.xml, *.pdf). The archive
    // is kept; files already in the folder are never overwritten. True when an
    // archive was unpacked.
    static bool unpackIfNeeded(const QString& path, QString* error = nullptr);

    // Start-up: installs the program's shortcut into the whiteboard program.
    static void CheckAndInstallMimio();
};
