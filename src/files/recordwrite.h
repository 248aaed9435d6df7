#pragma once
// Writes to the main window's current record that are stored at once, outside the data form's
// own edit and save commands: the file menu keeping a record in step with its file, and the
// playing time measured on the first play.
//
//   tv::writeCurrentRecord(*rs, {{"LongName", target}, {"DiskVolume", label}},
//                          &host.catalogueSource());
//
// The record set's Update runs the window's validation as any save does: a change typed in the
// window's boxes is saved along (or dropped, as the window decides). Afterwards the window's
// boxes show the record as stored, the fields written included, without waiting for the next
// move to another record.

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace tv {

class DataSource;
class Recordset;

using FieldValues = QList<std::pair<QString, QVariant>>;

// Edit, set every value, Update. A refused Update leaves no edit pending; throws TvError. When
// shown is the data source whose record set rs is, its bound boxes are fed afterwards.
void writeCurrentRecord(Recordset &rs, const FieldValues &values, DataSource *shown = nullptr);

}  // namespace tv
