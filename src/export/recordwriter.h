#pragma once
// Records written out one at a time, for scripts, spreadsheets and players:
//   JSON  one object a line, the fields by name (and "Connected": is the record's disk mounted)
//   CSV   RFC 4180: a header of the field names, CRLF line ends, fields quoted where needed
//   M3U   an extended playlist (UTF-8, so also offered as .m3u8) of the songs whose disk is
//         mounted now, at their path there (a file:// URI where a character of the path would
//         be read as syntax); the #EXTINF title written so that players that split it at commas
//         or " - " keep it whole; always its #EXTM3U header, also when no song is in it
//   XLSX  a spreadsheet workbook: a header row, texts as text cells (never formulas), numbers
//         as numbers, dates and the playing time as date and time cells; built aside and copied onto the device at the end,
//         so the device need not be seekable
// In the text formats dates are ISO 8601 ("yyyy-MM-ddTHH:mm:ss"); LengthTime is the playing time "HH:mm:ss".
// Control characters that could drive a terminal are escaped (JSON) or replaced by U+FFFD.
// No text format holds more than the record it is writing (the workbook keeps its rows in a
// temporary file and holds only the packed workbook in memory), so a catalogue of any size streams
// through; the values are taken as stored (RecordCell), so millions of them cost little.

#include "catalogue/recordquery.h"
#include "catalogue/recordset.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

namespace tv {

class DiskMap;

enum class RecordFormat { Json, Csv, M3u, Xlsx };

// "json", "csv", "m3u", "m3u8" or "xlsx" (letter case ignored); false for any other name.
bool recordFormatFromName(const QString &name, RecordFormat *format);

class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // Called once before the first record (also when no record follows).
    virtual void begin(const QList<FieldDef> &fields) = 0;
    // One record's values in the order of the fields given to begin. False when the format
    // leaves the record out (M3U: a song whose disk or file is not there now).
    virtual bool record(const RecordCell *cells) = 0;
    // Writes what is still held back; throws TvError 61 when the device refuses it.
    virtual void end() = 0;

    // The records left out so far (M3U only), by why.
    struct LeftOut {
        qint64 notConnected = 0;  // no disk of the record's name is mounted now
        qint64 notFound = 0;      // the disk is there, the file is not found on it
        qint64 total() const { return notConnected + notFound; }
    };
    virtual LeftOut leftOut() const { return {}; }
};

// What a playlist of records left out, as one sentence ("3 of 10 songs left out of the playlist:
// 3 because their disk is not connected now."); empty when nothing was.
QString leftOutText(const RecordWriter::LeftOut &leftOut, qint64 shown);

// A song's line in a playlist: its path as it is, or where some character of it would be read
// as syntax (a URI's '#', '?' or '%', a control, trailing blanks) a file:// URI (RFC 8089) of
// its bytes in the local encoding, every one but the unreserved characters and '/' escaped.
QByteArray playlistEntry(const QString &path);

// The #EXTINF title of a song: "Author - Title", else the title; written so that a reader
// that takes the artist up to the first " - " (or, with none, up to the first comma) and one
// that takes all after the duration's comma both keep the text whole.
QString extinfTitle(const QString &author, const QString &title);

// A writer of format onto out (which stays the caller's). disks says which disks are mounted
// now and is read by the JSON and M3U writers; it must outlive the writer.
std::unique_ptr<RecordWriter> makeRecordWriter(RecordFormat format, QIODevice &out, const DiskMap &disks);

// A record read as QVariants (a record set's row) in the stored form the writers take.
class CellsFromValues {
public:
    const RecordCell *cells(const QVector<QVariant> &values);

private:
    std::vector<QByteArray> m_texts;
    std::vector<RecordCell> m_cells;
};

// One line of JSON built by hand: keys in the order added, texts escaped (control characters
// as \u escapes, so the line cannot drive a terminal), invalid UTF-8 replaced.
class JsonLine {
public:
    JsonLine &text(const char *key, QByteArrayView utf8);
    JsonLine &text(const char *key, const QString &value) { return text(key, QByteArrayView(value.toUtf8())); }
    JsonLine &number(const char *key, qint64 value);
    JsonLine &boolean(const char *key, bool value);
    JsonLine &null(const char *key);
    // A value written as JSON already (an array or object of its own).
    JsonLine &raw(const char *key, QByteArrayView json);
    // The object, and the object with its line end.
    QByteArray object() const { return m_bytes + "}"; }
    QByteArray line() const { return m_bytes + "}\n"; }

private:
    JsonLine &key(const char *key);
    QByteArray m_bytes = "{";
};

// Appends utf8 as a JSON string literal (quotes included) to out.
void appendJsonString(QByteArray &out, QByteArrayView utf8);

}  // namespace tv
