#pragma once
// Records written out one at a time, for scripts, spreadsheets and players:
//   JSON  one object a line, the fields by name (and "Connected": is the record's disk mounted)
//   CSV   RFC 4180: a header of the field names, CRLF line ends, fields quoted where needed
//   M3U   an extended playlist of the songs whose disk is mounted now, at their path there
// Dates are ISO 8601 ("yyyy-MM-ddTHH:mm:ss"); LengthTime is the playing time "HH:mm:ss". No
// format holds more than the record it is writing, so a catalogue of any size streams through.

#include "catalogue/recordset.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace tv {

class DiskMap;

enum class RecordFormat { Json, Csv, M3u };

// "json", "csv", "m3u" (letter case ignored); false for any other name.
bool recordFormatFromName(const QString &name, RecordFormat *format);

class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // Called once before the first record (also when no record follows).
    virtual void begin(const QList<FieldDef> &fields) = 0;
    // One record's values in the order of the fields given to begin. False when the format
    // leaves the record out (M3U: a song whose disk or file is not there now).
    virtual bool record(const QVector<QVariant> &values) = 0;
    virtual void end() {}
};

// A writer of format onto out (which stays the caller's). disks says which disks are mounted
// now and is read by the JSON and M3U writers; it must outlive the writer.
std::unique_ptr<RecordWriter> makeRecordWriter(RecordFormat format, QIODevice &out, const DiskMap &disks);

// A field's value as text in the exported form: ISO dates, "HH:mm:ss" for LengthTime, "true"
// or "false", empty for null.
QString exportText(const FieldDef &field, const QVariant &value);

// Text from a catalogue value or file name with control characters that could drive a
// terminal (C0 but tab and line breaks, DEL, C1) replaced by U+FFFD.
QString withoutControls(const QString &text, bool keepLineBreaks);

}  // namespace tv
