#pragma once
// The records of one folder's files on one disk, in one read: a folder scan asks once per
// folder which of its files the catalogue holds already, before it reads any of them.

#include <QSet>
#include <QString>

namespace tv {

class Database;

// The LongName values of tabData's records on disk volume whose path is folderPrefix (ending
// in "/") directly followed by a file name (no further "/"). Texts compare as stored, letter
// case counting, as HasRecord compares them; an empty volume matches records without one.
// Throws TvError.
QSet<QString> RecordedFilesInFolder(Database &db, const QString &folderPrefix, const QString &volume);

}  // namespace tv
