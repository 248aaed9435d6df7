#pragma once
// Names users gave disks that have none of their own (tunevault-cli scan --volume), kept in the
// catalogue's table tabVolumeNames, made when a name is first given:
//
//   CREATE TABLE tabVolumeNames (FileSystem VARCHAR(4096) PRIMARY KEY, DiskVolume VARCHAR(255) NOT NULL)
//
// FileSystem is what identifies the file system (tv::FileSystemIds::identity), DiskVolume the
// name its records carry. A catalogue without the table has given no names; other tools may
// ignore it.

#include <QHash>
#include <QString>

namespace tv {

class Database;

inline const char *const kVolumeNamesTable = "tabVolumeNames";
// Makes the table where it is missing.
inline const char *const kVolumeNamesSchema =
    "CREATE TABLE IF NOT EXISTS tabVolumeNames (FileSystem VARCHAR(4096) PRIMARY KEY, DiskVolume VARCHAR(255) NOT NULL)";

// File-system identity to name; empty when the catalogue has no such table. Throws TvError.
QHash<QString, QString> GivenVolumeNames(Database &db);

// Remembers that the file system identity is called name (the table made where it is
// missing) and returns the name now given to it: name, or the one given to it before, which
// stays (then nothing is written). Throws TvError.
QString GiveVolumeName(Database &db, const QString &identity, const QString &name);

}  // namespace tv
